#include "io/media_source_reader.h"

#include "foundation/exception.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "tests/captured_log.h"
#include "tests/io/index_frames.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using Media::MediaSourceReader;
using TestSupport::frameShown;
using TestSupport::indexPattern;

struct Movie {
    const char* name;
    std::vector<std::string> arguments;
    int format;
    bool fullRange; // JPEG-coded pictures keep their full-range values
};

std::vector<std::string> pattern(std::vector<std::string> codec) {
    std::vector<std::string> arguments = {"-f", "lavfi", "-i", indexPattern};
    arguments.insert(arguments.end(), codec.begin(), codec.end());
    return arguments;
}

const std::vector<Movie>& movies() {
    static const std::vector<Movie> all = {
        {"reader_h264.mp4", pattern({"-c:v", "libx264", "-bf", "2", "-g", "12", "-pix_fmt", "yuv420p"}), 107, false},
        // At a constant bit rate, as MPEG-2 program streams are usually made: every frame then starts
        // a packet of its own, with its own time stamp. (FFmpeg's demuxer gives some tiny frames
        // packed several to a packet the time stamp of their neighbour.)
        {"reader_mpeg2.mpg",
         pattern({"-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-c:v", "mpeg2video", "-b:v", "2M", "-minrate",
                  "2M", "-maxrate", "2M", "-bufsize", "1M", "-c:a", "mp2"}),
         107, false},
        {"reader_mjpeg.avi", pattern({"-c:v", "mjpeg", "-q:v", "2"}), 107, true},
        {"reader_png.avi", pattern({"-c:v", "png"}), 88, false},
        // A raw elementary stream: no container, no time stamps, no length.
        {"reader_h264.h264", pattern({"-c:v", "libx264", "-bf", "2", "-g", "12", "-pix_fmt", "yuv420p", "-f", "h264"}),
         107, false},
    };
    return all;
}

std::unique_ptr<MediaSourceReader> videoOf(const std::filesystem::path& file) {
    auto reader = std::make_unique<MediaSourceReader>();
    EXPECT_TRUE(reader->open(file.string())) << file;
    EXPECT_TRUE(reader->hasVideo()) << file;
    EXPECT_TRUE(reader->selectVideoStream(0)) << file;
    return reader;
}

TEST(MediaSourceReader, EachMovieIsDeliveredInTheFormatOfItsPictures) {
    for (const Movie& movie : movies()) {
        auto reader = videoOf(TestSupport::makeMedia(movie.name, movie.arguments));
        const auto& info = reader->videoInfo();
        EXPECT_EQ(info.format, movie.format) << movie.name;
        EXPECT_EQ(info.bytesPerPixel, movie.format == 107 ? 2 : 4) << movie.name;
        EXPECT_EQ(info.width, 64) << movie.name;
        EXPECT_EQ(info.height, 48) << movie.name;
        EXPECT_EQ(info.pitch, 64 * info.bytesPerPixel) << movie.name;
        EXPECT_EQ(static_cast<double>(info.rate) / info.scale, 30.0) << movie.name;
        EXPECT_GE(info.frameNum, 120) << movie.name;
        EXPECT_LE(info.frameNum, 122) << movie.name;
    }
}

TEST(MediaSourceReader, EveryFrameReadInOrderShowsItself) {
    for (const Movie& movie : movies()) {
        auto reader = videoOf(TestSupport::makeMedia(movie.name, movie.arguments));
        for (int frame = 0; frame < 120; ++frame) {
            auto image = reader->readVideo(frame);
            ASSERT_TRUE(image) << movie.name << " frame " << frame;
            ASSERT_EQ(static_cast<int>(Media::toNumber(image->format)), movie.format);
            ASSERT_EQ(image->pitch, static_cast<std::uint32_t>(reader->videoInfo().pitch));
            ASSERT_EQ(frameShown(*image, movie.fullRange), frame) << movie.name;
        }
    }
}

// Pictures let go lend their memory to the next ones (or memory made ready beside the decoding),
// which show their own frames byte for byte as a reader of their own reads them; a picture still
// held keeps its frame, also after its reader is gone.
TEST(MediaSourceReader, PicturesOnMemoryLetGoShowTheirOwnFrames) {
    for (const Movie& movie : movies()) {
        SCOPED_TRACE(movie.name);
        const auto file = TestSupport::makeMedia(movie.name, movie.arguments);
        auto reader = videoOf(file);
        auto fresh = videoOf(file);
        const auto held = reader->readVideo(3);
        ASSERT_TRUE(held);
        for (int frame = 4; frame < 12; ++frame) {
            const auto picture = reader->readVideo(frame);
            const auto expected = fresh->readVideo(frame);
            ASSERT_TRUE(picture && expected);
            EXPECT_NE(picture->data.data(), held->data.data());
            ASSERT_EQ(picture->pitch, expected->pitch);
            for (std::uint32_t y = 0; y < picture->height; ++y)
                ASSERT_EQ(std::memcmp(picture->row(y), expected->row(y), picture->pitch), 0)
                    << "frame " << frame << " row " << y;
        }
        reader.reset();
        EXPECT_EQ(frameShown(*held, movie.fullRange), 3);
    }
}

