// The AVI reader: the three index paths, the stream headers it trusts and the ones it refuses,
// raw frames and PCM blocks against what the file stores, and damaged files.
#include "io/avi_file_reader.h"

#include "foundation/exception.h"
#include "io/avi_file_save.h"
#include "io/shared_buffers.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "tests/captured_log.h"
#include "tests/io/index_frames.h"
#include "tests/io/media_fixtures.h"
#include "tests/io/media_probe.h"
#include "tests/io/saver_fakes.h"
#include "tests/io/sound_samples.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>

namespace {

namespace fs = std::filesystem;
using Plugin::AviFileInput;
using Strings = std::vector<std::string>;

// Copies four bytes in the machine's own byte order, which on a little-endian machine is the order
// RIFF files use; memcpy keeps an unaligned offset legal. There is no range check: at + 4 must not
// pass the end of the string.
std::uint32_t u32(const std::string& bytes, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}
// Overwrites four bytes in place, so the file keeps its length and offsets found before an edit
// still hold after it.
void put32(std::string& bytes, std::size_t at, std::uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// Header offsets of the chunks of the file in walk order, LISTs entered (except 'movi') and
// named by their list type.
struct Chunk {
    // The four-character code, or for a LIST or RIFF its list type ("movi", "odml").
    std::string code;
    // For lists too, the position of the chunk's own header and not of the type name. The size is
    // at + 4, a plain chunk's data starts at + 8 and a list's first child at + 12.
    std::size_t at;
};
// Goes over one level from begin to end and calls itself for lists, adding a parent before its
// children. Each turn advances by at least the 8 header bytes, so a size of 0 still ends the loop.
void walk(const std::string& bytes, std::size_t begin, std::size_t end, std::vector<Chunk>& out) {
    for (std::size_t at = begin; at + 8 <= end;) {
        const std::string code = bytes.substr(at, 4);
        const std::uint32_t size = u32(bytes, at + 4);
        // The list type takes another 4 bytes after the header; a list cut off before them is
        // recorded by its plain code instead of being read past the end.
        if ((code == "LIST" || code == "RIFF") && at + 12 <= end) {
            const std::string type = bytes.substr(at + 8, 4);
            out.push_back({type, at});
            // The children of "movi" are the frames and sound blocks, which the lookups by code
            // don't need. The limit is clamped to the parent's, so a list claiming more than its
            // parent holds is walked no further than the parent.
            if (type != "movi") walk(bytes, at + 12, std::min<std::size_t>(end, at + 8 + size), out);
        } else {
            out.push_back({code, at});
        }
        // Chunks are padded to an even length and the size leaves the padding byte out: size 5
        // advances 8 + 5 + 1 = 14. The cast comes before the sum so that a size near 4 GiB does
        // not wrap in 32 bits.
        at += 8 + static_cast<std::size_t>(size) + (size & 1);
    }
}
// The header offset of the n-th chunk of that code.
std::size_t find(const std::string& bytes, const std::string& code, int n = 0) {
    // The file is walked anew on each call, so the answer reflects edits already made to the
    // string.
    std::vector<Chunk> chunks;
    walk(bytes, 0, bytes.size(), chunks);
    // n is counted down on matching codes only, as && skips the decrement for the rest. find(b,
    // "strh", 1) passes the first match with n = 1 and returns the second with n = 0, which in the
    // raw file is the sound stream's header.
    for (const Chunk& chunk : chunks)
        if (chunk.code == code && n-- == 0) return chunk.at;
    // ADD_FAILURE marks the test failed but does not stop it; the caller goes on with offset 0,
    // the file's first header.
    ADD_FAILURE() << code << " not found";
    return 0;
}
// Hides each chunk of that code from a reader without moving a byte. The walk starts over after
// each change because a list turned into JUNK is no longer entered, so its children leave the walk
// with it. The code must not be "JUNK" itself, or the loop would not end.
void rename(std::string& bytes, const std::string& code) {
    for (;;) {
        std::vector<Chunk> chunks;
        walk(bytes, 0, bytes.size(), chunks);
        auto it = std::find_if(chunks.begin(), chunks.end(), [&](const Chunk& c) { return c.code == code; });
        if (it == chunks.end()) return;
        // A LIST is named by its type: make the whole chunk JUNK.
        std::memcpy(bytes.data() + it->at, "JUNK", 4);
    }
}

// The left channel climbs from -0.5 over 2000 samples, the right falls from 0.25 over 3000, so
// swapped channels or a shifted start change the values. Sample 500 is 500/2000 - 0.5 = -0.25 on
// the left and 0.25 - 500/6000 = 0.167 on the right. The backslashes keep the commas from ending
// the filter.
const std::string audioRamp = "aevalsrc=exprs='mod(n\\,2000)/2000-0.5|0.25-mod(n\\,3000)/6000':s=44100:d=4";

// 64 x 48 index-pattern video for 4 seconds at 30 frames per second, with a stereo ramp.
fs::path makeAvi(const std::string& name, const Strings& codecs, const Strings& extra = {}) {
    // The video is input 0 and the sound input 1, the numbers that "-map" options use. The codec
    // words have to follow both inputs, since ffmpeg applies options to the next file named.
    Strings arguments = {"-f", "lavfi", "-i", TestSupport::indexPattern, "-f", "lavfi", "-i", audioRamp};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.insert(arguments.end(), codecs.begin(), codecs.end());
    return TestSupport::makeMedia(name, arguments);
}
// The source for most edited copies. Both streams are uncompressed, so what the reader returns can
// be compared with stored bytes; the video is stream 0 (chunk codes "00..") and the sound stream 1
// ("01wb").
fs::path rawAvi() { return makeAvi("raw_bgr24.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le"}); }

class AviReader : public ::testing::Test {
protected:
    std::shared_ptr<AviFileInput> open(const fs::path& path) {
        // The cast gives null when the reader returned no file and also when it returned another
        // kind of input, so one ASSERT_TRUE in a test covers both.
        return std::dynamic_pointer_cast<AviFileInput>(reader.openFile(path.string(), 0));
    }
    // A copy of the file, changed by the edit.
    template <typename Edit>
    fs::path patched(const fs::path& source, const std::string& name, Edit edit) {
        // The edit works on a copy in memory and the result goes to the test's own directory, so
        // the source can serve several edits.
        std::string bytes = TestSupport::readFile(source);
        edit(bytes);
        const auto path = dir.path() / name;
        TestSupport::writeFile(path, bytes);
        return path;
    }
    // The frames shown by reading each index in turn.
    static std::vector<int> shown(AviFileInput& file, const std::vector<int>& frames) {
        // The pictures are read strictly in the given order, which is what exercises seeking. Each
        // read must return a picture, as the result is dereferenced.
        std::vector<int> out;
        for (int frame : frames) out.push_back(TestSupport::frameShown(*file.readVideo(frame)));
        return out;
    }
    // The stream's 16-bit stereo samples from the byte on, read from the file's 01wb chunks.
    static std::vector<std::int16_t> storedPcm(const std::string& bytes, std::uint64_t from, std::size_t count) {
        // Joins the payloads of the first movi list's sound chunks into one stream and then cuts
        // the wanted part out. `from` counts bytes, `count` counts 16-bit values of both channels
        // together.
        std::string stream;
        const std::size_t movi = find(bytes, "movi");
        // The list's data begins 8 bytes after its header and its first child 4 bytes later,
        // behind the type name. Chunks with another code, such as video frames, are stepped over.
        for (std::size_t at = movi + 12; at + 8 <= movi + 8 + u32(bytes, movi + 4);) {
            const std::uint32_t size = u32(bytes, at + 4);
            if (bytes.compare(at, 4, "01wb") == 0) stream += bytes.substr(at + 8, size);
            at += 8 + size + (size & 1);
        }
        // Filled with zeros first, so whatever lies past the stream's end comes back as silence.
        // With 705600 stored bytes, a start at 882000 copies nothing.
        std::vector<std::int16_t> samples(count, 0);
        if (from < stream.size())
            std::memcpy(samples.data(), stream.data() + from, std::min<std::size_t>(count * 2, stream.size() - from));
        return samples;
    }
    // Turns the float samples back into 16-bit values, left and right in turn as the file stores
    // them. A stored 16384 read as 0.5 gives 0.5 * 32768 = 16384 again; a float holds each 16-bit
    // step exactly, so the comparison can demand equality.
    static std::vector<std::int16_t> blockPcm(const Media::AudioBlockBuffer& block, std::size_t count) {
        std::vector<std::int16_t> samples;
        for (std::size_t i = 0; i < count / 2; ++i)
            for (int channel = 0; channel < 2; ++channel)
                samples.push_back(
                    static_cast<std::int16_t>(std::lround(block.getChannelBuffer(channel)[i] * 32768.0f)));
        return samples;
    }

