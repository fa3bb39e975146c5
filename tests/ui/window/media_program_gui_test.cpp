// Media files through the editor's own start-up.
#include "media/media_service.h"
#include "tests/captured_log.h"
#include "tests/ui/window/in_process_program.h"
#include "tests/ui/window/x_display.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

namespace X = TestSupport::X;

class MediaProgram : public ::testing::Test {
protected:
    // The display is opened once for the whole suite and the result is kept for every test's
    // SetUp.
    static void SetUpTestSuite() { displayOpen = X::open(); }
    void SetUp() override {
        if (!displayOpen) GTEST_SKIP() << "no display";
    }
    static inline bool displayOpen = false;
};

TEST_F(MediaProgram, FfmpegLinesGoIntoTheProgramsLogWhileItRuns) {
    {
        // The program lives in this inner block, so it is gone before the last check looks for the
        // service.
        TestSupport::InProcessProgram program;
        ASSERT_TRUE(Media::MediaService::exists());
        TestSupport::CapturedLog log;
        av_log(nullptr, AV_LOG_WARNING, "a line of FFmpeg's own\n");
        // FFmpeg's warning is expected under VERBOSE, as one entry without its newline.
        auto lines = log.find("VERBOSE", "FFmpeg");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, "a line of FFmpeg's own");
    }
    EXPECT_FALSE(Media::MediaService::exists());
}

} // namespace
