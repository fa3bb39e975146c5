#pragma once
// Lets an object see a GTK widget's events before the widget itself handles them (a dialog field
// that takes some keys of its entry): the handler gets every event first and answers true for
// those it handled, which the widget then never sees. When the widget is destroyed the connection
// goes first and the handler then sees the destruction once, as an event of type GDK_DESTROY.
// Main thread only.
#include <functional>

typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;

namespace Window {

class Subclass {
public:
    // True: the event is handled and goes no further.
    using Handler = std::function<bool(Subclass& subclass, GtkWidget* widget, GdkEvent* event)>;

    Subclass() = default;
    // Disconnects from a widget still connected, so that it never calls into a freed object.
    ~Subclass();
    Subclass(const Subclass&) = delete;
    Subclass& operator=(const Subclass&) = delete;

    // Connects ahead of the widget's own handlers; a widget connected before is let go first.
    // Throws when the widget cannot be connected.
    void registerProc(GtkWidget* widget, Handler handler);
    // Disconnects; nothing when no widget is connected.
    void removeProc() noexcept;

    // The connected widget, or null.
    GtkWidget* widget() const { return widget_; }

private:
    struct Signals;

    Handler handler_;
    GtkWidget* widget_ = nullptr;
    unsigned long eventHandler_ = 0;
    unsigned long destroyHandler_ = 0;
};

} // namespace Window
