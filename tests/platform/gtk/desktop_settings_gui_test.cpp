/*
 * Compares the system values queried from the desktop with what GDK reports, then checks that the
 * setting service picks them up through the installed query. Both tests need a display and are
 * skipped without one.
 */
#include "platform/gtk/desktop_settings.h"

#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

TEST(DesktopSettings, DisplayAnswersEveryDisplayValue) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    const Setting::SystemInfo info = Setting::queryDesktopSystemInfo();
    // The values are optional; this checks that they are present, so that they can be dereferenced
    // below.
    ASSERT_TRUE(info.screenWidth && info.screenHeight && info.dpi && info.caretBlinkTime && info.dragWidth &&
                info.doubleClickTime && info.physicalMemory);
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
    EXPECT_EQ(*info.screenWidth, area.width);
    EXPECT_EQ(*info.screenHeight, area.height);
    EXPECT_GT(*info.dpi, 0);
    EXPECT_GT(*info.caretBlinkTime, 0);
    EXPECT_GT(*info.doubleClickTime, 0);
}

TEST(DesktopSettings, SettingServiceTakesThemOnceInstalled) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    TestSupport::DataFolder folder;
    // Installed before the service is acquired, so that the service finds the query in place.
    Setting::installDesktopSystemQuery();
    Setting::SettingService& service = Setting::SettingService::acquire();
    EXPECT_EQ(service.system.screenWidth, *Setting::queryDesktopSystemInfo().screenWidth);
    Setting::SettingService::release();
    // The query is shared by the whole process, so it is emptied again for later tests.
    Setting::setSystemQuery({});
}

} // namespace
