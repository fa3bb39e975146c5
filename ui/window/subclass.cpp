#include "ui/window/subclass.h"

#include "foundation/error_dialog.h"
#include "foundation/exception.h"

#include <gtk/gtk.h>

#include <utility>

namespace Window {

namespace {
constexpr const char* registerPlace = "Window::Subclass::registerProc";
} // namespace

struct Subclass::Signals {
    // Nothing may be thrown through GTK: a failing handler is reported and the event counts as
    // not handled, so the widget still gets it.
    static bool call(Subclass& self, GtkWidget* widget, GdkEvent* event) {
        // A copy: the handler may register a new one or destroy the holder.
        Handler handler = self.handler_;
        if (!handler) return false;
        try {
            return handler(self, widget, event);
        } catch (...) {
            System::showExceptionDialog(System::exceptionText());
            return false;
        }
    }
    static gboolean event(GtkWidget* widget, GdkEvent* event, gpointer data) {
        return call(*static_cast<Subclass*>(data), widget, event) ? TRUE : FALSE;
    }
    static void destroy(GtkWidget* widget, gpointer data) {
        auto& self = *static_cast<Subclass*>(data);
        // Disconnected before the handler runs, so that it may free the holder.
        self.removeProc();
        GdkEvent destroyed{};
        destroyed.any.type = GDK_DESTROY;
        destroyed.any.window = gtk_widget_get_window(widget);
        call(self, widget, &destroyed);
    }
};

Subclass::~Subclass() { removeProc(); }

void Subclass::registerProc(GtkWidget* widget, Handler handler) {
    if (!GTK_IS_WIDGET(widget))
        throw System::buildMessageException(registerPlace, "g_signal_connect() failed.", "not a widget");
    removeProc();
    // "event" runs before the signal of the event's own type, whose class handler is the
    // widget's own handling.
    const gulong eventHandler = g_signal_connect(widget, "event", G_CALLBACK(Signals::event), this);
    const gulong destroyHandler = g_signal_connect(widget, "destroy", G_CALLBACK(Signals::destroy), this);
    if (!eventHandler || !destroyHandler) {
        if (eventHandler) g_signal_handler_disconnect(widget, eventHandler);
        if (destroyHandler) g_signal_handler_disconnect(widget, destroyHandler);
        throw System::buildMessageException(registerPlace, "g_signal_connect() failed.");
    }
    handler_ = std::move(handler);
    widget_ = widget;
    eventHandler_ = eventHandler;
    destroyHandler_ = destroyHandler;
}

void Subclass::removeProc() noexcept {
    if (!widget_) return;
    GtkWidget* widget = std::exchange(widget_, nullptr);
    g_signal_handler_disconnect(widget, std::exchange(eventHandler_, 0));
    g_signal_handler_disconnect(widget, std::exchange(destroyHandler_, 0));
}

} // namespace Window
