// The image reader: still images of the common formats as one-frame videos in format 28 with
// straight alpha, read anew on every request; damaged and oversized files refused.
#include "io/image_file_reader.h"

#include "foundation/exception.h"
#include "media/image_buffer.h"
#include "media/image_service.h"
#include "tests/captured_log.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Pixel = std::array<int, 4>;

// Reads four bytes a pixel, so the image must be in a 4-byte format and x and y inside it. Going
// through row(y) avoids assuming that rows follow each other without gaps.
Pixel pixel(const Media::ImageBuffer& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* at = image.row(y) + 4 * x;
    return {at[0], at[1], at[2], at[3]};
}

// The limit is inclusive and applies to each channel alone: with tolerance 4, 252 matches 255.
bool near(const Pixel& a, const Pixel& b, int tolerance) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// Largest resident size of the process so far, in KiB.
long peakResidentKiB() {
    // Linux reports ru_maxrss in KiB. It is a high-water mark that never falls, so memory freed
    // before the call still counts; RUSAGE_SELF leaves child processes out.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class ImageReader : public ::testing::Test {
protected:
    // Taken once for all tests of the suite and given back after the last, so the image service
    // stays up between them.
    static void SetUpTestSuite() { Media::ImageService::acquire(); }
    static void TearDownTestSuite() { Media::ImageService::release(); }

    // A still of one colour (ffmpeg colour syntax, "red@0.5" for alpha) in the pixel format.
    static fs::path solid(const std::string& name, const std::string& colour, const std::string& pixelFormat) {
        // The filter chain is set to rgba so the colour's alpha survives until -pix_fmt converts
        // it. One frame is written, and -update 1 makes the name a single file rather than a
        // numbered sequence.
        return TestSupport::makeMedia(name, {"-f", "lavfi", "-i", "color=c=" + colour + ":s=6x4:d=1,format=rgba",
                                             "-frames:v", "1", "-update", "1", "-pix_fmt", pixelFormat});
    }

    Plugin::ImageFileReader reader;
    TestSupport::TempDir dir;
};

TEST_F(ImageReader, StillsOpenAsOneFrameOfStraightRgba) {
    struct Case {
        const char* name;
        fs::path path;
        Pixel topLeft; // what the first pixel holds
        int tolerance;
    };
    // An animated GIF whose first frame is red and second blue.
    const auto gif = TestSupport::makeMedia(
        "two_frames.gif", {"-f", "lavfi", "-i", "color=c=red:s=8x6:r=2:d=0.5", "-f", "lavfi", "-i",
                           "color=c=blue:s=8x6:r=2:d=0.5", "-filter_complex", "[0][1]concat=n=2:v=1", "-loop", "0"});
    // Straight alpha shows in the half-transparent red: 255, 0, 0 with alpha 0.5 x 255, about 128,
    // where premultiplied red would be near 128 too. Tolerances follow the format: 0 for BMP, 6
    // for lossy JPEG.
    const Case cases[] = {
        {"png rgba", solid("half_red.png", "red@0.5", "rgba"), {255, 0, 0, 128}, 1},
        {"png pal8", solid("palette.png", "red", "pal8"), {255, 0, 0, 255}, 4}, // the palette holds 252
        {"png 16-bit", solid("deep.png", "0x3366cc@0.25", "rgba64be"), {0x33, 0x66, 0xcc, 64}, 1},
        {"jpeg", solid("plain.jpg", "0x3366cc", "yuvj420p"), {0x33, 0x66, 0xcc, 255}, 6},
        {"bmp", solid("plain.bmp", "0x3366cc", "bgr24"), {0x33, 0x66, 0xcc, 255}, 0},
        {"gif frame 0", gif, {255, 0, 0, 255}, 8},
    };
    for (const auto& c : cases) {
        auto file = reader.openFile(c.path.string(), 3); // the track is ignored
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(file->flag, Plugin::InputFile::hasVideo) << c.name;
        EXPECT_EQ(file->frameNum, 1) << c.name;
        EXPECT_EQ(file->rate, 1u) << c.name;
        EXPECT_EQ(file->scale, 1u) << c.name;
        EXPECT_EQ(file->videoFormat, 28) << c.name;
        EXPECT_GT(file->width, 0) << c.name;
        // Every time maps to the only frame, even far past its one second.
        for (double time : {0.0, 0.5, 1.0, 1e6}) EXPECT_EQ(file->timeToFrame(time), 0) << c.name << " " << time;
        // Frame 5 does not exist, yet the still must come back.
        auto image = file->readVideo(5);
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->format, Media::DxgiFormat::R8G8B8A8Unorm) << c.name;
        EXPECT_EQ(static_cast<int>(image->width), file->width) << c.name;
        EXPECT_EQ(static_cast<int>(image->height), file->height) << c.name;
        const Pixel found = pixel(*image, 0, 0);
        EXPECT_TRUE(near(found, c.topLeft, c.tolerance))
            << c.name << ": " << found[0] << "," << found[1] << "," << found[2] << "," << found[3];
    }
}

