/*
 * GTK's drag signals come in through static handlers, which wrap the drag context in one drag
 * object and pass points, URIs and the drag's end to the target's own methods. There a phase
 * decides the answer: Idle asks for the file list at the first move, Waiting stays silent until it
 * comes, Files asks the panels at a move, and Refused answers no-drop. One record is shared by all
 * steps: its accepted flag is cleared before a dispatch and read back after it for the answer to
 * the source. The end of a drag clears this state first and then tells the panels that had heard
 * of it.
 */
#include "ui/window/drop_target.h"

#include "foundation/log.h"
#include "ui/window/window_service.h"

#include <gtk/gtk.h>

#include <exception>

namespace Window {

std::vector<std::string> filesFromUris(const std::vector<std::string>& uris) {
    std::vector<std::string> files;
    for (const std::string& uri : uris) {
        gchar* host = nullptr;
        gchar* name = g_filename_from_uri(uri.c_str(), &host, nullptr);
        const bool local =
            !host || !*host || g_ascii_strcasecmp(host, "localhost") == 0 || g_strcmp0(host, g_get_host_name()) == 0;
        if (name && local) files.emplace_back(name);
        // Both strings belong to the caller, and g_free takes null, so this also runs after a
        // failed conversion.
        g_free(name);
        g_free(host);
    }
    return files;
}

namespace {

constexpr const char* uriListTarget = "text/uri-list";

// One GTK drag over the drawing area.
class GtkDrag : public DropTarget::Drag {
public:
    // The reference keeps the context alive as long as this object, so comparing its address in
    // current() cannot match a newer context placed at the same address.
    GtkDrag(GtkWidget* widget, GdkDragContext* context)
        : widget_(widget), context_(GDK_DRAG_CONTEXT(g_object_ref(context))) {}
    ~GtkDrag() override { g_object_unref(context_); }
    GtkDrag(const GtkDrag&) = delete;
    GtkDrag& operator=(const GtkDrag&) = delete;

    // The null target list means the one registered on the widget with gtk_drag_dest_set.
    bool offersFiles() override { return gtk_drag_dest_find_target(widget_, context_, nullptr) != GDK_NONE; }
    void requestFiles() override {
        gtk_drag_get_data(widget_, context_, gdk_atom_intern_static_string(uriListTarget), time);
    }
    void answer(bool copy) override { gdk_drag_status(context_, copy ? GDK_ACTION_COPY : GdkDragAction(0), time); }
    void finish(bool accepted) override { gtk_drag_finish(context_, accepted, FALSE, time); }
    // Asks for the pointer's present state, not that of the last event. The position is relative
    // to the window, so in a window 300 wide x = 299 is inside and x = 300 is not.
    bool releasedHere() override {
        GdkWindow* window = gtk_widget_get_window(widget_);
        GdkSeat* seat = window ? gdk_display_get_default_seat(gdk_window_get_display(window)) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) return false;
        int x = 0;
        int y = 0;
        GdkModifierType mask = GdkModifierType(0);
        gdk_window_get_device_position(window, pointer, &x, &y, &mask);
        constexpr unsigned buttons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;
        return !(mask & buttons) && x >= 0 && y >= 0 && x < gdk_window_get_width(window) &&
               y < gdk_window_get_height(window);
    }
    GdkDragContext* context() const { return context_; }

    guint time = 0; // of the last event of the drag, given back with each answer

private:
    GtkWidget* widget_;
    GdkDragContext* context_;
};

} // namespace

