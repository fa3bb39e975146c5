// The AVI writer: its layout to the byte, the change to OpenDML RIFFs past the size limit, the
// formats, what an abort, a missing frame or audio block and a failing write leave behind, and
// what ffprobe and ffmpeg read in the files. Frames come from fake render workers whose pixels
// tell the frame; audio is a ramp whose samples tell their index.
#include "io/saver_dialogs.h"
#include "tests/foundation/file_size_limit.h"
#include "tests/foundation/foundation_test_support.h"
#include "tests/io/media_probe.h"
#include "tests/io/saver_fakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Plugin::AviFileSave;
using Plugin::AviFileSaveFile;
using TestSupport::pixelByte;
using TestSupport::rampValue;

// Copies with memcpy because a field may sit at any offset, where a cast pointer could be
// misaligned. The value comes out in the host's byte order, so the expected numbers match AVI's
// little-endian fields on a little-endian host. There is no bounds check: the caller must keep at
// + 2 within the bytes, and u32() and u64() need 4 and 8 in the same way.
std::uint16_t u16(const std::string& bytes, std::uint64_t at) {
    std::uint16_t value;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}
std::uint32_t u32(const std::string& bytes, std::uint64_t at) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}
std::uint64_t u64(const std::string& bytes, std::uint64_t at) {
    std::uint64_t value;
    std::memcpy(&value, bytes.data() + at, 8);
    return value;
}
// Answers fewer than four characters near the end of the bytes, and substr() throws
// std::out_of_range when the offset lies past the end.
std::string code(const std::string& bytes, std::uint64_t at) { return bytes.substr(at, 4); }

// One chunk or list of the file as a reader walks it.
struct Chunk {
    // The four characters at the header's start. For a list this is RIFF or LIST, and what tells
    // lists apart is the type below.
    std::string id;
    std::string type; // of a RIFF or LIST
    std::uint64_t offset = 0; // of the header
    // The size as the header states it: without the 8 header bytes and without the pad byte that
    // follows an odd size. For a list it includes the 4 bytes of the type.
    std::uint32_t size = 0;
    // Filled for RIFF and LIST chunks, in file order; other chunks keep it empty.
    std::vector<Chunk> children;

    // For a list this is where the 4-byte type stands, so its first child begins at offset + 12.
    std::uint64_t data() const { return offset + 8; }
    // Searches the direct children and does not descend, so a nested list is reached by chained
    // get() calls. An empty wantedType accepts whatever type a child has. The pointers lead into
    // children and hold as long as this chunk is neither moved, changed nor destroyed.
    std::vector<const Chunk*> all(const std::string& wanted, const std::string& wantedType = {}) const {
        std::vector<const Chunk*> found;
        for (const auto& child : children)
            if (child.id == wanted && (wantedType.empty() || child.type == wantedType)) found.push_back(&child);
        return found;
    }
    // Answers the first match in file order. A missing chunk throws with the names of both the
    // wanted chunk and its parent, so a test ends with a readable failure instead of reading at a
    // wrong offset. The reference lives as long as this chunk does.
    const Chunk& get(const std::string& wanted, const std::string& wantedType = {}) const {
        const auto found = all(wanted, wantedType);
        if (found.empty()) throw std::runtime_error("no " + wanted + " " + wantedType + " in " + id + " " + type);
        return *found.front();
    }
};