    // Members are built in order and destroyed in reverse, so both shared buffers are referenced
    // before the reader exists and until after it is gone.
    System::ServiceReference<Plugin::SharedBitmapBuffer> bitmaps;
    System::ServiceReference<Plugin::SharedAudioBlockBuffer> blocks;
    Plugin::AviFileReader reader;
    TestSupport::TempDir dir;
};

// Takes the index away step by step: the file as made, a copy left with "idx1" only, one whose
// "idx1" holds file positions, and one with no index, where the chunks have to be found by
// scanning. All four must give the same pictures, counts and chunk positions.
TEST_F(AviReader, EveryIndexPathFindsTheSameFramesAndSound) {
    const fs::path raw = rawAvi();
    const fs::path idx1 = patched(raw, "idx1.avi", [](std::string& b) {
        rename(b, "indx");
        rename(b, "odml");
    });
    const fs::path absolute = patched(idx1, "absolute.avi", [](std::string& b) {
        const std::size_t idx1At = find(b, "idx1");
        // Entries of "idx1" count from the list type name, 8 bytes into the movi list. Adding that
        // position makes them absolute: the first chunk's 4 becomes movi + 12, its header's place
        // in the file.
        const std::uint32_t moviType = static_cast<std::uint32_t>(find(b, "movi") + 8);
        // An entry is 16 bytes: code, flags, offset at + 8 and size at + 12.
        for (std::size_t at = idx1At + 8; at + 16 <= idx1At + 8 + u32(b, idx1At + 4); at += 16)
            put32(b, at + 8, u32(b, at + 8) + moviType);
    });
    const fs::path scan =
        patched(idx1, "scan.avi", [](std::string& b) { std::memcpy(b.data() + find(b, "idx1"), "JUNK", 4); });
    // Jumps both ways, steps singly and leaves the range at both ends: -5 must show frame 0 and
    // 1000000 the last frame, 119.
    const std::vector<int> order = {50, 0, 1, 2, 119, 118, 7, 64, -5, 1000000};
    const std::vector<int> expected = {50, 0, 1, 2, 119, 118, 7, 64, 0, 119};
    std::vector<std::vector<AviFileInput::VideoChunk>> chunkLists;
    for (const fs::path& path : {raw, idx1, absolute, scan}) {
        SCOPED_TRACE(path.filename().string());
        auto file = open(path);
        ASSERT_TRUE(file);
        // Bit 1 stands for video and bit 2 for sound, so 3 means that both streams are offered.
        EXPECT_EQ(file->flag, 3);
        EXPECT_EQ(file->frameNum, 120);
        EXPECT_EQ(file->width, 64);
        EXPECT_EQ(file->height, 48);
        EXPECT_EQ(file->videoFormat, static_cast<int>(Media::DxgiFormat::B8G8R8X8Unorm));
        EXPECT_EQ(file->rate / file->scale, 30u);
        EXPECT_EQ(file->sampleNum, 4 * 44100);
        EXPECT_EQ(file->audioBits, 16);
        EXPECT_EQ(shown(*file, order), expected);
        std::vector<AviFileInput::VideoChunk> chunks = file->videoChunks();
        for (auto& chunk : chunks) chunk.delta = 0; // the scan knows no key frames of its own
        chunkLists.push_back(chunks);
        // The last chunk must end at 4 s * 44100 * 4 bytes (two channels of 16 bits) = 705600, so
        // no sound is lost at the end.
        EXPECT_EQ(file->audioChunks().back().streamOffset + file->audioChunks().back().size, 4u * 44100 * 4);
    }
    // List 0 comes from the unedited file and is the measure. The edits move no bytes, so equal
    // positions are required and not just equal pictures.
    for (std::size_t i = 1; i < chunkLists.size(); ++i)
        for (std::size_t c = 0; c < chunkLists[0].size(); ++c) {
            ASSERT_EQ(chunkLists[i][c].offset, chunkLists[0][c].offset) << i << " " << c;
            ASSERT_EQ(chunkLists[i][c].size, chunkLists[0][c].size) << i << " " << c;
        }
}

TEST_F(AviReader, RawLayoutsTopDownAndBottomUpReadAlike) {
    struct Case {
        const char* name;
        Strings codec;
        Media::DxgiFormat format;
    };
    // The last case flips the picture and sets the muxer's matching option: its rows are stored in
    // the opposite order to the first case, yet the picture shown must be the same.
    const std::vector<Case> cases = {
        {"bgr24.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, Media::DxgiFormat::B8G8R8X8Unorm},
        {"bgra.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgra"}, Media::DxgiFormat::B8G8R8A8Unorm},
        {"yuyv.avi", {"-c:v", "rawvideo", "-pix_fmt", "yuyv422"}, Media::DxgiFormat::Yuy2},
        {"topdown.avi",
         {"-vf", "vflip", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-flipped_raw_rgb", "1"},
         Media::DxgiFormat::B8G8R8X8Unorm},
    };
    const auto reference = open(rawAvi());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strings codec = c.codec;
        // Without sound only the video bit is set, hence the flag 1 below.
        codec.insert(codec.end(), {"-an"});
        auto file = open(makeAvi(std::string("video_") + c.name, codec));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->flag, 1);
        EXPECT_EQ(file->videoFormat, static_cast<int>(c.format));
        EXPECT_EQ(shown(*file, {0, 33, 119}), (std::vector<int>{0, 33, 119}));
        // YUY2 has two bytes per pixel, so the comparison of 4-byte pixels below does not apply to
        // it; its pictures were already checked by their frame numbers.
        if (c.format == Media::DxgiFormat::Yuy2) continue;
        // Row by row equal to the bottom-up file: the top row is the picture's top.
        for (int frame : {0, 77}) {
            // Only the first three bytes of each pixel are compared. The fourth is unused in the
            // X8 format but alpha in the A8 one, so it may differ between files showing the same
            // picture.
            auto image = file->readVideo(frame);
            auto expected = reference->readVideo(frame);
            for (std::uint32_t y = 0; y < image->height; ++y)
                for (std::uint32_t x = 0; x < image->width; ++x)
                    ASSERT_EQ(std::memcmp(image->row(y) + 4 * x, expected->row(y) + 4 * x, 3), 0) << y << " " << x;
        }
    }
}

