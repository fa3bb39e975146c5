#include "platform/gtk/notification.h"

#include "foundation/log.h"

#include <libnotify/notify.h>

namespace System {
namespace {

constexpr const char* place = "System::showNotice";

NotifyNotification* shown = nullptr;
guint closeTimer = 0;

gboolean closeOnTimer(gpointer) {
    closeTimer = 0;
    closeNotice();
    return G_SOURCE_REMOVE;
}

} // namespace

void showNotice(const std::string& title, const std::string& text, int timeoutMs) {
    closeNotice();
    if (!notify_is_initted() && !notify_init(title.c_str())) {
        Log::info(place, "notice (no notification service): %s: %s", title, text);
        return;
    }
    // The icon and the entry that run.sh installs for the user.
    NotifyNotification* notice = notify_notification_new(title.c_str(), text.c_str(), "lumora2");
    notify_notification_set_hint_string(notice, "desktop-entry", "lumora2");
    notify_notification_set_timeout(notice, timeoutMs);
    GError* error = nullptr;
    if (!notify_notification_show(notice, &error)) {
        Log::info(place, "notice (no notification service: %s): %s: %s", error ? error->message : "", title, text);
        if (error) g_error_free(error);
        g_object_unref(notice);
        return;
    }
    shown = notice;
    // The daemon may keep it longer than asked; it goes at the time in any case.
    closeTimer = g_timeout_add(guint(timeoutMs), closeOnTimer, nullptr);
}

void closeNotice() {
    if (closeTimer != 0) {
        g_source_remove(closeTimer);
        closeTimer = 0;
    }
    if (!shown) return;
    notify_notification_close(shown, nullptr);
    g_object_unref(shown);
    shown = nullptr;
}

} // namespace System
