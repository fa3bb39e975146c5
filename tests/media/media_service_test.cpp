/*
 * Checks that an FFmpeg message logged between acquire and release reaches the captured log, and
 * one logged after release does not.
 */
#include "media/media_service.h"
#include "tests/captured_log.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

TEST(MediaService, FfmpegLinesReachOurLogWhileTheServiceLives) {
    TestSupport::CapturedLog log;
    Media::MediaService::acquire();
    av_log(nullptr, AV_LOG_WARNING, "while the service lives\n");
    Media::MediaService::release();
    av_log_set_level(AV_LOG_QUIET); // FFmpeg prints to standard error again
    av_log(nullptr, AV_LOG_WARNING, "after the service\n");
    // The level is process-wide, so FFmpeg's default is put back for later tests.
    av_log_set_level(AV_LOG_INFO);
    auto lines = log.find("VERBOSE", "FFmpeg");
    // Fatal on a mismatch, since lines[0] needs an entry.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "while the service lives");
    EXPECT_FALSE(Media::MediaService::exists());
}

} // namespace