TEST_F(AviReader, HeaderCountsAreCorrectedByTheIndex) {
    TestSupport::CapturedLog log;
    // Byte 32 of a stream header is its length. The header now claims 1000 frames while the index
    // lists 120; the index must win, and a request for frame 999 is clamped to 119.
    const fs::path path =
        patched(rawAvi(), "long.avi", [](std::string& b) { put32(b, find(b, "strh") + 8 + 32, 1000); });
    auto file = open(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->frameNum, 120);
    EXPECT_EQ(TestSupport::frameShown(*file->readVideo(999)), 119);
    EXPECT_TRUE(log.contains("Plugin::AviFileInput::FileParse::open: invalid video frame num info."));
}

TEST_F(AviReader, AudioBlocksStartWhereRateOverScaleWholeBlocksPerSecondSay) {
    const fs::path raw = rawAvi();
    const std::string bytes = TestSupport::readFile(raw);
    // Taken once from the unedited file: the edits keep the layout, so the offset holds in the
    // copies too. The second "strh" is the sound's, with the scale at byte 20 and the rate at byte
    // 24.
    const std::size_t audioHeader = find(bytes, "strh", 1) + 8;
    // The same stream counted in 4-byte blocks, 176400 a second; with scale 3 the integer
    // 176400 / 3 blocks make a second.
    const fs::path fourth = patched(raw, "scale4.avi", [&](std::string& b) {
        put32(b, audioHeader + 20, 4);
        put32(b, audioHeader + 24, 176400);
    });
    // Built on the copy before it, so the rate stays 176400. A second is then 176400 / 3 = 58800
    // blocks of 4 bytes = 235200 bytes, and block 2 starts at 470400 instead of 2 * 176400 =
    // 352800.
    const fs::path third = patched(fourth, "scale3.avi", [&](std::string& b) { put32(b, audioHeader + 20, 3); });
    struct Case {
        fs::path path;
        std::uint64_t blockTwo;
    };
    for (const Case& c : {Case{raw, 352800}, Case{fourth, 352800}, Case{third, 470400}}) {
        SCOPED_TRACE(c.path.filename().string());
        auto file = open(c.path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->audioBlockOffset(2), c.blockTwo);
        // Blocks read in any order hold the stored bytes, silence past the index.
        for (int block : {2, 0, 3, 1, 5}) {
            auto read = file->readAudio(block);
            // A block has a full second of samples even past the end of the sound. In the scale-3
            // file block 3 starts at 3 * 235200 = 705600, exactly the stream's length, and is all
            // silence.
            ASSERT_EQ(read->getSampleCount(), 44100);
            ASSERT_EQ(blockPcm(*read, 88200), storedPcm(bytes, file->audioBlockOffset(block), 88200)) << block;
        }
    }
}

