// The PNG and JPEG savers: the cursor frame through the image service's writer, read back by
// ffmpeg; their settings, their setting seams, and a job without a frame.
#include "io/saver_dialogs.h"
#include "media/image_service.h"
#include "tests/io/media_probe.h"
#include "tests/io/saver_fakes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Media::DxgiFormat;
using Plugin::JpgFileSave;
using Plugin::JpgFileSaveFile;
using Plugin::PngFileSave;
using Plugin::PngFileSaveFile;
using TestSupport::pixelByte;

class ImageSave : public TestSupport::SaverFixture {
protected:
    // The base fixture comes up first and the image service after it. TearDown lets go in the
    // reverse order, so the one acquire is matched by one release.
    void SetUp() override {
        SaverFixture::SetUp();
        Media::ImageService::acquire();
    }
    void TearDown() override {
        Media::ImageService::release();
        SaverFixture::TearDown();
    }
    std::shared_ptr<PngFileSaveFile> pngJob(const std::string& name) {
        return std::make_shared<PngFileSaveFile>(*service, file(name), saver<PngFileSave>());
    }
    std::shared_ptr<JpgFileSaveFile> jpgJob(const std::string& name) {
        return std::make_shared<JpgFileSaveFile>(*service, file(name), saver<JpgFileSave>());
    }
    // Every pixel of every frame is these four bytes.
    void paintAll(std::array<std::uint8_t, 4> pixel) {
        // The painter runs after this call has returned, so it holds the pixel by value. Rows are
        // reached through image.row(y), which leaves the row stride to the buffer.
        frames->painter = [pixel](int, Media::ImageBuffer& image) {
            for (std::uint32_t y = 0; y < image.height; ++y)
                for (std::uint32_t x = 0; x < image.width; ++x) std::memcpy(image.row(y) + 4 * x, pixel.data(), 4);
        };
    }
};

// The cast keeps bytes above 127 from turning negative where char is signed: 0x80 becomes 128. On
// a text that is too short at() throws, which fails the test instead of reading past the end.
std::vector<int> bytesOf(const std::string& text, std::size_t from, std::size_t count) {
    std::vector<int> values;
    for (std::size_t i = 0; i < count; ++i) values.push_back(std::uint8_t(text.at(from + i)));
    return values;
}

// The painted red of 128 under alpha 128 comes back in two ways. With transparency the colour is
// divided by its alpha, so 128 / 128 gives 255 beside an alpha of 128. Without it the
// premultiplied 128 is stored as it is and the alpha is dropped.
TEST_F(ImageSave, APngCarriesTheFramesAlphaOnlyWithTransparency) {
    // (0.5, 0, 0, 0.5) premultiplied, as B, G, R, A.
    paintAll({0, 0, 128, 128});
    struct Case {
        int transparent;
        DxgiFormat asked;
        const char* pixelFormat;
        std::vector<int> pixel;
    };
    // The 7 checks that a setting other than 1 still counts as transparent.
    const std::vector<Case> cases = {
        {1, DxgiFormat::B8G8R8A8Unorm, "rgba", {255, 0, 0, 128}},
        {7, DxgiFormat::B8G8R8A8Unorm, "rgba", {255, 0, 0, 128}},
        {0, DxgiFormat::B8G8R8X8Unorm, "rgb24", {128, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transparent);
        saver<PngFileSave>().transparent = c.transparent;
        // Emptied for each case, so that back() below can only be a request of this save.
        frames->asked.clear();
        const std::string name = "frame" + std::to_string(c.transparent) + ".png";
        EXPECT_TRUE(pngJob(name)->save());
        ASSERT_FALSE(frames->asked.empty());
        EXPECT_EQ(frames->asked.back().format, c.asked);
        EXPECT_FALSE(frames->asked.back().straightAlpha) << "still images keep the clamped colours";
        const auto streams = TestSupport::probeStreams(file(name));
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].at("codec_name"), "png");
        EXPECT_EQ(streams[0].at("pix_fmt"), c.pixelFormat);
        EXPECT_EQ(streams[0].at("width"), "4");
        const std::string decoded = TestSupport::decodeVideo(file(name), c.pixelFormat);
        // The frame is 4 pixels wide and 8 in all, so pixels 0 and 7, compared below, are its
        // first and last.
        ASSERT_EQ(decoded.size(), 8 * c.pixel.size());
        EXPECT_EQ(bytesOf(decoded, 0, c.pixel.size()), c.pixel);
        EXPECT_EQ(bytesOf(decoded, 7 * c.pixel.size(), c.pixel.size()), c.pixel);
    }
}