// Backward steps, forward jumps and requests outside the movie, each after the one before.
TEST(MediaSourceReader, JumpsFindTheirFrames) {
    const std::pair<int, int> steps[] = {{100, 100}, {37, 37},   {10, 10}, {100, 100}, {1000, 119},
                                         {-5, 0},    {119, 119}, {60, 60}, {61, 61},   {59, 59}};
    for (const Movie& movie : movies()) {
        auto reader = videoOf(TestSupport::makeMedia(movie.name, movie.arguments));
        for (auto [asked, shown] : steps) {
            auto image = reader->readVideo(asked);
            ASSERT_TRUE(image) << movie.name << " frame " << asked;
            EXPECT_EQ(frameShown(*image, movie.fullRange), shown) << movie.name << " frame " << asked;
        }
    }
}

std::unique_ptr<MediaSourceReader> readingAhead(const std::filesystem::path& file) {
    auto reader = std::make_unique<MediaSourceReader>();
    EXPECT_TRUE(reader->open(file.string())) << file;
    EXPECT_TRUE(reader->selectVideoStream(0)) << file;
    reader->setReadAhead(3);
    return reader;
}

void expectSamePicture(const Media::ImageBuffer& picture, const Media::ImageBuffer& expected) {
    ASSERT_EQ(picture.pitch, expected.pitch);
    ASSERT_EQ(picture.height, expected.height);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        ASSERT_EQ(std::memcmp(picture.row(y), expected.row(y), picture.pitch), 0) << "row " << y;
}