TEST_F(AviReader, StreamNumbersCountEveryStreamListAndTheLastVideoStreamIsOffered) {
    // Here the sound is stream 0 and the video stream 1, so a reader that took the video's chunk
    // code for "00.." would find no pictures.
    auto audioFirst = open(makeAvi("audio_first.avi", {"-map", "1:a", "-map", "0:v", "-c:v", "rawvideo", "-pix_fmt",
                                                       "bgr24", "-c:a", "pcm_s16le"}));
    ASSERT_TRUE(audioFirst);
    EXPECT_EQ(audioFirst->flag, 3);
    EXPECT_EQ(shown(*audioFirst, {0, 45}), (std::vector<int>{0, 45}));
    EXPECT_EQ(audioFirst->readAudio(0)->getSampleCount(), 44100);

    // Two video streams: the second (a flipped copy) is the one read.
    const std::string shifted = "color=black:s=64x48:r=30:d=4,format=rgb24,"
                                "geq=r='mod(N+20,16)*16+8':g='trunc((N+20)/16)*16+8':b=128";
    auto twoVideos = open(TestSupport::makeMedia("two_videos.avi", {"-f", "lavfi", "-i", TestSupport::indexPattern,
                                                                    "-f", "lavfi", "-i", shifted, "-map", "0:v", "-map",
                                                                    "1:v", "-c:v", "rawvideo", "-pix_fmt", "bgr24"}));
    ASSERT_TRUE(twoVideos);
    EXPECT_EQ(twoVideos->flag, 1);
    EXPECT_EQ(TestSupport::frameShown(*twoVideos->readVideo(10)), 10 + 20);
}