TEST_F(ImageSave, JpegQualityOneAndAHundredBothDecodeAndTheBetterIsLarger) {
    frames->scene.width = 64;
    frames->scene.height = 48;
    // A flat picture would give the two qualities little to differ in, so each channel varies. At
    // 64 x 48 blue ends at 63 * 4 = 252 and green at 47 * 5 = 235; only the product in red needs
    // the modulo.
    frames->painter = [](int, Media::ImageBuffer& image) {
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x) {
                std::uint8_t* p = image.row(y) + 4 * x;
                p[0] = std::uint8_t(x * 4);
                p[1] = std::uint8_t(y * 5);
                p[2] = std::uint8_t((x * y) % 256);
                p[3] = 255;
            }
    };
    std::vector<std::uintmax_t> sizes;
    for (const int quality : {1, 100}) {
        saver<JpgFileSave>().quality = quality;
        const std::string name = "q" + std::to_string(quality) + ".jpg";
        EXPECT_TRUE(jpgJob(name)->save());
        EXPECT_EQ(frames->asked.back().format, DxgiFormat::B8G8R8X8Unorm);
        const auto streams = TestSupport::probeStreams(file(name));
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].at("codec_name"), "mjpeg");
        // JPEG is lossy, so the decoded size is checked, 64 * 48 * 3 = 9216 bytes, and not the
        // colours.
        EXPECT_EQ(TestSupport::decodeVideo(file(name), "rgb24").size(), 64u * 48 * 3);
        sizes.push_back(std::filesystem::file_size(file(name)));
    }
    EXPECT_LT(sizes[0], sizes[1]);
}

TEST_F(ImageSave, TheCursorFrameIsWrittenClampedIntoTheScene) {
    struct Case {
        int cursor, rangeStart, rangeEnd;
        int written;
    };
    // A cursor of 50 is cut to frame 29 and one of -4 is raised to frame 0.
    const std::vector<Case> cases = {
        {10, -1, -1, 10},
        {10, 3, 5, 10}, // a frame range does not matter
        {50, -1, -1, 29},
        {-4, -1, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursor);
        frames->scene.cursorFrame = c.cursor;
        frames->scene.frameRangeStart = c.rangeStart;
        frames->scene.frameRangeEnd = c.rangeEnd;
        saver<PngFileSave>().transparent = 0;
        EXPECT_TRUE(pngJob("cursor.png")->save());
        const std::string png = TestSupport::decodeVideo(file("cursor.png"), "rgb24");
        // The channels are asked for as 2, 1, 0 because the buffer holds B, G, R while the decoded
        // rgb24 holds R, G, B.
        EXPECT_EQ(bytesOf(png, 0, 3),
                  (std::vector<int>{pixelByte(c.written, 2), pixelByte(c.written, 1), pixelByte(c.written, 0)}));
        EXPECT_TRUE(jpgJob("cursor.jpg")->save());
        // For the JPEG the requested frame number is compared, since its lossy colours need not
        // match exactly.
        EXPECT_EQ(frames->asked.back().frame, c.written);
    }
}

TEST_F(ImageSave, WithoutAFrameNothingIsWrittenAndTheJobFails) {
    frames->scene.cursorFrame = 6;
    frames->missingFrames = {6};
    for (const bool png : {true, false}) {
        const std::string name = png ? "none.png" : "none.jpg";
        std::shared_ptr<Plugin::OutputFile> job;
        if (png)
            job = pngJob(name);
        else
            job = jpgJob(name);
        // The job runs through the service rather than by a direct save(), so that lastResult()
        // has a result to tell.
        ASSERT_TRUE(service->startJob(job));
        finishJob();
        EXPECT_EQ(service->lastResult(), Plugin::OutputService::JobResult::Failed) << name;
        EXPECT_FALSE(std::filesystem::exists(file(name)));
    }
    EXPECT_EQ(boxes(), 0);
    EXPECT_EQ(log.texts("INFO").back(), "export file failed");
}

TEST_F(ImageSave, ImageJobsEndWithoutANoticeOrProgress) {
    ASSERT_TRUE(service->startJob(jpgJob("done.jpg")));
    finishJob();
    EXPECT_EQ(service->lastResult(), Plugin::OutputService::JobResult::Complete);
    EXPECT_TRUE(journal.notices.empty());
    EXPECT_TRUE(std::filesystem::exists(file("done.jpg")));
    ASSERT_FALSE(journal.footerDetails.empty());
    EXPECT_EQ(journal.footerDetails.front(), "0.00% (0/0)");
}

