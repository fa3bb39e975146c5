/*
 * Falls through three ways of finding a monitor, each tried only while the pointer is still null.
 */
#include "platform/gtk/work_area.h"

#include <gtk/gtk.h>

namespace System {

WorkArea workArea(GtkWindow* owner) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return {};
    GdkMonitor* monitor = nullptr;
    // An owner that is not realized has no GdkWindow yet and counts like no owner at all.
    if (owner)
        if (GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(owner)))
            monitor = gdk_display_get_monitor_at_window(display, shown);
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return {};
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return {area.x, area.y, area.width, area.height};
}

} // namespace System