// Unsupported sound must not cost the file its video: the handle opens with the video bit alone
// and readAudio returns null. The second table holds 24-bit integer and 32-bit float samples,
// which are offered.
TEST_F(AviReader, AudioThatIsNotReadDirectlyIsNotOffered) {
    struct Case {
        const char* name;
        Strings codec;
    };
    const std::vector<Case> cases = {
        {"u8.avi", {"-c:a", "pcm_u8"}}, {"s32.avi", {"-c:a", "pcm_s32le"}}, {"f64.avi", {"-c:a", "pcm_f64le"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strings codec = {"-c:v", "rawvideo", "-pix_fmt", "bgr24"};
        codec.insert(codec.end(), c.codec.begin(), c.codec.end());
        auto file = open(makeAvi(std::string("audio_") + c.name, codec));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->flag, 1);
        EXPECT_EQ(file->readAudio(0), nullptr);
    }
    // Byte 44 of the stream header is the sample size. Zero means blocks of varying length, where
    // a byte offset can't be computed from a time, so even this PCM stream is dropped.
    auto variable =
        open(patched(rawAvi(), "vbr.avi", [](std::string& b) { put32(b, find(b, "strh", 1) + 8 + 44, 0); }));
    ASSERT_TRUE(variable);
    EXPECT_EQ(variable->flag, 1);
    for (const Case& c : std::vector<Case>{{"f32", {"-c:a", "pcm_f32le"}}, {"s24", {"-c:a", "pcm_s24le"}}}) {
        Strings codec = {"-c:v", "rawvideo", "-pix_fmt", "bgr24"};
        codec.insert(codec.end(), c.codec.begin(), c.codec.end());
        auto file = open(makeAvi(std::string("audio_") + c.name + ".avi", codec));
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(file->flag, 3) << c.name;
    }
}

// Each case breaks one thing in the raw file. Damage to one stream's description leaves the other
// readable (flag 2 or 1), a file that is no AVI gives no handle, and wrong sizes or a missing
// second half leave both streams with what is there.
TEST_F(AviReader, DamagedFilesGiveAnEmptyHandleOrDropTheStream) {
    const fs::path raw = rawAvi();
    const std::string bytes = TestSupport::readFile(raw);
    // Start of the BITMAPINFOHEADER: width at byte 4, height at 8, bits per pixel at 14 and
    // compression at 16. The chunk's own size is at - 4, where the "strf8" case makes the header
    // too short to hold a format.
    const std::size_t videoFormat = find(bytes, "strf") + 8;
    const std::size_t videoHeader = find(bytes, "strh") + 8;
    struct Case {
        const char* name;
        std::function<void(std::string&)> edit;
        int flag; // 0: no handle
        // Text the log must contain; null when the case expects no particular message.
        const char* logged;
    };
    // The offsets are those of the unedited file and fit each copy, which starts out identical.
    // The height 0x80000000 is the one 32-bit value that can't be negated, so code that turns a
    // top-down height positive would overflow on it.
    const std::vector<Case> cases = {
        {"wave",
         [](std::string& b) {
             b = TestSupport::riffWave({{"fmt ", TestSupport::waveFormatBytes({})}, {"data", std::string(400, '\0')}});
         },
         0, "AVI chunk not found."},
        {"text", [](std::string& b) { b = "not a riff file at all"; }, 0, "invalid RIFF file."},
        {"width0", [&](std::string& b) { put32(b, videoFormat + 4, 0); }, 2, "invalid video size."},
        {"width100000", [&](std::string& b) { put32(b, videoFormat + 4, 100000); }, 2, "invalid video size."},
        {"height-overflow", [&](std::string& b) { put32(b, videoFormat + 8, 0x80000000u); }, 2, "invalid video size."},
        {"zzzz",
         [&](std::string& b) {
             put32(b, videoHeader + 4, Media::fourCC('Z', 'Z', 'Z', 'Z'));
             put32(b, videoFormat + 16, Media::fourCC('Z', 'Z', 'Z', 'Z'));
         },
         2, "unsupported video format. [ZZZZ]"},
        {"rgb16", [&](std::string& b) { b[videoFormat + 14] = 16; }, 2, "unsupported video format."},
        {"strf8", [&](std::string& b) { put32(b, videoFormat - 4, 8); }, 2, "invalid video stream format."},
        {"scale0", [&](std::string& b) { put32(b, videoHeader + 20, 0); }, 2, "invalid video stream format."},
        {"audio-rate0", [&](std::string& b) { put32(b, find(b, "strf", 1) + 8 + 4, 0); }, 1,
         "invalid audio stream format."},
        {"audio-align0", [&](std::string& b) { put32(b, find(b, "strh", 1) + 8 + 24, 0); }, 1,
         "invalid audio stream format."},
        {"idx1-huge", [&](std::string& b) { put32(b, find(b, "idx1") + 4, 0x7FFFFFF0); }, 3, nullptr},
        {"half", [](std::string& b) { b.resize(b.size() / 2); }, 3, "invalid video frame num info."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the file is opened, as the messages looked for come from opening it.
        TestSupport::CapturedLog log;
        auto file = open(patched(raw, std::string(c.name) + ".avi", c.edit));
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        if (c.flag == 0) {
            EXPECT_EQ(file, nullptr);
            continue;
        }
        ASSERT_TRUE(file);
        EXPECT_EQ(file->flag, c.flag);
        if (c.flag & 1) {
            // The files have at most 120 frames, so a capacity above 1000 would mean that memory
            // was reserved from a count the damaged file claims.
            EXPECT_LE(file->videoChunks().capacity(), 1000u);
            // The last frame offered must still carry its own number, so a file cut in half may
            // lose frames at its end but not shift them.
            EXPECT_EQ(TestSupport::frameShown(*file->readVideo(file->frameNum - 1)), file->frameNum - 1);
        }
        if (c.flag & 2) {
            EXPECT_EQ(file->readAudio(0)->getSampleCount(), 44100);
        }
    }
}

TEST_F(AviReader, AnEmptyOrShortChunkRepeatsTheFrameBeforeIt) {
    // Only the sizes in "idx1" are changed, so the OpenDML indexes are hidden first; otherwise
    // they would still supply the true sizes.
    const fs::path path = patched(rawAvi(), "repeat.avi", [](std::string& b) {
        rename(b, "indx");
        rename(b, "odml");
        // The start of the chunk's data, so its size is at idx1 - 4.
        const std::size_t idx1 = find(b, "idx1") + 8;
        int video = 0;
        for (std::size_t at = idx1; at + 16 <= idx1 + u32(b, idx1 - 4); at += 16) {
            // Sound entries are passed over without counting, so `video` is the frame number of
            // the entry.
            if (b.compare(at, 2, "00") != 0) continue;
            // A whole frame takes 64 * 3 * 48 = 9216 bytes, so 100 can't fill one, and no earlier
            // frame exists to repeat.
            if (video == 0) put32(b, at + 12, 100); // the first frame too short: black
            if (video == 5) put32(b, at + 12, 0);
            if (video == 6) put32(b, at + 12, 0);
            ++video;
        }
    });
    auto file = open(path);
    ASSERT_TRUE(file);
    // Frame 6 is asked for first, when frame 4 has not been read yet: the reader has to go back
    // over two empty chunks to 4 rather than keep the last picture it returned.
    EXPECT_EQ(shown(*file, {6, 5, 4, 7}), (std::vector<int>{4, 4, 4, 7}));
    auto first = file->readVideo(0);
    // Byte 2 is the red of the pixel in the middle, row 24 and column 32.
    EXPECT_EQ(first->row(24)[32 * 4 + 2], 0) << "black before the first whole frame";
}

using TestSupport::blockSamples;
using TestSupport::ffmpegSamples;
using TestSupport::secondOf;

TEST_F(AviReader, CompressedFramesInAnyOrderEqualFfmpegsDecode) {
    struct Case {
        const char* name;
        Strings codec;
        bool fullRange;
    };
    // The MPEG-4 case has B-frames, so packets are not in display order, and with key frames 12
    // apart at most a jump often lands between them. The decoder must then start at an earlier key
    // frame and run forward to the frame asked for.
    const std::vector<Case> cases = {
        {"mjpeg.avi", {"-c:v", "mjpeg"}, true},
        {"mpeg4.avi", {"-c:v", "mpeg4", "-bf", "2", "-g", "12"}, false},
        {"h264.avi", {"-c:v", "libx264", "-g", "12", "-pix_fmt", "yuv420p"}, false},
    };
    std::vector<int> shuffled(120);
    for (int i = 0; i < 120; ++i) shuffled[static_cast<std::size_t>(i)] = i;
    // The fixed seed makes runs repeat the same order. The 40 kept entries of a permutation are 40
    // different frames.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    shuffled.resize(40);
    std::vector<int> backwards;
    for (int i = 119; i >= 0; --i) backwards.push_back(i);
    std::vector<int> forwards(backwards.rbegin(), backwards.rend());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strings codec = c.codec;
        codec.insert(codec.end(), {"-an"});
        const fs::path path = makeAvi(std::string("coded_") + c.name, codec);
        auto file = open(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->flag, 1);
        EXPECT_EQ(file->frameNum, 120);
        EXPECT_EQ(file->videoFormat, static_cast<int>(Media::DxgiFormat::Yuy2));
        // ffmpeg's own decode of every frame, in YUY2 rows of 64 pixels, the values as stored
        // (JPEG's full range is not squeezed) and the chroma rows repeated, not interpolated. The
        // scaler runs in one slice: sliced by the core count, rows at slice edges take other chroma
        // rows (with six cores the reference changed at row 8 while the file stayed the same).
        const std::string scale =
            c.fullRange ? "scale=flags=neighbor:in_range=full:out_range=full" : "scale=flags=neighbor";
        const Strings words = {"ffmpeg", "-nostdin", "-v",          "error",   "-filter_threads",
                               "1",      "-i",       path.string(), "-vf",     scale,
                               "-f",     "rawvideo", "-pix_fmt",    "yuyv422", "-"};
        const TestSupport::ToolRun run = TestSupport::runTool(words);
        ASSERT_EQ(run.exitCode, 0) << run.messages;
        const std::string& decoded = run.output;
        constexpr std::size_t rowBytes = 64 * 2, frameBytes = rowBytes * 48;
        // YUY2 takes 64 * 2 = 128 bytes a row and 6144 a frame. The exact total also keeps the
        // offsets computed below inside the output, up to frame 119.
        ASSERT_EQ(decoded.size(), 120 * frameBytes);
        // One decoder serves all four orders in turn, so each starts from the state the last one
        // left. The short list adds requests outside the range, two neighbouring frames and a
        // jump.
        for (const auto& order : {forwards, backwards, shuffled, std::vector<int>{-5, 1000000, 64, 65, 77}}) {
            for (int frame : order) {
                auto image = file->readVideo(frame);
                // The reference has no frame -5 or 1000000, so the index is clamped here just as
                // the reader is expected to do it.
                const std::size_t wanted = static_cast<std::size_t>(std::clamp(frame, 0, 119));
                for (std::uint32_t y = 0; y < 48; ++y)
                    ASSERT_EQ(std::memcmp(image->row(y), decoded.data() + wanted * frameBytes + y * rowBytes, rowBytes),
                              0)
                        << "frame " << frame << " row " << y;
            }
        }
        EXPECT_EQ(TestSupport::frameShown(*file->readVideo(33), c.fullRange), 33);
    }
}

TEST_F(AviReader, DamagedOrEmptyCompressedChunksShowThePictureBefore) {
    const fs::path mjpeg = makeAvi("damaged_mjpeg_source.avi", {"-c:v", "mjpeg", "-an"});
    const fs::path path = patched(mjpeg, "damaged_mjpeg.avi", [](std::string& b) {
        rename(b, "indx");
        rename(b, "odml");
        const std::size_t idx1 = find(b, "idx1") + 8;
        // The list type name's position, from which "idx1" offsets count. The entry's offset leads
        // to the chunk's header, and 8 more bytes to its data.
        const std::size_t movi = find(b, "movi") + 8;
        int video = 0;
        std::mt19937 noise(3);
        for (std::size_t at = idx1; at + 16 <= idx1 + u32(b, idx1 - 4); at += 16) {
            if (b.compare(at, 2, "00") != 0) continue;
            const std::size_t data = movi + u32(b, at + 8) + 8;
            // Frame 10 keeps its size but its data becomes noise, so the index looks sound and
            // only the decoder can notice. Frame 5 instead becomes an empty chunk.
            if (video == 10)
                for (std::size_t i = 0; i < u32(b, at + 12); ++i) b[data + i] = static_cast<char>(noise());
            if (video == 5) put32(b, at + 12, 0);
            ++video;
        }
    });
    auto file = open(path);
    ASSERT_TRUE(file);
    std::vector<int> pictures;
    // Frame 10 is asked for a second time right after 4 and must give 9 again: the substitute is
    // the picture before it in the stream, not the last one shown.
    for (int frame : {5, 10, 11, 4, 10, 5, 6})
        pictures.push_back(TestSupport::frameShown(*file->readVideo(frame), true));
    EXPECT_EQ(pictures, (std::vector<int>{4, 9, 11, 4, 9, 4, 6}));
}

// A frame buffer callback that the decoder calls from inside its decode: it faults as a broken
// codec would.
int faultingFrameBuffer(AVCodecContext*, AVFrame*, int) {
    // The pointer itself is volatile too, so its null value is read at run time and the compiler
    // can't drop the store or replace it with something other than a memory fault.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
    return 0;
}

// The fault must come back as an exception with a description instead of ending the process, be
// logged once, and close the decoder, whose state can't be relied on after being left in the
// middle of a call.
TEST_F(AviReader, AFaultInsideTheDecoderFailsTheReadAndTheDecoderIsNotUsedAgain) {
    auto file = open(makeAvi("coded_mjpeg.avi", {"-c:v", "mjpeg", "-an"}));
    ASSERT_TRUE(file);
    // Read before the callback is swapped in: it proves the decoder works and leaves picture 3 as
    // the one later reads fall back to.
    EXPECT_EQ(TestSupport::frameShown(*file->readVideo(3), true), 3);
    // FFmpeg calls get_buffer2 for the memory of a frame it decodes, so the next read faults while
    // inside the library.
    file->videoDecompressor().codecContext()->get_buffer2 = faultingFrameBuffer;
    TestSupport::CapturedLog log;
    std::string text;
    try {
        file->readVideo(50);
    } catch (const System::Exception& error) {
        text = error.what();
    }
    // 0x0000000B is 11, the number of SIGSEGV on Linux. Had nothing been thrown, the text would be
    // empty and fail here.
    EXPECT_TRUE(text.starts_with("avcodec_send_packet() structured exception\n\n[Note]\nCode: 0x0000000B")) << text;
    EXPECT_NE(text.find("Module: "), std::string::npos) << text;
    EXPECT_NE(text.find("test_io"), std::string::npos) << "the module holding the faulting code: " << text;
    EXPECT_TRUE(text.ends_with("[Place]\nMedia::VideoDecompressor::decode()")) << text;
    EXPECT_EQ(log.find("ERROR", "Exception").size(), 1u);
    // The decoder is not called again: later reads show the last picture.
    EXPECT_FALSE(file->videoDecompressor().isOpen());
    EXPECT_EQ(TestSupport::frameShown(*file->readVideo(51), true), 3);
}

TEST_F(AviReader, CompressedSoundReadOnOrAfterASeekEqualsFfmpegsDecode) {
    struct Case {
        const char* name;
        Strings codec;
        int channels;
        int blockSamples; // the packets' length: the counts may differ by less
    };
    const std::vector<Case> cases = {
        {"adpcm_ms_stereo.avi", {"-c:a", "adpcm_ms"}, 2, 1012},
        {"adpcm_ms_mono.avi", {"-c:a", "adpcm_ms", "-ac", "1"}, 1, 2036},
        {"adpcm_ima_stereo.avi", {"-c:a", "adpcm_ima_wav"}, 2, 1017},
        {"adpcm_ima_mono.avi", {"-c:a", "adpcm_ima_wav", "-ac", "1"}, 1, 2041},
        {"mp3.avi", {"-c:a", "libmp3lame"}, 2, 1152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strings codec = {"-vn"};
        codec.insert(codec.end(), c.codec.begin(), c.codec.end());
        const fs::path path = makeAvi(std::string("sound_") + c.name, codec);
        auto file = open(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->flag, 2);
        // Format 1 is PCM: the file describes the decoded samples it hands out, not the compressed
        // form it stores.
        EXPECT_EQ(file->audioFormat, 1);
        EXPECT_EQ(file->audioBits, 16);
        EXPECT_EQ(file->audioChannels, c.channels);
        const auto stream = ffmpegSamples(path);
        // The stream holds the channels interleaved, so its size is divided by their number to
        // compare with sampleNum, which counts one per moment. The reads below run once in order
        // and then jump, and must give the same samples both ways.
        EXPECT_NEAR(static_cast<double>(file->sampleNum), static_cast<double>(stream.size() / c.channels),
                    c.blockSamples);
        // In order: each block goes on from the one before, the blocks join without a gap.
        for (int block : {0, 1, 2, 3, 4})
            ASSERT_EQ(blockSamples(*file->readAudio(block), c.channels), secondOf(stream, block, 44100, c.channels))
                << "block " << block << " in order";
        // After a seek the same block holds the same samples.
        for (int block : {2, 1, 3, 0})
            ASSERT_EQ(blockSamples(*file->readAudio(block), c.channels), secondOf(stream, block, 44100, c.channels))
                << "block " << block << " first";
    }
}

// The saver's files, one RIFF with idx1 or five with OpenDML indexes, read back alike.
class AviReadSaved : public TestSupport::SaverFixture {
protected:
    // What the disk holds of "whole.avi" while its writer is asked for `frame`, cut inside a chunk
    // as a kill would leave it; the file itself is then saved whole, in RIFFs of `riffLimit` bytes.
    std::string killedAt(int frame, std::uint64_t riffLimit) {
        // Sets up 30 pictures, frames 0 to 29, small enough to compare byte by byte.
        frames->scene.width = 64;
        frames->scene.height = 48;
        frames->scene.lastFrame = 29;
        std::string killed;
        // Guards `killed` should the saver ask for frames from another thread.
        std::mutex copying;
        // The disk is read while the saver is still waiting for the frame, so the copy holds a
        // file whose writer has not finished. The save then goes on undisturbed and completes
        // "whole.avi".
        frames->onFrameRequest = [&](int asked) {
            std::lock_guard lock(copying);
            if (asked == frame) killed = TestSupport::readFile(file("whole.avi"));
        };
        auto job = std::make_shared<Plugin::AviFileSaveFile>(*service, file("whole.avi"), saver<Plugin::AviFileSave>(),
                                                             riffLimit);
        EXPECT_TRUE(job->save());
        // The callback refers to local variables of this method and must be removed before they go
        // out of scope.
        std::lock_guard lock(copying);
        frames->onFrameRequest = nullptr;
        // The frame must have been asked for during the save: an empty string's size minus 100
        // would wrap to a huge length.
        killed.resize(killed.size() - 100);
        return killed;
    }
    // "killed.avi" holds the frames and the first `samples` of the sound of "whole.avi".
    void expectKilledReadsAsWhole(int videoChunks, std::int64_t samples) {
        Plugin::AviFileReader reader;
        auto whole = reader.openFile(file("whole.avi"), 0);
        auto cut = reader.openFile(file("killed.avi"), 0);
        ASSERT_TRUE(whole);
        ASSERT_TRUE(cut);
        // Both a lost and an invented frame fail here, before the pictures are compared.
        EXPECT_EQ(cut->frameNum, videoChunks);
        for (int frame = 0; frame < videoChunks; ++frame) {
            auto a = whole->readVideo(frame), b = cut->readVideo(frame);
            ASSERT_TRUE(a && b) << frame;
            ASSERT_EQ(a->data.size(), b->data.size());
            EXPECT_EQ(std::memcmp(a->data.data(), b->data.data(), a->data.size()), 0) << frame;
        }
        auto a = whole->readAudio(0), b = cut->readAudio(0);
        // Only block 0 is compared, up to the samples the cut file has. Every 97th sample is
        // enough to notice a shift and makes about 495 checks for 48000 samples.
        for (std::int64_t i = 0; i < std::min(cut->sampleNum, samples); i += 97)
            EXPECT_EQ(a->getChannelBuffer(0)[i], b->getChannelBuffer(0)[i]) << i;
    }
};

TEST_F(AviReadSaved, OpenDmlFilesWithFurtherRiffsReadLikeOneRiffFiles) {
    // Referenced before any file is opened, as the AviReader fixture does with its members.
    System::ServiceReference<Plugin::SharedBitmapBuffer> bitmaps;
    System::ServiceReference<Plugin::SharedAudioBlockBuffer> blocks;
    frames->scene.width = 64;
    frames->scene.height = 48;
    frames->scene.lastFrame = 29;
    Plugin::AviFileReader reader;
    std::vector<std::shared_ptr<Plugin::InputFile>> files;
    // The 30 frames of 9216 bytes and 48000 samples of 4 bytes come to about 468 kB, so the first
    // limit leaves one RIFF while 100000 forces several.
    for (std::uint64_t limit : {Plugin::AviFileSaveFile::riffChangeSize, std::uint64_t{100000}}) {
        const std::string name = "saved" + std::to_string(limit) + ".avi";
        auto job = std::make_shared<Plugin::AviFileSaveFile>(*service, file(name), saver<Plugin::AviFileSave>(), limit);
        ASSERT_TRUE(job->save());
        files.push_back(reader.openFile(file(name), 0));
        ASSERT_TRUE(files.back());
        EXPECT_EQ(files.back()->frameNum, 30);
        EXPECT_EQ(files.back()->sampleNum, 48000);
    }
    // "AVIX" is the type of each further RIFF; without it the comparison would only set two
    // single-RIFF files side by side.
    EXPECT_NE(TestSupport::readFile(file("saved100000.avi")).find("AVIX"), std::string::npos);
    for (int frame : {0, 9, 29}) {
        auto a = files[0]->readVideo(frame), b = files[1]->readVideo(frame);
        ASSERT_EQ(a->data.size(), b->data.size());
        EXPECT_EQ(std::memcmp(a->data.data(), b->data.data(), a->data.size()), 0) << frame;
    }
    auto a = files[0]->readAudio(0), b = files[1]->readAudio(0);
    for (int i = 0; i < 48000; i += 97) EXPECT_EQ(a->getChannelBuffer(0)[i], b->getChannelBuffer(0)[i]) << i;

    // Entry counts far beyond their chunks reserve nothing giant and read what is there.
    std::string bytes = TestSupport::readFile(file("saved100000.avi"));
    // Byte 4 of an index chunk's data is its number of entries. The search is for plain text and
    // covers the index of each stream.
    for (std::size_t at = bytes.find("indx"); at != std::string::npos; at = bytes.find("indx", at + 4))
        put32(bytes, at + 8 + 4, 0x7FFFFFFF);
    for (std::size_t at = bytes.find("ix00"); at != std::string::npos; at = bytes.find("ix00", at + 4))
        if (u32(bytes, at + 4) < 10000) put32(bytes, at + 8 + 4, 0x7FFFFFFF);
    TestSupport::writeFile(file("huge.avi"), bytes);
    auto huge = std::dynamic_pointer_cast<AviFileInput>(reader.openFile(file("huge.avi"), 0));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->frameNum, 30);
    // A chunk takes at least its 8 header bytes, so a file can't hold more of them than its size
    // divided by 8, whatever the counts say.
    EXPECT_LE(huge->videoChunks().capacity(), bytes.size() / 8);
    auto last = huge->readVideo(29), expected = files[0]->readVideo(29);
    EXPECT_EQ(std::memcmp(last->data.data(), expected->data.data(), last->data.size()), 0);
}

TEST_F(AviReadSaved, AFileWhoseWriterWasKilledIsReadUpToItsLastCompleteFrame) {
    System::ServiceReference<Plugin::SharedBitmapBuffer> bitmaps;
    System::ServiceReference<Plugin::SharedAudioBlockBuffer> blocks;
    const std::string killed = killedAt(12, Plugin::AviFileSaveFile::riffChangeSize);
    ASSERT_EQ(u32(killed, 4), 0u) << "the writer fills the RIFF size in at its end";
    // The whole chunks after the movi list type.
    int videoChunks = 0;
    std::uint64_t audioBytes = 0;
    // Searched as text because walk() goes by the list sizes: with the RIFF size still 0 it would
    // not enter the file. This is the type name's position, so the list's size is at - 4 and its
    // first chunk at + 4.
    const std::size_t movi = killed.find("movi");
    ASSERT_NE(movi, std::string::npos);
    ASSERT_EQ(u32(killed, movi - 4), 0u) << "the movi size too";
    for (std::size_t at = movi + 4; at + 8 <= killed.size();) {
        const std::uint32_t size = u32(killed, at + 4);
        // The chunk the cut went through is not counted, as the reader must not offer it either.
        if (at + 8 + size > killed.size()) break;
        if (killed.compare(at, 4, "00db") == 0) ++videoChunks;
        if (killed.compare(at, 4, "01wb") == 0) audioBytes += size;
        at += 8 + size + (size & 1);
    }
    ASSERT_GT(videoChunks, 0);
    TestSupport::writeFile(file("killed.avi"), killed);

    Plugin::AviFileReader reader;
    auto cut = reader.openFile(file("killed.avi"), 0);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->flag, 3);
    // One sample of both channels takes 4 bytes, so the reader must offer all the sound from whole
    // chunks and nothing from the cut one.
    EXPECT_EQ(cut->sampleNum, std::int64_t(audioBytes / 4));
    expectKilledReadsAsWhole(videoChunks, cut->sampleNum);
}