TEST_F(ImageSave, AQualityOutsideItsRangeInTheIniIsTakenAsTheNearestBound) {
    const std::vector<std::pair<const char*, int>> cases = {
        {"0", 1}, {"-5", 1}, {"101", 100}, {"55", 55}, {"1", 1}, {"100", 100}, {"abc", 90},
    };
    for (const auto& [stored, quality] : cases) {
        // The old service goes before the text is planted, so nothing it may write on leaving can
        // replace it; buildSavers() then sets up savers that read the new text. Numbers are
        // clamped to 1..100, and text that is no number gives the default of 90.
        service.reset();
        ini->getOrCreateValue("Output.JPEGファイル出力", "quality").text = stored;
        buildSavers();
        EXPECT_EQ(saver<JpgFileSave>().quality, quality) << stored;
    }
}

TEST_F(ImageSave, TheSettingButtonsOpenTheirSeamsAndAnEmptySeamCancels) {
    auto& png = saver<PngFileSave>();
    auto& jpg = saver<JpgFileSave>();
    EXPECT_EQ(png.getSettingText(), "PNGファイル(透過付き)");
    EXPECT_EQ(jpg.getSettingText(), "JPEG品質:90");
    // Before the test installs its dialogs, both calls must leave the settings as they were.
    png.showSetting();
    jpg.showSetting();
    EXPECT_EQ(png.transparent, 1);
    EXPECT_EQ(jpg.quality, 90);

    std::vector<std::vector<Plugin::SaverDialogs::MenuItem>> menus;
    // The dialog functions below read these by reference, so changing one sets the next answer.
    // The 250 lies above the maximum of 100.
    int choice = 1;
    bool ok = true;
    int entered = 250;
    Plugin::SaverDialogs dialogs;
    dialogs.popupMenu = [&](const std::vector<Plugin::SaverDialogs::MenuItem>& items) {
        menus.push_back(items);
        return choice;
    };
    dialogs.inputInteger = [&](const std::string& title, const std::string& label, int& value, int minimum,
                               int maximum) {
        EXPECT_EQ(title, "JPEGファイル出力");
        EXPECT_EQ(label, "JPEG品質");
        EXPECT_EQ(value, jpg.quality);
        EXPECT_EQ(minimum, 1);
        EXPECT_EQ(maximum, 100);
        value = entered;
        return ok;
    };
    // The installed functions refer to locals of this test, so they are usable only while it runs;
    // the call near the end puts empty ones in their place.
    Plugin::setSaverDialogs(dialogs);

    // Entry 0 is the transparent PNG and entry 1 the opaque one, so a choice of 1 sets transparent
    // to 0. The later -1 stands for a menu closed without a choice.
    png.showSetting();
    EXPECT_EQ(png.transparent, 0);
    EXPECT_EQ(png.getSettingText(), "PNGファイル(透過無し)");
    choice = -1;
    png.showSetting();
    EXPECT_EQ(png.transparent, 0);
    choice = 0;
    png.showSetting();
    EXPECT_EQ(png.transparent, 1);
    // The cancelled menu counts too. The tick follows the setting at the time of opening: entry 0
    // in menus[0], entry 1 in menus[1].
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[0][0].text, "PNGファイル(透過付き)");
    EXPECT_TRUE(menus[0][0].checked);
    EXPECT_EQ(menus[0][1].text, "PNGファイル(透過無し)");
    EXPECT_FALSE(menus[0][1].checked);
    EXPECT_TRUE(menus[1][1].checked);

    jpg.showSetting();
    EXPECT_EQ(jpg.quality, 100);
    entered = 40;
    ok = false;
    // The dialog has already written 40 into value when it returns false, so the saver must drop
    // that number and keep the 100 to which 250 was clamped.
    jpg.showSetting();
    EXPECT_EQ(jpg.quality, 100);
    ok = true;
    jpg.showSetting();
    EXPECT_EQ(jpg.getSettingText(), "JPEG品質:40");
    Plugin::setSaverDialogs({});

    // The ini is looked at once the service is gone, when the savers' last values must have
    // reached it.
    service.reset();
    EXPECT_EQ(ini->getSection("Output.PNGファイル出力").findValue("transparent").text, "1");
    EXPECT_EQ(ini->getSection("Output.JPEGファイル出力").findValue("quality").text, "40");
}

} // namespace