// Reads the chunks that lie side by side in [begin, end) and calls itself for the inside of lists.
// Fewer than 8 bytes left over at the end cannot hold a header and are passed over without an
// error.
std::vector<Chunk> walk(const std::string& bytes, std::uint64_t begin, std::uint64_t end) {
    std::vector<Chunk> chunks;
    while (begin + 8 <= end) {
        Chunk chunk{code(bytes, begin), "", begin, u32(bytes, begin + 4), {}};
        // Checked before descending, so a child can never reach beyond its parent and a wrong size
        // shows up as an exception at the chunk that has it.
        if (begin + 8 + chunk.size > end) throw std::runtime_error("chunk " + chunk.id + " runs past its list");
        if (chunk.id == "RIFF" || chunk.id == "LIST") {
            chunk.type = code(bytes, begin + 8);
            // The children start after the 8 header bytes and the 4-byte type, and end where the
            // list's own size says.
            chunk.children = walk(bytes, begin + 12, begin + 8 + chunk.size);
        }
        // Chunks are aligned to two bytes: a chunk with 5 bytes of data advances by 8 + 5 + 1 =
        // 14, one with 6 bytes by 14 as well.
        begin += 8 + chunk.size + chunk.size % 2;
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

class AviSave : public TestSupport::SaverFixture {
protected:
    // Frames count from 0, so a count of 30 makes 29 the last frame.
    void setScene(int width, int height, int count) {
        frames->scene.width = width;
        frames->scene.height = height;
        frames->scene.lastFrame = count - 1;
    }
    // The two limits default to the writer's own. Tests pass small ones to reach a change of RIFF,
    // or the refusal of a further one, with files of a few hundred kilobytes.
    std::shared_ptr<AviFileSaveFile> makeJob(const std::string& name,
                                             std::uint64_t riffLimit = AviFileSaveFile::riffChangeSize,
                                             int riffCount = AviFileSaveFile::superIndexEntryMax) {
        return std::make_shared<AviFileSaveFile>(*service, file(name), saver<AviFileSave>(), riffLimit, riffCount);
    }
    // Writes the scene with the saver's settings and answers the file's bytes.
    std::string write(const std::string& name, std::uint64_t riffLimit = AviFileSaveFile::riffChangeSize) {
        auto job = makeJob(name, riffLimit);
        EXPECT_TRUE(job->save());
        return TestSupport::readFile(file(name));
    }
    // The job run by the service as the file menu runs it.
    void run(std::shared_ptr<AviFileSaveFile> job) {
        // A failed ASSERT leaves this helper alone; the calling test goes on with its own checks.
        ASSERT_TRUE(service->startJob(job));
        finishJob();
    }
    // Takes the texts as the settings hold them, with no check, so tests can also set types that
    // the settings dialog does not offer.
    void setTypes(const std::string& video, const std::string& audio) {
        saver<AviFileSave>().videoType = video;
        saver<AviFileSave>().audioType = audio;
    }
};

// The samples of the ramp from `first` on, as 16-bit stereo.
void expectRamp(const std::string& pcm, std::int64_t first, std::int64_t count, const std::string& what) {
    // Four bytes a sample: 16 bits left, 16 bits right. Longer data passes, so callers that need
    // an exact length check it themselves.
    ASSERT_GE(pcm.size(), std::size_t(count) * 4) << what;
    for (std::int64_t i = 0; i < count; ++i) {
        const auto left = std::int16_t(u16(pcm, std::uint64_t(i) * 4));
        const auto right = std::int16_t(u16(pcm, std::uint64_t(i) * 4 + 2));
        // The right channel is the left one negated, which makes swapped or doubled channels fail
        // as surely as shifted samples do.
        if (left != rampValue(first + i) || right != -rampValue(first + i)) {
            ADD_FAILURE() << what << ": sample " << first + i << " is " << left << ", " << right;
            // One report is enough: after a shift by a single sample, thousands of the following
            // ones would differ too.
            return;
        }
    }
}

TEST_F(AviSave, AOneFrameFileToTheByte) {
    setScene(4, 2, 1);
    const std::string bytes = write("one.avi");
    // The movi list's first chunk starts at 4096. Then come 8 + 24 bytes of video, 8 + 6400 of
    // audio and 8 + 32 of index: 4096 + 32 + 6408 + 40 = 10576.
    ASSERT_EQ(bytes.size(), 10576u);

    struct Place {
        std::uint64_t offset;
        const char* id;
        std::uint32_t size;
        const char* type;
    };
    // Offsets are those of the headers, and the sizes fit together. The first strl holds 4 + (8 +
    // 64) + (8 + 40) + (8 + 1624) = 1756 bytes. The JUNK of 214 ends at 3862 + 8 + 214 = 4084,
    // which puts the movi list's first chunk at 4096. The movi list holds 4 + 32 + 6408 = 6444.
    const std::vector<Place> places = {
        {0, "RIFF", 10568, "AVI "}, {12, "LIST", 3842, "hdrl"},   {24, "avih", 56, ""},
        {88, "LIST", 1756, "strl"}, {100, "strh", 64, ""},        {172, "strf", 40, ""},
        {220, "JUNK", 1624, ""},    {1852, "LIST", 1734, "strl"}, {1864, "strh", 64, ""},
        {1936, "strf", 18, ""},     {1962, "JUNK", 1624, ""},     {3594, "JUNK", 260, ""},
        {3862, "JUNK", 214, ""},    {4084, "LIST", 6444, "movi"}, {4096, "00db", 24, ""},
        {4128, "01wb", 6400, ""},   {10536, "idx1", 32, ""},
    };
    for (const auto& place : places) {
        EXPECT_EQ(code(bytes, place.offset), place.id) << place.offset;
        EXPECT_EQ(u32(bytes, place.offset + 4), place.size) << place.offset;
        // Plain chunks have an empty type in the table, as their first data bytes are not a list
        // type.
        if (*place.type) {
            EXPECT_EQ(code(bytes, place.offset + 8), place.type) << place.offset;
        }
    }

    // Reads count consecutive 32-bit fields from the given offset, so that a whole header is
    // compared in one line.
    const auto fields = [&](std::uint64_t at, std::size_t count) {
        std::vector<std::uint32_t> values;
        for (std::size_t i = 0; i < count; ++i) values.push_back(u32(bytes, at + 4 * i));
        return values;
    };
    using Fields = std::vector<std::uint32_t>;
    // avih: µs a frame, max bytes, granularity, flags, total frames, initial, streams, buffer, w, h.
    EXPECT_EQ(fields(32, 14), (Fields{33333, 0, 0, 0x810, 1, 0, 2, 0, 4, 2, 0, 0, 0, 0}));
    // strh: type, handler, flags, priority + language, initial, scale, rate, start, length,
    // buffer, quality, sample size, rectangle.
    EXPECT_EQ(code(bytes, 108), "vids");
    // Rate over scale is the frame rate, 30 / 1. The length is 1 frame and the buffer 24 bytes: a
    // row of 4 pixels takes 12 bytes, which needs no padding, times 2 rows.
    EXPECT_EQ(fields(112, 15), (Fields{0, 0, 0, 0, 1, 30, 0, 1, 24, 0, 0, 0, 0, 4, 2}));
    // strf: size, width, height, planes + bits, compression, image size.
    EXPECT_EQ(fields(180, 4), (Fields{40, 4, 2, 1 | 24 << 16}));
    EXPECT_EQ(fields(196, 6), (Fields{0, 24, 0, 0, 0, 0}));
    EXPECT_EQ(code(bytes, 1872), "auds");
    // For audio, rate over scale gives samples a second: 192000 / 4 = 48000. One frame at 30 a
    // second takes 48000 / 30 = 1600 samples, the length here, and 1600 x 4 = 6400 bytes, the
    // buffer.
    EXPECT_EQ(fields(1876, 15), (Fields{1, 0, 0, 0, 4, 192000, 0, 1600, 6400, 0, 4, 0, 0, 0, 0}));
    // WAVEFORMATEX: tag, channels, rate, bytes a second, block align, bits, extra size.
    EXPECT_EQ(u16(bytes, 1944), 1);
    EXPECT_EQ(u16(bytes, 1946), 2);
    EXPECT_EQ(u32(bytes, 1948), 48000u);
    EXPECT_EQ(u32(bytes, 1952), 192000u);
    EXPECT_EQ(u16(bytes, 1956), 4);
    EXPECT_EQ(u16(bytes, 1958), 16);
    EXPECT_EQ(u16(bytes, 1960), 0);
    // Where indx and the odml list would be, and the filler: zeros.
    for (const auto& [from, size] :
         std::vector<std::pair<std::uint64_t, std::uint64_t>>{{228, 1624}, {1970, 1624}, {3602, 260}, {3870, 214}})
        EXPECT_EQ(bytes.substr(from, size), std::string(size, '\0')) << from;
    // The frame's rows (every pixel alike) and the ramp.
    for (int k = 0; k < 24; ++k) EXPECT_EQ(std::uint8_t(bytes[4104 + k]), pixelByte(0, k % 3)) << k;
    expectRamp(bytes.substr(4136, 6400), 0, 1600, "audio chunk");
    // idx1: id, flags, offset from the movi list type, size.
    EXPECT_EQ(code(bytes, 10544), "00db");
    // The movi list's type stands at 4084 + 8 = 4092, so the video chunk at 4096 has the offset 4
    // and the audio chunk at 4128 has 36. The offsets lead to the chunk headers, not to the data.
    EXPECT_EQ(fields(10548, 3), (Fields{0x10, 4, 24}));
    EXPECT_EQ(code(bytes, 10560), "01wb");
    EXPECT_EQ(fields(10564, 3), (Fields{0x10, 36, 6400}));

    const auto streams = TestSupport::probeStreams(file("one.avi"));
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_type"), "video");
    EXPECT_EQ(streams[0].at("nb_read_frames"), "1");
    EXPECT_EQ(streams[0].at("width"), "4");
    EXPECT_EQ(streams[0].at("height"), "2");
    EXPECT_EQ(streams[0].at("r_frame_rate"), "30/1");
    EXPECT_EQ(streams[1].at("codec_name"), "pcm_s16le");
    EXPECT_EQ(streams[1].at("sample_rate"), "48000");
    EXPECT_EQ(streams[1].at("channels"), "2");
}

TEST_F(AviSave, PastTheRiffLimitFurtherRiffsFollowWithStandardAndSuperIndexes) {
    setScene(64, 48, 30);
    // A frame takes 8 + 9216 bytes of video and 8 + 6400 of audio, 15632 together. The first RIFF
    // stands at 4096 + 6 x 15632 = 97888 after six frames and at 113520 after seven, so it passes
    // the limit with the seventh. Thirty frames make four RIFFs of 7 and one of 2.
    const std::string bytes = write("odml.avi", 100000);
    const auto riffs = walk(bytes, 0, bytes.size());
    ASSERT_EQ(riffs.size(), 5u);
    EXPECT_EQ(riffs[0].type, "AVI ");
    for (std::size_t r = 1; r < riffs.size(); ++r) EXPECT_EQ(riffs[r].type, "AVIX") << r;

    const Chunk& hdrl = riffs[0].get("LIST", "hdrl");
    EXPECT_EQ(u32(bytes, hdrl.get("avih").data() + 16), 7u) << "avih counts the first RIFF's frames";
    const Chunk& odml = hdrl.get("LIST", "odml");
    // The list type, the dmlh header and its 248 bytes: 4 + 8 + 248 = 260, the size of the JUNK
    // that holds this place in a file of one RIFF.
    EXPECT_EQ(odml.size, 260u);
    EXPECT_EQ(code(bytes, odml.data() + 4), "dmlh");
    EXPECT_EQ(u32(bytes, odml.data() + 8), 248u);
    // The frames of the whole file, where avih has the 7 of the first RIFF.
    EXPECT_EQ(u32(bytes, odml.data() + 12), 30u);
    // Seven frames with a video and an audio chunk each, 16 bytes an entry. The old index covers
    // the first RIFF; the later ones are reached through the super indexes.
    EXPECT_EQ(riffs[0].get("idx1").size, 14u * 16);
    for (std::size_t r = 1; r < riffs.size(); ++r) EXPECT_TRUE(riffs[r].all("idx1").empty()) << r;

    const std::vector<std::uint32_t> frameCounts = {7, 7, 7, 7, 2};
    const auto strls = hdrl.all("LIST", "strl");
    ASSERT_EQ(strls.size(), 2u);
    struct Stream {
        const char* chunkId;
        const char* indexId;
        // Counted in the stream's own unit: frames for video, samples for audio. Seven frames of
        // audio are 7 x 1600 = 11200 samples.
        std::vector<std::uint32_t> durations;
        std::uint32_t length;
    };
    const std::vector<Stream> streams = {{"00db", "ix00", {7, 7, 7, 7, 2}, 30},
                                         {"01wb", "ix01", {11200, 11200, 11200, 11200, 3200}, 48000}};
    for (std::size_t s = 0; s < streams.size(); ++s) {
        const Stream& stream = streams[s];
        EXPECT_EQ(u32(bytes, strls[s]->get("strh").data() + 32), stream.length) << stream.chunkId;
        const Chunk& indx = strls[s]->get("indx");
        // The same size as the JUNK in a file of one RIFF. 24 header bytes and 16 for an entry
        // leave room for (1624 - 24) / 16 = 100 RIFFs, and the size does not shrink when just 5
        // are used.
        ASSERT_EQ(indx.size, 1624u);
        const std::uint64_t super = indx.data();
        // The entry size in 32-bit units: 4 make the 16 bytes by which the entries below are
        // stepped. The standard index has 2, for its 8-byte entries.
        EXPECT_EQ(u16(bytes, super), 4);
        EXPECT_EQ(u16(bytes, super + 2), 0);
        EXPECT_EQ(u32(bytes, super + 4), 5u) << stream.chunkId;
        EXPECT_EQ(code(bytes, super + 8), stream.chunkId);
        for (std::size_t r = 0; r < riffs.size(); ++r) {
            const std::uint64_t entry = super + 24 + 16 * r;
            // The entry names the standard index that closes that RIFF's movi list.
            const Chunk& movi = riffs[r].get("LIST", "movi");
            // The last two children of a movi list are the standard indexes, ix00 and then ix01,
            // so stream 0 takes the last but one and stream 1 the last.
            const Chunk& standard = movi.children[movi.children.size() - 2 + s];
            EXPECT_EQ(standard.id, stream.indexId) << r;
            // The offset counts from the start of the file and leads to the index chunk's header.
            // It needs 64 bits, since later RIFFs may lie past 4 GB.
            EXPECT_EQ(u64(bytes, entry), standard.offset) << stream.chunkId << " RIFF " << r;
            EXPECT_EQ(u32(bytes, entry + 8), standard.size) << r;
            EXPECT_EQ(u32(bytes, entry + 12), stream.durations[r]) << stream.chunkId << " RIFF " << r;

            const std::uint64_t ix = standard.data();
            EXPECT_EQ(u16(bytes, ix), 2);
            EXPECT_EQ(bytes[ix + 3], 1);
            const std::uint32_t entries = u32(bytes, ix + 4);
            EXPECT_EQ(entries, frameCounts[r]);
            EXPECT_EQ(standard.size, 24 + 8 * entries);
            EXPECT_EQ(code(bytes, ix + 8), stream.chunkId);
            const std::uint64_t base = u64(bytes, ix + 12);
            EXPECT_EQ(base, movi.offset + 12) << "the base is the movi list's first chunk";
            // The first chunk of a movi list falls on a multiple of 2048 in later RIFFs too, as it
            // does in the first at 4096.
            EXPECT_EQ(base % 2048, 0u);
            // Every entry points at the data of a chunk of its stream, in order.
            const auto chunks = movi.all(stream.chunkId);
            ASSERT_EQ(chunks.size(), entries);
            for (std::uint32_t e = 0; e < entries; ++e) {
                // Unlike idx1, the standard index points past the chunk header: the entry of a
                // RIFF's first video chunk is 8, not 0.
                EXPECT_EQ(base + u32(bytes, ix + 24 + 8 * e), chunks[e]->data()) << r << " " << e;
                EXPECT_EQ(u32(bytes, ix + 28 + 8 * e), chunks[e]->size);
            }
        }
    }

    const auto probed = TestSupport::probeStreams(file("odml.avi"));
    ASSERT_EQ(probed.size(), 2u);
    EXPECT_EQ(probed[0].at("nb_read_frames"), "30");
    const std::string video = TestSupport::decodeVideo(file("odml.avi"), "bgr24");
    ASSERT_EQ(video.size(), 30u * 64 * 48 * 3);
    // Compares one pixel from inside each frame, number 1000 in row 15, which is enough to tell a
    // frame that is lost, doubled or out of order across the RIFF borders.
    for (int f = 0; f < 30; ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(std::uint8_t(video[std::size_t(f) * 64 * 48 * 3 + 1000 * 3 + k]), pixelByte(f, k)) << f;
    const std::string audio = TestSupport::decodeAudio(file("odml.avi"), "s16le");
    EXPECT_EQ(audio.size(), 48000u * 4);
    expectRamp(audio, 0, 48000, "decoded audio");
}

TEST_F(AviSave, TheRiffAfterTheLastSuperIndexEntryIsRefusedWithTheFileFinished) {
    setScene(64, 48, 30);
    // Room for 3 RIFFs of 7 frames: the fourth would begin at frame 21, so save() throws there.
    auto job = makeJob("limit.avi", 100000, 3);
    EXPECT_EQ(TestSupport::exceptionText([&] { job->save(); }),
              "exceeded super index entry max.\n\n[Place]\nPlugin::AviFileSaveFile::changeRiffChunk()");
    const std::string bytes = TestSupport::readFile(file("limit.avi"));
    const auto riffs = walk(bytes, 0, bytes.size());
    ASSERT_EQ(riffs.size(), 3u);
    // The last RIFF's size reaches exactly to the end of the file, so its header was filled in
    // before the exception left save().
    EXPECT_EQ(riffs.back().offset + 8 + riffs.back().size, bytes.size());
    // With ix01 at the end of the movi lists, the last RIFF was closed with its standard indexes
    // like the ones before it.
    for (const auto& riff : riffs) EXPECT_EQ(riff.get("LIST", "movi").children.back().id, "ix01");
    EXPECT_EQ(u32(bytes, riffs[0].get("LIST", "hdrl").get("LIST", "odml").data() + 12), 21u);
    EXPECT_EQ(TestSupport::probeStreams(file("limit.avi"))[0].at("nb_read_frames"), "21");
    EXPECT_EQ(TestSupport::decodeAudio(file("limit.avi"), "s16le").size(), 21u * 1600 * 4);
}

TEST_F(AviSave, NoRiffIsStartedAfterTheLastFrame) {
    // The second RIFF is full after frame 13: the file ends there instead of in an empty third.
    setScene(64, 48, 14);
    // Two RIFFs are allowed and 14 frames fill both. Starting a third would throw, so a true
    // result already shows that none was tried.
    auto job = makeJob("even.avi", 100000, 2);
    EXPECT_TRUE(job->save());
    const std::string bytes = TestSupport::readFile(file("even.avi"));
    const auto riffs = walk(bytes, 0, bytes.size());
    ASSERT_EQ(riffs.size(), 2u);
    EXPECT_EQ(riffs[1].get("LIST", "movi").all("00db").size(), 7u);
    EXPECT_EQ(TestSupport::probeStreams(file("even.avi"))[0].at("nb_read_frames"), "14");
}

TEST_F(AviSave, EachFormatIsWrittenAsItsTableSaysAndReadBack) {
    struct Case {
        const char* video;
        const char* audio;
        std::uint16_t bits;
        const char* compression; // "" for uncompressed RGB
        const char* decodeAs;
        int formatTag, blockAlign, sampleBits;
        const char* codec;
    };
    // The fourth and fifth rows show the fallback: names that differ in case, or are empty, are
    // written as 24-bit RGB and 16-bit PCM. With a null decodeAs the picture is checked in the
    // file's headers and chunk sizes but not decoded.
    const std::vector<Case> cases = {
        {"RGB24bit", "PCM16bit", 24, "", "bgr24", 1, 4, 16, "pcm_s16le"},
        {"YUY2", "PCM16bit", 16, "YUY2", "yuyv422", 1, 4, 16, "pcm_s16le"},
        {"RGBA32bit", "PCM(float)32bit", 32, "", "bgra", 3, 8, 32, "pcm_f32le"},
        {"rgb24bit", "pcm(float)32bit", 24, "", "bgr24", 1, 4, 16, "pcm_s16le"},
        {"", "", 24, "", "bgr24", 1, 4, 16, "pcm_s16le"},
        {"RGBA64bit(PA64)", "PCM16bit", 64, "PA64", nullptr, 1, 4, 16, "pcm_s16le"},
    };
    setScene(8, 4, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.video) + " / " + c.audio);
        setTypes(c.video, c.audio);
        // The index of the case gives each one a file of its own.
        const std::string name = std::string("format-") + std::to_string(&c - cases.data()) + ".avi";
        const std::string bytes = write(name);
        const auto riffs = walk(bytes, 0, bytes.size());
        const auto strls = riffs.at(0).get("LIST", "hdrl").all("LIST", "strl");
        const std::uint64_t strh = strls.at(0)->get("strh").data();
        const std::uint64_t strf = strls.at(0)->get("strf").data();
        // The four characters read as a 32-bit number, the form in which the header fields are
        // compared; uncompressed RGB has 0.
        const std::uint32_t compression = *c.compression ? u32(std::string(c.compression), 0) : 0;
        // Eight pixels to the row, rounded up to a multiple of 4 bytes. At this width no format
        // needs padding (24 bits: 24 bytes, YUY2: 16), so the decoded sizes below are equal to the
        // stored ones.
        const std::uint32_t rowBytes = (8 * c.bits / 8 + 3) / 4 * 4;
        EXPECT_EQ(u32(bytes, strh + 4), compression) << "handler";
        EXPECT_EQ(u16(bytes, strf + 14), c.bits);
        EXPECT_EQ(u32(bytes, strf + 16), compression);
        EXPECT_EQ(u32(bytes, strf + 20), rowBytes * 4);
        const auto videoChunks = riffs[0].get("LIST", "movi").all("00db");
        ASSERT_EQ(videoChunks.size(), 3u);
        EXPECT_EQ(videoChunks[0]->size, rowBytes * 4);
        const std::uint64_t audioStrh = strls.at(1)->get("strh").data();
        const std::uint64_t wave = strls.at(1)->get("strf").data();
        // The audio handler repeats the format tag of the wave format: 1 for PCM, 3 for float.
        EXPECT_EQ(u32(bytes, audioStrh + 4), std::uint32_t(c.formatTag)) << "handler";
        EXPECT_EQ(u32(bytes, audioStrh + 20), std::uint32_t(c.blockAlign)) << "scale";
        EXPECT_EQ(u32(bytes, audioStrh + 44), std::uint32_t(c.blockAlign)) << "sample size";
        EXPECT_EQ(u16(bytes, wave), c.formatTag);
        EXPECT_EQ(u16(bytes, wave + 12), c.blockAlign);
        EXPECT_EQ(u16(bytes, wave + 14), c.sampleBits);
        EXPECT_EQ(riffs[0].get("LIST", "movi").all("01wb")[0]->size, 1600u * std::uint32_t(c.blockAlign));

        const auto probed = TestSupport::probeStreams(file(name));
        ASSERT_EQ(probed.size(), 2u);
        EXPECT_EQ(probed[1].at("codec_name"), c.codec);
        EXPECT_EQ(probed[1].at("sample_rate"), "48000");
        EXPECT_EQ(probed[1].at("channels"), "2");
        if (!c.decodeAs) continue; // a 64-bit kind other programs do not know
        EXPECT_EQ(probed[0].at("nb_read_frames"), "3");
        EXPECT_EQ(probed[0].at("codec_tag_string"), *c.compression ? c.compression : "[0][0][0][0]");
        EXPECT_EQ(probed[0].at("r_frame_rate"), "30/1");
        // Every pixel of frame 2 as the fake made it.
        const std::string video = TestSupport::decodeVideo(file(name), c.decodeAs);
        const std::size_t pixelBytes = c.bits / 8;
        // Three frames of 8 x 4 pixels without row padding.
        ASSERT_EQ(video.size(), 3 * 8 * 4 * pixelBytes);
        for (std::size_t k = 0; k < 8 * 4 * pixelBytes; ++k)
            ASSERT_EQ(std::uint8_t(video[2 * 8 * 4 * pixelBytes + k]), pixelByte(2, int(k % pixelBytes))) << k;
        // The samples, 16-bit or float, are the ramp exactly.
        const std::string samples = TestSupport::decodeAudio(file(name), c.formatTag == 3 ? "f32le" : "s16le");
        ASSERT_EQ(samples.size(), 4800u * std::size_t(c.blockAlign));
        if (c.formatTag == 3) {
            // Steps of 7 keep the check short. A stereo float sample takes 8 bytes, so s * 8 is
            // the left channel, and dividing by 32768 is exact in a float for a 16-bit value.
            for (int s = 0; s < 4800; s += 7) {
                float left;
                std::memcpy(&left, samples.data() + s * 8, 4);
                ASSERT_EQ(left, float(rampValue(s)) / 32768.0f) << s;
            }
        } else {
            expectRamp(samples, 0, 4800, "16-bit samples");
        }
    }
}

TEST_F(AviSave, AnAbortedJobLeavesACompleteFileOfTheFramesWritten) {
    setScene(8, 4, 30);
    auto job = makeJob("abort.avi");
    // A plain pointer is enough, as job lives until the end of the test and so through the run in
    // which the hook uses it.
    AviFileSaveFile* aborting = job.get();
    // The flag goes up while frame 4 is being asked for. That frame is still written with its
    // audio, so frames 0 to 4 make the 5 expected below.
    frames->onFrameRequest = [aborting](int frame) {
        if (frame == 4) aborting->abortFlag = true;
    };
    run(job);
    EXPECT_EQ(service->lastResult(), Plugin::OutputService::JobResult::Cancel);
    // An abort is no error and shows no message box, unlike the failed jobs further down.
    EXPECT_EQ(boxes(), 0);
    const std::string bytes = TestSupport::readFile(file("abort.avi"));
    const auto riffs = walk(bytes, 0, bytes.size());
    ASSERT_EQ(riffs.size(), 1u);
    EXPECT_EQ(u32(bytes, riffs[0].get("LIST", "hdrl").get("avih").data() + 16), 5u);
    EXPECT_EQ(riffs[0].get("idx1").size, 10u * 16);
    EXPECT_EQ(TestSupport::probeStreams(file("abort.avi"))[0].at("nb_read_frames"), "5");
    EXPECT_EQ(TestSupport::decodeAudio(file("abort.avi"), "s16le").size(), 5u * 1600 * 4);
}

TEST_F(AviSave, AnEmptyRangeWritesTheHeadersAnEmptyMoviAndAnEmptyIndex) {
    // The end lies two frames and then one frame before the start, so that a negative count is
    // covered as well as zero.
    const std::vector<std::pair<int, int>> ranges = {{12, 10}, {12, 11}};
    for (const auto& [start, end] : ranges) {
        frames->scene.frameRangeStart = start;
        frames->scene.frameRangeEnd = end;
        auto job = makeJob("empty.avi");
        EXPECT_LE(job->frameCount, 0);
        EXPECT_TRUE(job->save());
        const std::string bytes = TestSupport::readFile(file("empty.avi"));
        const auto riffs = walk(bytes, 0, bytes.size());
        ASSERT_EQ(riffs.size(), 1u);
        EXPECT_EQ(riffs[0].get("LIST", "movi").size, 4u);
        EXPECT_EQ(riffs[0].get("idx1").size, 0u);
        EXPECT_EQ(u32(bytes, riffs[0].get("LIST", "hdrl").get("avih").data() + 16), 0u);
        // The headers run up to 4096, where the first chunk would be, and the idx1 header of 8
        // bytes follows at once.
        EXPECT_EQ(bytes.size(), 4096u + 8);
    }
}

TEST_F(AviSave, AMissingAudioBlockIsWrittenAsSilenceSoTheAudioAfterItStaysInTime) {
    frames->missingAudio = {3};
    setScene(8, 4, 10);
    const std::string bytes = write("silence.avi");
    const auto warnings = log.find("WARN", "Plugin::AviFileSaveFile::save");
    // One warning for the one missing block; the save itself still succeeds, which write() checks.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "no audio for frame 3: 1600 samples of silence written");
    // A copy, not a reference: the tree that walk() returns is gone at the end of this statement.
    const auto movi = walk(bytes, 0, bytes.size()).at(0).get("LIST", "movi");
    EXPECT_EQ(movi.all("01wb").size(), 10u);
    const std::string audio = TestSupport::decodeAudio(file("silence.avi"), "s16le");
    ASSERT_EQ(audio.size(), 16000u * 4);
    expectRamp(audio, 0, 4800, "before");
    // Frame 3 covers the samples 4800 to 6399. Had its block been left out, the sample 6400 would
    // follow here and the audio would run 1600 samples early to the end.
    EXPECT_EQ(audio.substr(4800 * 4, 1600 * 4), std::string(1600 * 4, '\0'));
    expectRamp(audio.substr(6400 * 4), 6400, 9600, "after");
}

TEST_F(AviSave, AMissingFrameEndsAFinishedFileAndTheJobFails) {
    frames->missingFrames = {7};
    setScene(8, 4, 10);
    run(makeJob("missing.avi"));
    EXPECT_EQ(service->lastResult(), Plugin::OutputService::JobResult::Failed);
    ASSERT_EQ(boxes(), 1);
    EXPECT_NE(box->requests[0].text.find(
                  "getVideo() failed.\n\n[Note]\nframe = 7\n\n[Place]\nPlugin::AviFileSaveFile::save()"),
              std::string::npos)
        << box->requests[0].text;
    EXPECT_TRUE(log.contains("export file failed"));
    const std::string bytes = TestSupport::readFile(file("missing.avi"));
    const auto riffs = walk(bytes, 0, bytes.size());
    ASSERT_EQ(riffs.size(), 1u);
    // Frames 0 to 6 were written before frame 7 failed: 7 x 2 entries. The file is kept, because
    // what it holds is complete up to there.
    EXPECT_EQ(riffs[0].get("idx1").size, 14u * 16);
    EXPECT_EQ(TestSupport::probeStreams(file("missing.avi"))[0].at("nb_read_frames"), "7");
}

TEST_F(AviSave, AFrameTooLargeForAChunkIsRefusedBeforeTheFileIsMade) {
    struct Case {
        const char* video;
        int width, height;
    };
    // 16384 x 16384 x 8 is 2147483648 bytes and 30000 x 30000 x 3 is 2700000000. Both would still
    // fit an unsigned 32-bit size, so the writer's limit is lower than the field's and 2^31 is
    // already past it.
    const std::vector<Case> cases = {
        {"RGBA64bit(PA64)", 16384, 16384}, // 2^31 bytes
        {"RGBA64bit(HF64)", 16384, 16384},
        {"RGB24bit", 30000, 30000},
    };
    int requested = 0;
    frames->onFrameRequest = [&requested](int) { ++requested; };
    for (const auto& c : cases) {
        setTypes(c.video, "PCM16bit");
        setScene(c.width, c.height, 3);
        auto job = makeJob("large.avi");
        const std::string text = TestSupport::exceptionText([&] { job->save(); });
        // rfind() with position 0 looks at the start alone, so this asks whether the text begins
        // that way.
        EXPECT_EQ(text.rfind("video frame too large for AVI.\n\n[Note]\n", 0), 0u) << text;
        EXPECT_NE(text.find(std::to_string(c.width) + " x " + std::to_string(c.height)), std::string::npos) << text;
        EXPECT_FALSE(std::filesystem::exists(file("large.avi"))) << c.video;
    }
    // The refusal comes from the scene's size and the format, before a frame of this size is
    // rendered.
    EXPECT_EQ(requested, 0);
}

TEST_F(AviSave, AFileThatCannotBeMadeIsNamed) {
    const std::string path = file("no such folder/out.avi");
    auto job = std::make_shared<AviFileSaveFile>(*service, path, saver<AviFileSave>());
    EXPECT_EQ(TestSupport::exceptionText([&] { job->save(); }),
              "failed to open file.\n\n[Note]\n" + path + "\n\n[Place]\nSystem::File::open()");
}

TEST_F(AviSave, AFailingWriteNamesTheCallAndLeavesNoPartialFile) {
    setScene(8, 4, 30);
    auto job = makeJob("full.avi");
    std::string text;
    {
        // A frame takes 104 bytes of video and 6408 of audio with their headers. After two frames
        // the file would have 4096 + 2 x 6512 = 17120 bytes, and the third would end at 23632,
        // past the limit. The inner block ends the limit before the results are checked.
        TestSupport::FileSizeLimit limit(20000);
        text = TestSupport::exceptionText([&] { job->save(); });
    }
    EXPECT_EQ(text, "write() failed.\n\n[Note]\nerror: 27\nFile too large\n\n[Place]\nSystem::File::write()");
    // After a failed write the headers and index cannot be completed either, so the file is
    // removed, whereas a missing frame leaves a finished one.
    EXPECT_FALSE(std::filesystem::exists(file("full.avi")));
    EXPECT_TRUE(log.contains("removed the unfinished file [" + file("full.avi") + "]"));
}

TEST_F(AviSave, AnExportStoppedByAFullDiskLeavesNoFileAndFails) {
    setScene(8, 4, 30);
    {
        TestSupport::FileSizeLimit limit(20000);
        // The same failure through the service: the exception must end as a failed job with one
        // message box, and the file must be gone here as well.
        run(makeJob("stopped.avi"));
    }
    EXPECT_EQ(service->lastResult(), Plugin::OutputService::JobResult::Failed);
    EXPECT_EQ(boxes(), 1);
    EXPECT_FALSE(std::filesystem::exists(file("stopped.avi")));
}

TEST_F(AviSave, TheSettingsLiveInTheSaversSectionAndTheDialogIsASeam) {
    service.reset(); // its savers write their groups back first
    // Set between the reset and buildSavers(): earlier, the old savers' write-back would replace
    // the values; later, the new savers would already have read theirs.
    ini->getOrCreateValue("Output.AVIファイル出力", "VideoType").text = "YUY2";
    ini->getOrCreateValue("Output.AVIファイル出力", "AudioType").text = "PCM(float)32bit";
    buildSavers();
    auto& avi = saver<AviFileSave>();
    EXPECT_EQ(avi.getSettingText(), "Video: YUY2 / Audio: PCM(float)32bit");

    // No dialog installed: as cancelled.
    avi.showSetting();
    EXPECT_EQ(avi.videoType, "YUY2");

    std::vector<std::string> offeredVideo, offeredAudio;
    // The callback captures this by reference, so one installed dialog serves first as cancelled
    // and then as confirmed.
    bool ok = false;
    Plugin::SaverDialogs dialogs;
    dialogs.aviSettings = [&](const std::string& title, const std::vector<std::string>& video,
                              const std::vector<std::string>& audio, std::string& videoType, std::string& audioType) {
        EXPECT_EQ(title, "AVIファイル出力");
        offeredVideo = video;
        offeredAudio = audio;
        EXPECT_EQ(videoType, "YUY2");
        // The choices are changed before ok is looked at, so the cancelled round shows that the
        // saver drops them. In the confirmed round the callback meets YUY2 again for the same
        // reason.
        videoType = "RGBA32bit";
        audioType = "PCM16bit";
        return ok;
    };
    Plugin::setSaverDialogs(dialogs);
    avi.showSetting();
    EXPECT_EQ(avi.getSettingText(), "Video: YUY2 / Audio: PCM(float)32bit") << "cancelled";
    ok = true;
    avi.showSetting();
    // Takes the callback out again, since it refers to local variables of this test.
    Plugin::setSaverDialogs({});
    // The 64-bit kinds are not offered, although the writer accepts them when the settings name
    // them.
    EXPECT_EQ(offeredVideo, (std::vector<std::string>{"RGB24bit", "RGBA32bit", "YUY2"}));
    EXPECT_EQ(offeredAudio, (std::vector<std::string>{"PCM16bit", "PCM(float)32bit"}));
    EXPECT_EQ(avi.getSettingText(), "Video: RGBA32bit / Audio: PCM16bit");

    // The saver that avi refers to goes with the service, so from here on the checks read the ini.
    service.reset(); // the savers write their groups back
    EXPECT_EQ(ini->getSection("Output.AVIファイル出力").findValue("VideoType").text, "RGBA32bit");
    EXPECT_EQ(ini->getSection("Output.AVIファイル出力").findValue("AudioType").text, "PCM16bit");
}

TEST_F(AviSave, TheBuiltInSaversComeFirstInTheirOrder) {
    const auto& plugins = service->plugins();
    ASSERT_EQ(plugins.size(), 3u);
    struct Expected {
        const char* name;
        const char* description;
        const char* patterns;
    };
    const std::vector<Expected> expected = {
        {"AVIファイル出力", "AVI File (*.avi)", "*.avi"},
        {"PNGファイル出力", "PNG File (*.png)", "*.png"},
        {"JPEGファイル出力", "JPEG File (*.jpg;*.jpeg)", "*.jpg;*.jpeg"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(plugins[i]->name, expected[i].name);
        ASSERT_EQ(plugins[i]->fileFilter.size(), 1u);
        EXPECT_EQ(plugins[i]->fileFilter[0].description, expected[i].description);
        EXPECT_EQ(plugins[i]->fileFilter[0].patterns, expected[i].patterns);
        EXPECT_EQ(plugins[i]->flag, 5u);
        // The order numbers follow the position in the list, starting at 0.
        EXPECT_EQ(plugins[i]->order, int(i));
    }
    EXPECT_TRUE(log.contains("register output plugin [AVIファイル出力]"));

    // The save dialog gives the path; a cancelled dialog makes no job.
    std::string offered = "-";
    service->seams.saveFileDialog = [&](std::string& path, const System::FileFilter&, Plugin::OutputPlugin* setting) {
        EXPECT_EQ(setting, plugins[0].get());
        offered = path;
        path = file("menu.avi");
        return true;
    };
    auto job = plugins[0]->createOutputFile(*service);
    ASSERT_TRUE(job);
    EXPECT_EQ(offered, "");
    EXPECT_EQ(job->path, file("menu.avi"));
    EXPECT_TRUE(job->notifyFlag);
    service->seams.saveFileDialog = nullptr;
    // With no dialog function set, the result is the same as for a cancelled one: a null job.
    EXPECT_FALSE(plugins[0]->createOutputFile(*service));
}

} // namespace