TEST_F(ImageReader, AFileRewrittenAfterTheOpenReadsAsItIsNow) {
    const auto path = dir.path() / "changing.png";
    // Works on a copy in the test's own folder, because the file is replaced below.
    fs::copy_file(solid("red.png", "red", "rgba"), path);
    auto file = reader.openFile(path.string(), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(pixel(*file->readVideo(0), 0, 0), (Pixel{255, 0, 0, 255}));
    // Without overwrite_existing, copy_file would fail on the existing target. The same file
    // object is then read again without a new open, so pixels kept from the first read would still
    // be red.
    fs::copy_file(solid("blue.png", "blue", "rgba"), path, fs::copy_options::overwrite_existing);
    EXPECT_EQ(pixel(*file->readVideo(0), 0, 0), (Pixel{0, 0, 255, 255}));
}

TEST_F(ImageReader, DamagedAndOversizedFilesAreRefusedWithOneLine) {
    // A PNG whose header announces 100000 x 100000 pixels, everything else intact.
    std::string huge = TestSupport::readFile(solid("small.png", "green", "rgba"));
    // A PNG starts with 8 signature bytes and a 4-byte chunk length, so the chunk name stands at
    // 12, the width at 16 and the height at 20.
    ASSERT_EQ(huge.substr(12, 4), "IHDR");
    // 00 01 86 a0 is 100000, high byte first. The explicit length 4 is needed because the leading
    // zero byte would otherwise end the string at once.
    for (int side : {16, 20}) huge.replace(side, 4, std::string("\x00\x01\x86\xa0", 4));
    const std::string noise = [] {
        std::string bytes;
        // The unsigned product wraps at 32 bits and the cast keeps the low byte after the shift,
        // so the noise is the same in every run: i = 0 gives 00, i = 1 gives bb.
        for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 2654435761u) >> 13);
        return bytes;
    }();
    struct Case {
        const char* name;
        std::string bytes;
        const char* error; // the start of the one ERROR line
    };
    const Case cases[] = {
        {"zero length", "", "gdk_pixbuf_get_file_info() failed"},
        {"random bytes", noise, "gdk_pixbuf_get_file_info() failed"},
        {"huge", huge, "image size too large. in Media::ImageService::loadFromFile() [100000 x 100000]"},
    };
    const auto good = solid("good.png", "yellow", "rgba");
    // Measured after the good file is made and before the reader opens anything, so the growth
    // checked at the end belongs to the loop. The limit there is 64 MiB.
    const long before = peakResidentKiB();
    for (const auto& c : cases) {
        const auto path = dir.path() / "bad.png";
        TestSupport::writeFile(path, c.bytes);
        // A new capture for each case, so the count of ERROR lines covers this file alone.
        TestSupport::CapturedLog log;
        EXPECT_THROW(reader.openFile(path.string(), 0), System::Exception) << c.name;
        const auto errors = log.texts("ERROR");
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_TRUE(errors[0].starts_with(c.error)) << c.name << ": " << errors[0];
        // The same reader must still open a good file after each refusal.
        EXPECT_NE(reader.openFile(good.string(), 0), nullptr) << c.name;
    }
    // Refused from the header: nothing near the 40 GB of pixels was ever allocated.
    EXPECT_LT(peakResidentKiB() - before, 64 * 1024);
}

} // namespace
