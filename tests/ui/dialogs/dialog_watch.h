#pragma once
// Drives a running dialog from inside its own loop: a tick every 50 ms once it is mapped, and
// the dialog's keys and buttons as GTK events, so that no window manager focus is needed.
#include "ui/dialogs/dialog_template.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace TestSupport {

// Calls `tick` every 50 ms on the dialog's thread while the next dialog runs, once it is mapped,
// until it answers false.
inline void watchDialog(std::function<bool(Dialog::DialogTemplate&)> tick) {
    Dialog::DialogTemplate::onShown = [tick = std::move(tick)](Dialog::DialogTemplate& shown) {
        struct Watch {
            std::function<bool(Dialog::DialogTemplate&)> tick;
            Dialog::DialogTemplate* dialog;
        };
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 50,
            [](gpointer data) -> gboolean {
                auto& watch = *static_cast<Watch*>(data);
                GtkWidget* window = watch.dialog->window();
                if (!window) return G_SOURCE_REMOVE;
                if (!gtk_widget_get_mapped(window)) return G_SOURCE_CONTINUE;
                return watch.tick(*watch.dialog) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
            },
            new Watch{tick, &shown}, [](gpointer data) { delete static_cast<Watch*>(data); });
    };
}

// A key pressed on the dialog's window (Return, Escape).
inline void pressDialogKey(Dialog::DialogTemplate& dialog, guint keyval) {
    GtkWidget* window = dialog.window();
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.keyval = keyval;
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(window, event);
    gdk_event_free(event);
}

inline GtkWidget* findDialogButton(GtkWidget* root, const std::string& label) {
    if (GTK_IS_BUTTON(root) && gtk_button_get_label(GTK_BUTTON(root)) &&
        label == gtk_button_get_label(GTK_BUTTON(root)))
        return root;
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList* child = children; child && !found; child = child->next)
        found = findDialogButton(GTK_WIDGET(child->data), label);
    g_list_free(children);
    return found;
}

// Confirms as the user would: the OK button when the dialog has one, else Enter.
inline void confirmDialog(Dialog::DialogTemplate& dialog) {
    if (GtkWidget* ok = findDialogButton(dialog.window(), "OK"))
        gtk_button_clicked(GTK_BUTTON(ok));
    else
        pressDialogKey(dialog, GDK_KEY_Return);
}

inline std::string entryText(GtkWidget* entry) { return entry ? gtk_entry_get_text(GTK_ENTRY(entry)) : ""; }
inline void setEntry(GtkWidget* entry, const std::string& text) { gtk_entry_set_text(GTK_ENTRY(entry), text.c_str()); }

} // namespace TestSupport
