#include "platform/gtk/termination_signals.h"

#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "foundation/log.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

namespace System {
namespace {

gboolean onTerminationSignal(gpointer data) {
    setQuietExit(true);
    // A GLib callback: nothing may be thrown through it.
    try {
        (*static_cast<std::function<void()>*>(data))();
    } catch (...) {
        Log::error("System::TerminationSignals", "%s", exceptionText());
    }
    return G_SOURCE_CONTINUE;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    terminate_ = g_unix_signal_add(SIGTERM, onTerminationSignal, &onSignal_);
    interrupt_ = g_unix_signal_add(SIGINT, onTerminationSignal, &onSignal_);
    // The terminal that started the program went: by default the hang-up would end it on the spot,
    // with the unsaved work and no resume file.
    hangUp_ = g_unix_signal_add(SIGHUP, onTerminationSignal, &onSignal_);
}

TerminationSignals::~TerminationSignals() {
    g_source_remove(terminate_);
    g_source_remove(interrupt_);
    g_source_remove(hangUp_);
}

void dismissOpenDialogs() {
    GList* toplevels = gtk_window_list_toplevels();
    // Held: answering a dialog or taking a menu down may let its owner destroy a window of the list.
    for (GList* item = toplevels; item; item = item->next) g_object_ref(item->data);
    for (GList* item = toplevels; item; item = item->next) {
        if (GTK_IS_DIALOG(item->data)) {
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_DELETE_EVENT);
            continue;
        }
        // An open menu (a pop-up menu waits for its choice in a loop of its own) is closed without
        // a choice, as Escape would.
        GtkWidget* child = GTK_IS_BIN(item->data) ? gtk_bin_get_child(GTK_BIN(item->data)) : nullptr;
        if (child && GTK_IS_MENU(child) && gtk_widget_get_visible(child)) gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
    }
    g_list_free_full(toplevels, g_object_unref);
}

} // namespace System
