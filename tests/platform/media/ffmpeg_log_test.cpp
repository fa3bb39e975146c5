/*
 * Sends messages through av_log and checks what reaches the sink: pieces joined up to their
 * newline, levels filtered, long lines cut and threads kept apart. LogLines installs a collecting
 * sink for as long as it lives, so each test creates it before logging and reads a copy of the
 * lines afterwards.
 */
#include "platform/media/ffmpeg_log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

class LogLines {
public:
    LogLines() {
        // The sink holds a bare pointer to this object, so the destructor has to replace it before
        // the members go. The lock is needed because the sink runs on whichever thread logs.
        Ffmpeg::setLogSink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogLines() { Ffmpeg::setLogSink({}); }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST(FfmpegLog, PiecesOfALineArriveAsOneLine) {
    LogLines log;
    av_log(nullptr, AV_LOG_WARNING, "part one, ");
    av_log(nullptr, AV_LOG_WARNING, "part %d\n", 2);
    av_log(nullptr, AV_LOG_ERROR, "first\nsecond\n");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"part one, part 2", "first", "second"}));
}

TEST(FfmpegLog, LinesAboveFfmpegsLevelAreDropped) {
    LogLines log;
    av_log(nullptr, AV_LOG_DEBUG, "hidden\n");
    av_log(nullptr, AV_LOG_INFO, "shown\n");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"shown"}));
}

// A line too long for our log arrives cut, and the next line stays apart from it.
TEST(FfmpegLog, AVeryLongLineArrivesCut) {
    LogLines log;
    std::string text(3000, 'x');
    av_log(nullptr, AV_LOG_WARNING, "%s\n", text.c_str());
    av_log(nullptr, AV_LOG_WARNING, "next\n");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    // Of 3000 characters 1023 remain; the rest must not spill into the next line.
    EXPECT_EQ(lines[0], std::string(1023, 'x'));
    EXPECT_EQ(lines[1], "next");
}

TEST(FfmpegLog, LinesOfSeveralThreadsStayWhole) {
    LogLines log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                av_log(nullptr, AV_LOG_WARNING, "thread %d ", t);
                av_log(nullptr, AV_LOG_WARNING, "line %d\n", i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 200u);
    // Were pieces of two threads mixed, one line could hold two beginnings and another would start
    // with "line".
    for (const auto& line : lines) EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
}

TEST(FfmpegLog, WithoutASinkNothingArrives) {
    std::vector<std::string> lines;
    Ffmpeg::setLogSink([&](const std::string& line) { lines.push_back(line); });
    Ffmpeg::setLogSink({});
    av_log_set_level(AV_LOG_QUIET); // keep the default printer quiet in the test output
    av_log(nullptr, AV_LOG_ERROR, "gone\n");
    // The level is process-wide; left at quiet, it would also silence tests that run later.
    av_log_set_level(AV_LOG_INFO);
    EXPECT_TRUE(lines.empty());
}

} // namespace
