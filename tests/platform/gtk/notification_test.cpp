// The completion notice without a notification service: a log line, and nothing left to take down.
#include "platform/gtk/notification.h"

#include "tests/captured_log.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Notice, WithoutASessionBusTheNoticeIsALogLine) {
    // No bus to reach a daemon on, and none to start.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    ::unsetenv("DISPLAY");
    TestSupport::CapturedLog log;
    System::showNotice("Lumora Pelvan2", "ファイル出力が完了しました", 5000);
    EXPECT_TRUE(log.contains("Lumora Pelvan2: ファイル出力が完了しました"))
        << (log.lines().empty() ? "" : log.lines()[0].text);
    System::closeNotice();
    System::closeNotice();
}

} // namespace