// The GTK side: the drag's events in, the answers out; nothing throws through here.
struct DropTargetSignals {
    // Null when the signal belongs to another context than the drag being followed, or when that
    // drag is not a GTK one.
    static GtkDrag* current(DropTarget& target, GdkDragContext* context) {
        auto* drag = dynamic_cast<GtkDrag*>(target.drag_.get());
        return drag && drag->context() == context ? drag : nullptr;
    }
    // The drag of this context, begun when it is new.
    static GtkDrag& follow(DropTarget& target, GtkWidget* widget, GdkDragContext* context, guint time) {
        GtkDrag* drag = current(target, context);
        if (!drag) {
            // The raw pointer is taken before the move, because begin() takes ownership. begin()
            // also ends the drag before this one.
            auto made = std::make_unique<GtkDrag>(widget, context);
            drag = made.get();
            target.begin(std::move(made));
        }
        drag->time = time;
        return *drag;
    }
    // Without a GDK window the origin stays 0, 0. With an origin of 200, 100 the point 15, 20
    // becomes 215, 120.
    static void screenPoint(GtkWidget* widget, int x, int y, int& screenX, int& screenY) {
        int originX = 0;
        int originY = 0;
        if (GdkWindow* window = gtk_widget_get_window(widget)) gdk_window_get_origin(window, &originX, &originY);
        screenX = originX + x;
        screenY = originY + y;
    }
    static gboolean motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
        auto& target = *static_cast<DropTarget*>(data);
        // Back over the area after leaving it (over the menu bar, say): the drag starts afresh.
        if (target.leaveHeld()) target.flushLeave();
        follow(target, widget, context, time);
        int screenX = 0;
        int screenY = 0;
        screenPoint(widget, x, y, screenX, screenY);
        target.motion(x, y, screenX, screenY);
        // TRUE tells GTK that the point lies in a drop site. Copy or no-drop is told apart from
        // this, through gdk_drag_status, and may come later.
        return TRUE;
    }
    static void leave(GtkWidget*, GdkDragContext* context, guint time, gpointer data) {
        auto& target = *static_cast<DropTarget*>(data);
        if (GtkDrag* drag = current(target, context)) {
            drag->time = time;
            target.leave();
        }
    }
    static gboolean drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
        auto& target = *static_cast<DropTarget*>(data);
        follow(target, widget, context, time);
        int screenX = 0;
        int screenY = 0;
        screenPoint(widget, x, y, screenX, screenY);
        target.drop(x, y, screenX, screenY);
        return TRUE;
    }
    static void dataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint,
                             gpointer data) {
        auto& target = *static_cast<DropTarget*>(data);
        // A late reply for a drag already replaced must not be taken as the list of the present
        // one.
        if (!current(target, context)) return;
        std::vector<std::string> uris;
        // The list is null when the data holds no URIs. The empty vector is still passed on, so
        // that a waiting drop gets finished.
        if (gchar** list = gtk_selection_data_get_uris(selection)) {
            for (gchar** uri = list; *uri; ++uri) uris.emplace_back(*uri);
            g_strfreev(list);
        }
        target.filesArrived(uris);
    }
    static gboolean flushLeave(gpointer data) {
        auto& target = *static_cast<DropTarget*>(data);
        // The source is removed by the return value below. Clearing the id first keeps end() from
        // removing it a second time while it runs.
        target.leaveSource_ = 0;
        target.flushLeave();
        return G_SOURCE_REMOVE;
    }
};

DropTarget::DropTarget(WindowMouseService& service, GtkWidget* drawingArea, std::function<bool()> inputEnabled)
    : service_(service), area_(drawingArea), inputEnabled_(std::move(inputEnabled)) {
    if (!area_) return;
    // Only our own handlers: GTK's defaults would answer moves and drops before the panels are asked.
    GtkTargetEntry target{const_cast<gchar*>(uriListTarget), 0, 0};
    gtk_drag_dest_set(area_, GtkDestDefaults(0), &target, 1, GDK_ACTION_COPY);
    g_signal_connect(area_, "drag-motion", G_CALLBACK(DropTargetSignals::motion), this);
    g_signal_connect(area_, "drag-leave", G_CALLBACK(DropTargetSignals::leave), this);
    g_signal_connect(area_, "drag-drop", G_CALLBACK(DropTargetSignals::drop), this);
    g_signal_connect(area_, "drag-data-received", G_CALLBACK(DropTargetSignals::dataReceived), this);
}

DropTarget::~DropTarget() { detach(); }

// Unlike end(), this sends no DropLeave. It may run twice, by hand and from the destructor: the
// second call finds no area and stops there.
void DropTarget::detach() {
    if (leaveSource_) g_source_remove(leaveSource_);
    leaveSource_ = 0;
    // The panels are going with the window: nothing more is told to them.
    drag_.reset();
    phase_ = Phase::Idle;
    record_ = {};
    leaveHeld_ = false;
    dropWaiting_ = false;
    dropped_ = false;
    taken_ = false;
    if (!area_) return;
    gtk_drag_dest_unset(area_);
    // The handlers hold this object as their data, so they have to go before it does.
    g_signal_handlers_disconnect_by_data(area_, this);
    area_ = nullptr;
}

// Runs inside GTK signal handlers, whose C frames an exception must not cross: a throw is handed
// to the window service and the message counts as handled.
bool DropTarget::dispatch(InputKind kind, int x, int y) {
    InputMessage message;
    message.kind = kind;
    message.x = x;
    message.y = y;
    message.screenX = record_.screenX;
    message.screenY = record_.screenY;
    message.drop = kind == InputKind::DropLeave ? nullptr : &record_;
    try {
        return service_.dispatchMessage(message);
    } catch (...) {
        if (WindowService::exists())
            WindowService::get().raiseLoopError(std::current_exception());
        else if (!area_)
            throw; // driven by hand: no C code in between
        return true;
    }
}

// The point is kept because later messages come without one: the first over, sent when the list
// arrives, and the leave at the end.
void DropTarget::setPoint(int x, int y, int screenX, int screenY) {
    x_ = x;
    y_ = y;
    record_.screenX = screenX;
    record_.screenY = screenY;
}

