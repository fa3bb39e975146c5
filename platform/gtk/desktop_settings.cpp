#include "platform/gtk/desktop_settings.h"

#include "foundation/log.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Setting {

namespace {

bool displayNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

GdkDisplay* openDisplay() {
    if (GdkDisplay* display = gdk_display_get_default()) return display;
    // gtk_init_check() would try (and warn) without a display; headless runs keep the fallbacks.
    if (!displayNamed()) return nullptr;
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    return gdk_display_get_default();
}

std::optional<int> settingInt(GtkSettings* settings, const char* name) {
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(settings), name)) return std::nullopt;
    gint value = 0;
    g_object_get(settings, name, &value, nullptr);
    return value;
}

// Key repeat belongs to the desktop, not to GTK; GNOME keeps it in its keyboard schema. The schema
// is looked up first: creating settings of a missing schema aborts the process.
void queryKeyRepeat(SystemInfo& info) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return;
    const char* id = "org.gnome.desktop.peripherals.keyboard";
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
    if (!schema) return;
    const bool complete =
        g_settings_schema_has_key(schema, "delay") && g_settings_schema_has_key(schema, "repeat-interval");
    g_settings_schema_unref(schema);
    if (!complete) return;
    GSettings* settings = g_settings_new(id);
    info.keyRepeatDelay = static_cast<int>(g_settings_get_uint(settings, "delay"));
    info.keyRepeatInterval = static_cast<int>(g_settings_get_uint(settings, "repeat-interval"));
    g_object_unref(settings);
}

void queryDisplay(GdkDisplay* display, SystemInfo& info) {
    GdkScreen* screen = gdk_display_get_default_screen(display);
    if (GtkSettings* settings = gtk_settings_get_for_screen(screen)) {
        // GTK counts one whole on-off cycle; the caret timer toggles once per half.
        if (auto cycle = settingInt(settings, "gtk-cursor-blink-time"); cycle && *cycle > 1)
            info.caretBlinkTime = *cycle / 2;
        // The distance the pointer may move before a drag starts, the same in both directions.
        if (auto threshold = settingInt(settings, "gtk-dnd-drag-threshold")) {
            info.dragWidth = *threshold;
            info.dragHeight = *threshold;
        }
        info.doubleClickTime = settingInt(settings, "gtk-double-click-time");
    }
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    int scale = 1;
    if (monitor) {
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        info.screenWidth = area.width * scale;
        info.screenHeight = area.height * scale;
    }
    // The font resolution is per logical pixel; a scaled monitor multiplies it.
    double resolution = gdk_screen_get_resolution(screen);
    if (resolution <= 0) resolution = 96.0;
    info.dpi = static_cast<int>(std::lround(resolution * scale));
}

} // namespace

SystemInfo queryDesktopSystemInfo() {
    SystemInfo info = queryHeadlessSystemInfo();
    GdkDisplay* display = openDisplay();
    if (!display) {
        System::Log::verbose("Setting::SettingService::System::System", "no display: using the default system values");
        return info;
    }
    queryDisplay(display, info);
    queryKeyRepeat(info);
    return info;
}

void installDesktopSystemQuery() { setSystemQuery(queryDesktopSystemInfo); }

} // namespace Setting