// Until the reader has decoded `count` frames; false after a long wait (the thread never read on).
bool decodedReaches(const MediaSourceReader& reader, std::int64_t count) {
    for (int wait = 0; wait < 2000 && reader.decodedCount() < count; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return reader.decodedCount() >= count;
}

// The count rises when the decoder gives a frame, before its picture joins the ones read ahead.
bool readyAheadReaches(const MediaSourceReader& reader, std::size_t count) {
    for (int wait = 0; wait < 2000 && reader.readyAheadCount() < count; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return reader.readyAheadCount() >= count;
}

// Requests that step forward alike are decoded ahead of time; every other request is served as a
// reader of its own serves it, byte for byte: steps back, jumps, other steps, the end of the file
// and past it. What was read ahead and not asked for is dropped.
TEST(MediaSourceReader, FramesReadAheadAreThoseTheRequestsWouldHaveRead) {
    struct Pattern {
        const char* name;
        std::vector<int> frames;
        bool drops; // some frames read ahead go unused
    };
    const auto run = [](int from, int to, int step) {
        std::vector<int> frames;
        for (int frame = from; step > 0 ? frame <= to : frame >= to; frame += step) frames.push_back(frame);
        return frames;
    };
    const auto join = [](std::initializer_list<std::vector<int>> parts) {
        std::vector<int> frames;
        for (const auto& part : parts) frames.insert(frames.end(), part.begin(), part.end());
        return frames;
    };
    const Pattern patterns[] = {
        {"in order", run(0, 40, 1), false},
        {"a step back", join({run(0, 20, 1), run(5, 12, 1)}), true},
        {"a jump ahead", join({run(0, 10, 1), run(70, 80, 1)}), true},
        {"backwards", join({run(0, 5, 1), run(40, 30, -1)}), true},
        {"steps of two, then of three", join({run(0, 30, 2), run(33, 60, 3)}), true},
        {"the end and past it", join({run(100, 119, 1), {120, 121, 1000, 119}}), false},
        {"a still frame between steps", {0, 1, 2, 3, 3, 4, 5, 6}, true},
    };
    const Movie& movie = movies()[0];
    const auto file = TestSupport::makeMedia(movie.name, movie.arguments);
    for (const Pattern& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        auto reader = readingAhead(file);
        for (int frame : pattern.frames) {
            SCOPED_TRACE(frame);
            const auto picture = reader->readVideo(frame);
            auto own = videoOf(file);
            const auto expected = own->readVideo(frame);
            ASSERT_TRUE(picture && expected);
            expectSamePicture(*picture, *expected);
        }
        EXPECT_EQ(reader->droppedAheadCount() > 0, pattern.drops);
    }
}

// A raw H.264 stream cannot seek by time: its frames are counted from its start, which a step back
// reads from again. Each request, in order, back, far ahead or read ahead, shows the picture the
// same stream shows in an MP4 file, and the file is reported once per reader, never per frame.
TEST(MediaSourceReader, ARawStreamShowsTheFramesTheSameStreamShowsInAMovieFile) {
    const Movie& movie = movies()[0];
    const auto mp4 = TestSupport::makeMedia(movie.name, movie.arguments);
    const auto raw =
        TestSupport::makeMedia("reader_h264_copy.h264", {"-i", mp4.string(), "-c:v", "copy", "-f", "h264"});
    TestSupport::CapturedLog log;
    auto reader = videoOf(raw);
    auto ahead = readingAhead(raw);
    auto timed = videoOf(mp4);
    EXPECT_EQ(reader->videoInfo().frameNum, timed->videoInfo().frameNum);
    std::vector<int> frames;
    for (int frame = 0; frame < 120; ++frame) frames.push_back(frame);
    frames.insert(frames.end(), {100, 37, 10, 11, 12, 13, 100, 1000, -5, 119, 60, 61, 59, 0, 2, 1});
    for (int frame : frames) {
        SCOPED_TRACE(frame);
        const auto expected = timed->readVideo(frame);
        ASSERT_TRUE(expected);
        for (MediaSourceReader* source : {reader.get(), ahead.get()}) {
            const auto picture = source->readVideo(frame);
            ASSERT_TRUE(picture);
            expectSamePicture(*picture, *expected);
        }
    }
    EXPECT_EQ(log.texts("ERROR"), std::vector<std::string>{});
    EXPECT_EQ(log.texts("WARN").size(), 2u);
}

// The decoding runs ahead of steady requests by the pictures asked for, and no further; past the
// end of the file there is nothing to read ahead.
TEST(MediaSourceReader, SteadyRequestsAreDecodedAheadByThePicturesAskedFor) {
    const Movie& movie = movies()[0];
    const auto file = TestSupport::makeMedia(movie.name, movie.arguments);
    auto reader = readingAhead(file);
    auto own = videoOf(file);
    for (int frame = 0; frame <= 10; ++frame) ASSERT_TRUE(reader->readVideo(frame) && own->readVideo(frame));
    // The first two requests show the step; every one after it asks for the next three.
    ASSERT_TRUE(decodedReaches(*reader, own->decodedCount() + 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(reader->decodedCount(), own->decodedCount() + 3);
    for (int frame = 11; frame <= 14; ++frame) {
        const auto picture = reader->readVideo(frame);
        ASSERT_TRUE(picture);
        EXPECT_EQ(frameShown(*picture), frame);
    }
    const auto last = reader->videoInfo().frameNum - 1;
    reader = readingAhead(file);
    for (int frame = last - 3; frame <= last; ++frame) ASSERT_TRUE(reader->readVideo(frame));
    const auto decoded = reader->decodedCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(reader->decodedCount(), decoded);
    EXPECT_EQ(reader->droppedAheadCount(), 0);
}

// Spare picture memory is made ready for requests off any steps only: while the requests step on,
// the pictures come back in turn, also for a request the thread had no time to read ahead (the
// third of a render's requests, the first the steps are known by, always is one).
TEST(MediaSourceReader, RequestsSteppingOnHaveNoSparePicturesMade) {
    const Movie& movie = movies()[0];
    const auto file = TestSupport::makeMedia(movie.name, movie.arguments);
    auto reader = readingAhead(file);
    ASSERT_TRUE(reader->readVideo(0));
    ASSERT_TRUE(reader->readVideo(1));
    const auto started = reader->sparePreparersStarted();
    EXPECT_GT(started, 0u) << "the first requests show no steps yet";
    for (int frame = 2; frame <= 12; ++frame) {
        const auto picture = reader->readVideo(frame);
        ASSERT_TRUE(picture);
        EXPECT_EQ(frameShown(*picture), frame);
    }
    EXPECT_EQ(reader->sparePreparersStarted(), started);
    // A jump is off the steps: it has spares made again once the kept memory runs short.
    std::vector<std::shared_ptr<Media::ImageBuffer>> held;
    for (int frame : {30, 5, 40}) held.push_back(reader->readVideo(frame));
    EXPECT_GT(reader->sparePreparersStarted(), started);
}

// Pictures read ahead of a file that was replaced since are not served: the request is read again.
TEST(MediaSourceReader, AFileChangedBetweenReadsDropsWhatWasReadAhead) {
    const Movie& movie = movies()[0];
    const auto original = TestSupport::makeMedia(movie.name, movie.arguments);
    const auto file = TestSupport::mediaFolder() / "reader_replaced.mp4";
    std::filesystem::copy_file(original, file, std::filesystem::copy_options::overwrite_existing);
    auto reader = readingAhead(file);
    auto own = videoOf(file);
    auto plain = videoOf(file);
    for (int frame = 0; frame <= 3; ++frame) ASSERT_TRUE(reader->readVideo(frame) && plain->readVideo(frame));
    ASSERT_TRUE(readyAheadReaches(*reader, 3));
    // Another movie in its place, as a program saving over it writes it.
    const auto other = TestSupport::makeMedia("reader_other.mp4", {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=30:d=2",
                                                                   "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const auto replacement = TestSupport::mediaFolder() / "reader_replaced.mp4.new";
    std::filesystem::copy_file(other, replacement, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(replacement, file);
    const auto picture = reader->readVideo(4);
    const auto expected = own->readVideo(4);
    ASSERT_TRUE(picture && expected);
    EXPECT_EQ(reader->droppedAheadCount(), 3);
    expectSamePicture(*picture, *expected);
}

// A copy of an MP4 or MOV file whose first track's matrix turns the picture clockwise by the
// degrees, written as a phone writes it (the matrix of the track header).
std::filesystem::path turnedCopy(const std::filesystem::path& file, int degrees, int width, int height) {
    std::string bytes = TestSupport::readFile(file);
    const std::size_t tkhd = bytes.find("tkhd");
    EXPECT_NE(tkhd, std::string::npos) << file;
    const std::int32_t one = 1 << 16;
    std::int32_t matrix[9] = {one, 0, 0, 0, one, 0, 0, 0, 1 << 30};
    if (degrees == 90) matrix[0] = 0, matrix[1] = one, matrix[3] = -one, matrix[4] = 0, matrix[6] = height * one;
    if (degrees == 180) matrix[0] = -one, matrix[4] = -one, matrix[6] = width * one, matrix[7] = height * one;
    if (degrees == 270) matrix[0] = 0, matrix[1] = -one, matrix[3] = one, matrix[4] = 0, matrix[7] = width * one;
    // Version 0: the matrix follows 40 bytes of times, ids, layer and volume.
    for (int i = 0; i < 9; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[tkhd + 4 + 40 + std::size_t(i) * 4 + std::size_t(b)] =
                static_cast<char>(static_cast<std::uint32_t>(matrix[i]) >> (24 - 8 * b));
    const auto turned =
        TestSupport::mediaFolder() / ("turned" + std::to_string(degrees) + "-" + file.filename().string());
    TestSupport::writeFile(turned, bytes);
    return turned;
}

// Phone videos carry their turn in the display matrix: frames come turned, their sides swapped for
// a quarter turn, as ffmpeg's own turned decode shows them.
TEST(MediaSourceReader, FramesAreTurnedAsTheDisplayMatrixSays) {
    struct Kind {
        const char* name;
        std::vector<std::string> codec;
        const char* pixels; // ffmpeg's raw layout that compares with ours
        int bytes;
        int compared; // the bytes of a pixel compared: YUY2's luma, BGRX's colours
    };
    const std::vector<Kind> kinds = {
        {"turn_h264.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-frames:v", "3"}, "yuyv422", 2, 1},
        {"turn_png.mov", {"-c:v", "png", "-frames:v", "3"}, "bgr0", 4, 3},
    };
    for (const Kind& kind : kinds) {
        const auto plain = TestSupport::makeMedia(kind.name, pattern(kind.codec));
        for (int degrees : {0, 90, 180, 270}) {
            SCOPED_TRACE(std::string(kind.name) + " turned " + std::to_string(degrees));
            const auto turned = turnedCopy(plain, degrees, 64, 48);
            auto reader = videoOf(turned);
            const auto& info = reader->videoInfo();
            const bool sideways = degrees % 180 != 0;
            EXPECT_EQ(info.width, sideways ? 48 : 64);
            EXPECT_EQ(info.height, sideways ? 64 : 48);
            EXPECT_EQ(info.pitch, info.width * kind.bytes);
            const auto reference = TestSupport::readFile(TestSupport::makeMedia(
                "turned" + std::to_string(degrees) + "-" + kind.name + "." + kind.pixels,
                {"-i", turned.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", kind.pixels}));
            ASSERT_EQ(reference.size(), std::size_t(info.width) * std::size_t(info.height) * kind.bytes);
            auto image = reader->readVideo(0);
            ASSERT_TRUE(image);
            ASSERT_EQ(image->width, std::uint32_t(info.width));
            ASSERT_EQ(image->height, std::uint32_t(info.height));
            int differing = 0;
            for (int y = 0; y < info.height; ++y)
                for (int x = 0; x < info.width; ++x)
                    for (int c = 0; c < kind.compared; ++c) {
                        const auto at = (std::size_t(y) * std::size_t(info.width) + std::size_t(x)) * kind.bytes + c;
                        const auto ours =
                            image->data.data()[std::size_t(y) * image->pitch + std::size_t(x) * kind.bytes + c];
                        differing += ours != static_cast<std::uint8_t>(reference[at]);
                    }
            EXPECT_EQ(differing, 0);
        }
    }
}

// A read of the frame just shown decodes nothing; sequential reads decode one frame each.
TEST(MediaSourceReader, SequentialReadsDecodeOneFrameEach) {
    const Movie& movie = movies()[0];
    auto reader = videoOf(TestSupport::makeMedia(movie.name, movie.arguments));
    ASSERT_TRUE(reader->readVideo(0));
    auto before = reader->decodedCount();
    for (int frame = 1; frame < 60; ++frame) ASSERT_TRUE(reader->readVideo(frame));
    EXPECT_EQ(reader->decodedCount() - before, 59);
    before = reader->decodedCount();
    ASSERT_TRUE(reader->readVideo(59));
    EXPECT_EQ(reader->decodedCount(), before);
}

// A jump far ahead seeks to the key frame before the target instead of decoding all the way.
TEST(MediaSourceReader, AFarForwardJumpDecodesFromTheKeyFrameBeforeIt) {
    auto file = TestSupport::makeMedia("reader_long.mp4", {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=30:d=120", "-c:v",
                                                           "libx264", "-g", "30", "-pix_fmt", "yuv420p"});
    auto reader = videoOf(file);
    ASSERT_TRUE(reader->readVideo(0));
    auto before = reader->decodedCount();
    ASSERT_TRUE(reader->readVideo(3000)); // 100 s ahead
    EXPECT_LT(reader->decodedCount() - before, 40);
    // Half a second ahead is decoded on, as are steps within one key-frame interval.
    before = reader->decodedCount();
    ASSERT_TRUE(reader->readVideo(3015));
    EXPECT_EQ(reader->decodedCount() - before, 15);
}

TEST(MediaSourceReader, AStreamIndexBeyondTheListThrows) {
    const Movie& movie = movies()[0];
    MediaSourceReader reader;
    ASSERT_TRUE(reader.open(TestSupport::makeMedia(movie.name, movie.arguments).string()));
    EXPECT_EQ(reader.videoStreams().size(), 1u);
    EXPECT_THROW(reader.selectVideoStream(1), System::Exception);
    EXPECT_THROW(reader.selectAudioStream(0), System::Exception);
    try {
        reader.selectVideoStream(5);
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("invalid stream index"), std::string::npos);
    }
}

// A cover picture is a one-frame video stream in the file; it is no video.
TEST(MediaSourceReader, ACoverPictureIsNoVideo) {
    auto cover =
        TestSupport::makeMedia("reader_cover.png", {"-f", "lavfi", "-i", "color=red:s=32x32", "-frames:v", "1"});
    auto file = TestSupport::makeMedia(
        "reader_cover.mp3", {"-f", "lavfi", "-i", "sine=duration=1", "-i", cover.string(), "-map", "0", "-map", "1",
                             "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic"});
    MediaSourceReader reader;
    ASSERT_TRUE(reader.open(file.string()));
    EXPECT_FALSE(reader.hasVideo());
    EXPECT_TRUE(reader.hasAudio());
}

// --- Sound ---

constexpr int rampRate = 44100;
// Sample n of the ramp: left (n mod 65536 - 32768) / 32768, right the same of 3n.
float rampSample(std::int64_t n, int channel) {
    std::int64_t step = channel == 0 ? n : 3 * n;
    return static_cast<float>(step % 65536 - 32768) / 32768.0f;
}
std::vector<std::string> ramp(double seconds, const std::string& container) {
    std::vector<std::string> arguments = {"-f",
                                          "lavfi",
                                          "-i",
                                          "aevalsrc='(mod(n,65536)-32768)/32768|(mod(3*n,65536)-32768)/32768':s=" +
                                              std::to_string(rampRate) + ":d=" + std::to_string(seconds),
                                          "-c:a",
                                          "pcm_s16le"};
    if (container == "avi") arguments.insert(arguments.end(), {"-f", "avi"});
    return arguments;
}

std::unique_ptr<MediaSourceReader> audioOf(const std::filesystem::path& file) {
    auto reader = std::make_unique<MediaSourceReader>();
    EXPECT_TRUE(reader->open(file.string())) << file;
    EXPECT_TRUE(reader->hasAudio()) << file;
    EXPECT_TRUE(reader->selectAudioStream(0)) << file;
    return reader;
}

// The left and right samples of a block, one after the other.
std::vector<float> interleaved(const Media::AudioBuffer& block) {
    std::vector<float> samples;
    for (int i = 0; i < block.getSampleCount(); ++i)
        for (int channel = 0; channel < 2; ++channel) samples.push_back(block.getChannelBuffer(channel)[i]);
    return samples;
}

TEST(MediaSourceReader, SoundIsDeliveredAsFloatInOneSecondBlocks) {
    for (const char* name : {"reader_ramp.wav", "reader_ramp.avi"}) {
        std::string container = std::string(name).substr(std::string(name).rfind('.') + 1);
        auto reader = audioOf(TestSupport::makeMedia(name, ramp(3, container)));
        const auto& info = reader->audioInfo();
        EXPECT_EQ(info.format, 3) << name;
        EXPECT_EQ(info.bits, 32) << name;
        EXPECT_EQ(info.channels, 2) << name;
        EXPECT_EQ(info.sampleRate, rampRate) << name;
        EXPECT_EQ(info.blockAlign, 8) << name;
        // WAV knows its length exactly; AVI as its header says.
        EXPECT_NEAR(static_cast<double>(info.sampleNum), 3 * rampRate, container == "wav" ? 0 : rampRate / 20) << name;
        auto block = reader->readAudio(1);
        ASSERT_TRUE(block) << name;
        ASSERT_EQ(block->getSampleCount(), rampRate) << name;
        for (int i = 0; i < rampRate; ++i) {
            ASSERT_EQ(block->getChannelBuffer(0)[i], rampSample(rampRate + i, 0)) << name << " sample " << i;
            ASSERT_EQ(block->getChannelBuffer(1)[i], rampSample(rampRate + i, 1)) << name << " sample " << i;
        }
    }
}

// Backward reads, and a block asked for twice, give what the forward reads gave.
TEST(MediaSourceReader, BlocksReadBackwardsEqualTheForwardReads) {
    for (const char* name : {"reader_ramp.wav", "reader_ramp.avi"}) {
        std::string container = std::string(name).substr(std::string(name).rfind('.') + 1);
        auto reader = audioOf(TestSupport::makeMedia(name, ramp(3, container)));
        std::vector<std::vector<float>> forward;
        for (int block = 0; block < 3; ++block) forward.push_back(interleaved(*reader->readAudio(block)));
        for (int block : {2, 1, 0}) EXPECT_EQ(interleaved(*reader->readAudio(block)), forward[block]) << name << block;
        for (int block : {1, 1, 2, 2})
            EXPECT_EQ(interleaved(*reader->readAudio(block)), forward[block]) << name << block;
    }
}

TEST(MediaSourceReader, APartOfABlockPastTheEndIsSilent) {
    auto reader = audioOf(TestSupport::makeMedia("reader_quarter.wav", ramp(0.25, "wav")));
    auto block = reader->readAudio(0);
    ASSERT_EQ(block->getSampleCount(), rampRate);
    int quarter = rampRate / 4;
    EXPECT_EQ(block->getChannelBuffer(0)[quarter - 1], rampSample(quarter - 1, 0));
    for (int i = quarter; i < rampRate; ++i) {
        ASSERT_EQ(block->getChannelBuffer(0)[i], 0.0f) << i;
        ASSERT_EQ(block->getChannelBuffer(1)[i], 0.0f) << i;
    }
    auto after = reader->readAudio(3);
    for (int i = 0; i < rampRate; ++i) ASSERT_EQ(after->getChannelBuffer(0)[i], 0.0f) << i;
}

// The priming samples the encoder put in front are dropped, and not counted.
TEST(MediaSourceReader, AnMp3StartsAfterItsPrimingSamples) {
    auto mp3 = TestSupport::makeMedia("reader_tone.mp3",
                                      {"-f", "lavfi", "-i", "sine=frequency=440:duration=2.5", "-c:a", "libmp3lame"});
    auto reader = audioOf(mp3);
    EXPECT_NEAR(static_cast<double>(reader->audioInfo().sampleNum), 2.5 * 44100, 1152);
    // ffmpeg's own decoding drops them too.
    auto decoded =
        audioOf(TestSupport::makeMedia("reader_tone-decoded.wav", {"-i", mp3.string(), "-c:a", "pcm_f32le"}));
    for (int block : {0, 1, 0}) {
        auto ours = reader->readAudio(block);
        auto theirs = decoded->readAudio(block);
        ASSERT_EQ(ours->getSampleCount(), 44100);
        for (int i = 0; i < 44100; i += 7)
            ASSERT_NEAR(ours->getChannelBuffer(0)[i], theirs->getChannelBuffer(0)[i], 1e-4) << i;
    }
}

// AAC and Opus put priming samples (the codec's delay) in front of the sound and pad its end; a
// decoder restarted right at a seek target misses the overlap of the piece before. Every block,
// read in order and after seeks, holds what ffmpeg's own decode holds at that place, and the
// length is the tone's: 3 s at 48 kHz.
TEST(MediaSourceReader, CompressedSoundEqualsFfmpegsDecodeInOrderAndAfterSeeks) {
    struct Case {
        const char* name;
        const char* codec;
        // How far a restarted decoder may be from the one that ran from the start: AAC's noise
        // substitution draws from a generator that a restart does not put back (below -60 dB);
        // Opus predicts from the pieces before, which the pre-roll only brings close.
        float afterSeek;
    };
    const std::vector<Case> cases = {
        {"tone_aac.mp4", "aac", 1e-3f},
        {"tone_aac.m4a", "aac", 1e-3f},
        {"tone_opus.webm", "libopus", 2e-3f},
        {"tone_opus.mkv", "libopus", 2e-3f},
    };
    constexpr int rate = 48000;
    constexpr int length = 3 * rate;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = TestSupport::makeMedia(
            c.name, {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=3", "-ac", "2", "-c:a", c.codec});
        const std::string raw = TestSupport::readFile(
            TestSupport::makeMedia(std::string(c.name) + ".f32", {"-i", file.string(), "-f", "f32le"}));
        std::vector<float> theirs(raw.size() / sizeof(float));
        std::memcpy(theirs.data(), raw.data(), theirs.size() * sizeof(float));
        ASSERT_GE(theirs.size(), std::size_t(length) * 2);
        auto reader = audioOf(file);
        EXPECT_EQ(reader->audioInfo().sampleNum, length);
        // The largest difference in the block, and where it lies; past the length, silence.
        const auto compare = [&](int block, float tolerance, const char* how) {
            auto ours = reader->readAudio(block);
            ASSERT_TRUE(ours);
            ASSERT_EQ(ours->getSampleCount(), rate);
            for (int i = 0; i < rate; ++i)
                for (int channel = 0; channel < 2; ++channel) {
                    const std::int64_t position = std::int64_t(block) * rate + i;
                    const float expected = position < length ? theirs[std::size_t(position) * 2 + channel] : 0.0f;
                    const float got = ours->getChannelBuffer(channel)[i];
                    ASSERT_NEAR(got, expected, tolerance) << how << " block " << block << " sample " << i;
                }
        };
        for (int block = 0; block < 4; ++block) compare(block, 1e-6f, "in order");
        // Back at the start the decoder starts as it did at first.
        for (int block : {2, 0, 1, 2, 1, 0, 3}) compare(block, block == 0 ? 1e-6f : c.afterSeek, "after a seek");
    }
}

TEST(MediaSourceReader, SurroundSoundIsMixedDownToStereo) {
    auto file = TestSupport::makeMedia(
        "reader_surround.wav",
        {"-f", "lavfi", "-i", "aevalsrc='0.1|0.1|0.2|0|0.1|0.1':c=5.1:s=48000:d=2", "-c:a", "pcm_s16le"});
    auto reader = audioOf(file);
    EXPECT_EQ(reader->audioInfo().channels, 2);
    EXPECT_EQ(reader->audioInfo().blockAlign, 8);
    std::shared_ptr<Media::AudioBlockBuffer> block;
    ASSERT_NO_THROW(block = reader->readAudio(1));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->getChannelCount(), 2);
    EXPECT_GT(block->getChannelBuffer(0)[100], 0.1f);
    EXPECT_GT(block->getChannelBuffer(1)[100], 0.1f);
}

TEST(MediaSourceReader, MonoSoundStaysMono) {
    auto reader = audioOf(TestSupport::makeMedia(
        "reader_mono.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "pcm_s16le"}));
    EXPECT_EQ(reader->audioInfo().channels, 1);
    EXPECT_EQ(reader->audioInfo().blockAlign, 4);
    EXPECT_EQ(reader->readAudio(0)->getChannelCount(), 1);
}

// --- Damaged and foreign files ---

TEST(MediaSourceReader, FilesThatAreNoMediaDoNotOpen) {
    TestSupport::TempDir folder;
    TestSupport::writeFile(folder.path() / "empty.mp4", "");
    std::string noise(8192, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    TestSupport::writeFile(folder.path() / "noise.mp4", noise);
    for (const char* name : {"empty.mp4", "noise.mp4", "missing.mp4"}) {
        MediaSourceReader reader;
        EXPECT_FALSE(reader.open((folder.path() / name).string())) << name;
    }
    // The next file opens as if nothing happened.
    const Movie& movie = movies()[0];
    auto reader = videoOf(TestSupport::makeMedia(movie.name, movie.arguments));
    EXPECT_EQ(frameShown(*reader->readVideo(5)), 5);
}

// A changed copy of a file, in a folder of the test's own.
class ChangedCopy {
public:
    ChangedCopy(const std::filesystem::path& from, const std::function<void(std::string&)>& change)
        : path_(folder_.path() / from.filename()) {
        std::string bytes = TestSupport::readFile(from);
        change(bytes);
        TestSupport::writeFile(path_, bytes);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    TestSupport::TempDir folder_;
    std::filesystem::path path_;
};

// A movie cut short opens; frames past the cut show the last frame that could be decoded, and
// reading them raises nothing.
TEST(MediaSourceReader, FramesPastTheCutOfATruncatedMovieShowTheLastDecodableOne) {
    auto whole = TestSupport::makeMedia(
        "reader_faststart.mp4",
        pattern({"-c:v", "libx264", "-bf", "2", "-g", "12", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}));
    ChangedCopy cut(whole, [](std::string& bytes) { bytes.resize(bytes.size() * 6 / 10); });
    auto reader = videoOf(cut.path());
    TestSupport::CapturedLog log;
    int last = -1;
    for (int frame = 0; frame < 120; ++frame) {
        std::shared_ptr<Media::ImageBuffer> image;
        ASSERT_NO_THROW(image = reader->readVideo(frame)) << frame;
        ASSERT_TRUE(image) << frame;
        int shown = frameShown(*image);
        if (shown == frame) {
            ASSERT_EQ(last, frame - 1) << "frames decode again after the cut";
            last = frame;
        } else {
            EXPECT_EQ(shown, last) << frame;
        }
    }
    EXPECT_GT(last, 20);
    EXPECT_LT(last, 119);
    // Asked for directly, after the cut.
    EXPECT_EQ(frameShown(*reader->readVideo(110)), last);
    EXPECT_EQ(frameShown(*reader->readVideo(3)), 3);
    EXPECT_EQ(frameShown(*reader->readVideo(115)), last);
    EXPECT_TRUE(log.texts("ERROR").empty());
}

// Four kilobytes of zeros in the middle of an MPEG program stream: the frames after the damage
// decode again.
TEST(MediaSourceReader, FramesAfterDamageDecodeAgain) {
    const Movie& movie = movies()[1];
    auto whole = TestSupport::makeMedia(movie.name, movie.arguments);
    ChangedCopy damaged(whole, [](std::string& bytes) {
        std::fill(bytes.begin() + bytes.size() / 2, bytes.begin() + bytes.size() / 2 + 4096, '\0');
    });
    auto reader = videoOf(damaged.path());
    TestSupport::CapturedLog log;
    for (int frame = 0; frame < 120; ++frame) ASSERT_NO_THROW(reader->readVideo(frame)) << frame;
    for (int frame : {110, 119, 5, 100}) EXPECT_EQ(frameShown(*reader->readVideo(frame)), frame) << frame;
    EXPECT_LE(log.find("WARN", "Media::MediaSourceReader").size(), 1u);
}

// A frame the decoder rejects is skipped, once reported, and the frames after it decode.
TEST(MediaSourceReader, AFrameTheDecoderRejectsIsSkipped) {
    const Movie& movie = movies()[3]; // PNG pictures, each decoded on its own
    ChangedCopy broken(TestSupport::makeMedia(movie.name, movie.arguments), [](std::string& bytes) {
        // The compressed data of the 51st picture (frame 50); its chunks stay whole.
        std::size_t at = bytes.find("movi");
        for (int chunk = 0; chunk <= 50; ++chunk) at = bytes.find("00dc", at + 4);
        at = bytes.find("IDAT", at) + 4;
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at) + 40,
                  '\xFF');
    });
    auto reader = videoOf(broken.path());
    TestSupport::CapturedLog log;
    for (int frame = 0; frame < 120; ++frame) {
        std::shared_ptr<Media::ImageBuffer> image;
        ASSERT_NO_THROW(image = reader->readVideo(frame)) << frame;
        ASSERT_TRUE(image) << frame;
        // The frame after the gap stands in for the missing one.
        EXPECT_EQ(frameShown(*image), frame == 50 ? 51 : frame);
    }
    auto warnings = log.find("WARN", "Media::MediaSourceReader");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].text.find(broken.path().string()), std::string::npos) << warnings[0].text;
    EXPECT_EQ(frameShown(*reader->readVideo(50)), 51); // after a seek too
    EXPECT_EQ(log.find("WARN", "Media::MediaSourceReader").size(), 1u);
}

// A side the header claims of 0 or beyond 16384 is no video; a size the codec corrects is taken.
TEST(MediaSourceReader, AnImpossibleFrameSizeIsNoVideo) {
    auto patchWidth = [](std::int32_t width) {
        return [width](std::string& bytes) {
            auto put = [&](std::size_t at, std::int32_t value) {
                for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
            };
            put(bytes.find("avih") + 8 + 32, width);
            put(bytes.find("strf") + 12, width);
        };
    };
    auto raw = TestSupport::makeMedia("reader_raw.avi", {"-f", "lavfi", "-i", "color=gray:s=64x48:r=30:d=1", "-c:v",
                                                         "rawvideo", "-pix_fmt", "bgr24"});
    for (std::int32_t width : {0, 16385, 20000}) {
        ChangedCopy wide(raw, patchWidth(width));
        MediaSourceReader reader;
        ASSERT_TRUE(reader.open(wide.path().string())) << width;
        ASSERT_TRUE(reader.hasVideo()) << width;
        EXPECT_FALSE(reader.selectVideoStream(0)) << width;
        EXPECT_FALSE(reader.readVideo(0)) << width;
    }

    const Movie& movie = movies()[2];
    ChangedCopy wideMjpeg(TestSupport::makeMedia(movie.name, movie.arguments), patchWidth(20000));
    auto reader = videoOf(wideMjpeg.path());
    EXPECT_EQ(reader->videoInfo().width, 64);
    EXPECT_EQ(frameShown(*reader->readVideo(7), true), 7);
}

} // namespace