// A writer killed past its first RIFF: the RIFFs behind it have no index yet (and the last no
// size), the header counts only the first. Every whole frame is read as the writer wrote it.
TEST_F(AviReadSaved, AFileWhoseWriterWasKilledPastItsFirstRiffIsReadUpToItsLastCompleteFrame) {
    System::ServiceReference<Plugin::SharedBitmapBuffer> bitmaps;
    System::ServiceReference<Plugin::SharedAudioBlockBuffer> blocks;
    const std::string killed = killedAt(25, 100000);
    // The last match is the RIFF being written when the copy was made; its size is in the 4 bytes
    // before the type.
    const std::size_t lastRiff = killed.rfind("AVIX");
    ASSERT_NE(lastRiff, std::string::npos) << "the kill falls behind the first RIFF";
    ASSERT_EQ(u32(killed, lastRiff - 4), 0u) << "the last RIFF's size is not filled in yet";
    int videoChunks = 0;
    // The frames are spread over several RIFFs, so the whole file is searched instead of one movi
    // list.
    for (std::size_t at = killed.find("00db"); at != std::string::npos; at = killed.find("00db", at + 4)) {
        const std::uint32_t size = u32(killed, at + 4);
        // The code also turns up in index data, where the value behind it is not a frame's size.
        // Asking for exactly 64 * 48 * 3 = 9216 bytes, all inside the file, leaves the whole
        // frames.
        if (at + 8 + size <= killed.size() && size == 64 * 48 * 3) ++videoChunks;
    }
    // The bounds prove that the cut fell late but before the end, so frames from beyond the first
    // RIFF are involved.
    ASSERT_GT(videoChunks, 20);
    ASSERT_LT(videoChunks, 30);
    TestSupport::writeFile(file("killed.avi"), killed);

    Plugin::AviFileReader reader;
    auto cut = reader.openFile(file("killed.avi"), 0);
    ASSERT_TRUE(cut);
    // More than 20 frames at 30 a second were written, so more than 48000 * 20 / 30 = 32000
    // samples must be there too.
    EXPECT_GT(cut->sampleNum, 48000 * 20 / 30);
    expectKilledReadsAsWhole(videoChunks, 48000);
}

} // namespace