// A held leave is flushed, not just dropped, so the old drag's panel can still hear of a refusal.
// With no drag before, end() only resets the state.
void DropTarget::begin(std::unique_ptr<Drag> drag) {
    if (leaveHeld_)
        flushLeave();
    else
        end();
    drag_ = std::move(drag);
    phase_ = Phase::Idle;
}

void DropTarget::motion(int x, int y, int screenX, int screenY) {
    if (!drag_) return;
    setPoint(x, y, screenX, screenY);
    // Checked before the phase changes: a drag that enters a locked window stays Idle and asks for
    // its list once input is unlocked.
    if (!enabled()) {
        drag_->answer(false);
        return;
    }
    switch (phase_) {
    case Phase::Idle:
        // There is no data before it is asked for: the first move asks, the list answers the move.
        if (!drag_->offersFiles()) {
            phase_ = Phase::Refused;
            drag_->answer(false);
            return;
        }
        phase_ = Phase::Waiting;
        drag_->requestFiles();
        return;
    case Phase::Waiting: return;
    case Phase::Refused: drag_->answer(false); return;
    case Phase::Files: over(); return;
    }
}

void DropTarget::over() {
    record_.accepted = false;
    if (enabled()) dispatch(InputKind::DropOver, x_, y_);
    // The dispatch ran panel code, which may have ended the drag, so the pointer is tested again.
    if (drag_) drag_->answer(record_.accepted);
}

// A list that comes outside Waiting, such as a second one, is ignored.
void DropTarget::filesArrived(const std::vector<std::string>& uris) {
    if (!drag_ || phase_ != Phase::Waiting) return;
    record_.files = filesFromUris(uris);
    if (record_.files.empty()) {
        // Nothing a panel could open: no panel hears of this drag.
        phase_ = Phase::Refused;
        if (dropWaiting_) {
            drag_->finish(false);
            end();
        } else {
            drag_->answer(false);
        }
        return;
    }
    phase_ = Phase::Files;
    if (dropWaiting_)
        dropNow();
    else
        over();
}

void DropTarget::leave() {
    if (!drag_ || leaveHeld_) return;
    leaveHeld_ = true;
    // GTK sends the leave just before the drop. The idle callback runs after that, so drop() can
    // still cancel it. Without an area the caller has to call flushLeave.
    if (area_) leaveSource_ = g_idle_add(DropTargetSignals::flushLeave, this);
}

void DropTarget::flushLeave() {
    if (!leaveHeld_) return;
    // Only a drag with files whose last move was refused gets this message. The pointer is asked
    // last, when the cheaper tests have passed.
    if (phase_ == Phase::Files && !record_.accepted && enabled() && drag_ && drag_->releasedHere())
        dispatch(InputKind::DropRefused, x_, y_);
    end();
}

void DropTarget::drop(int x, int y, int screenX, int screenY) {
    if (!drag_) return;
    // The leave told just before belongs to this drop: it follows the drop instead.
    if (leaveSource_) g_source_remove(leaveSource_);
    leaveSource_ = 0;
    leaveHeld_ = false;
    setPoint(x, y, screenX, screenY);
    switch (phase_) {
    case Phase::Files: dropNow(); return;
    // The source is kept waiting: filesArrived finishes the drop when the list is there.
    case Phase::Waiting: dropWaiting_ = true; return;
    // A drop with no move that asked for the list, so the request is made here.
    case Phase::Idle:
        if (enabled() && drag_->offersFiles()) {
            phase_ = Phase::Waiting;
            dropWaiting_ = true;
            drag_->requestFiles();
            return;
        }
        break;
    case Phase::Refused: break;
    }
    drag_->finish(false);
    end();
}

void DropTarget::dropNow() {
    record_.accepted = false;
    if (enabled()) dispatch(InputKind::Drop, x_, y_);
    dropped_ = true;
    taken_ = record_.accepted;
    // The source is told before end(), which releases the drag.
    if (drag_) drag_->finish(record_.accepted);
    end();
}

void DropTarget::end() {
    if (leaveSource_) g_source_remove(leaveSource_);
    leaveSource_ = 0;
    // Remembered here, since the phase is reset before the leave is sent. By then the target is
    // Idle again, so panel code that calls back finds no half-ended drag.
    const bool told = phase_ == Phase::Files;
    if (told)
        System::Log::verbose("Window::DropTarget", "a drag of %d file(s) ended; dropped: %s, taken: %s.",
                             static_cast<int>(record_.files.size()), dropped_ ? "yes" : "no", taken_ ? "yes" : "no");
    dropped_ = false;
    taken_ = false;
    drag_.reset();
    phase_ = Phase::Idle;
    leaveHeld_ = false;
    dropWaiting_ = false;
    record_.files.clear();
    record_.accepted = false;
    // Panels that heard of the drag hear of its end, after a drop too.
    if (told) dispatch(InputKind::DropLeave, x_, y_);
}

} // namespace Window
