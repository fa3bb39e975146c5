#pragma once
// Files dragged from another program onto the main window reach the panel under the pointer. The
// drop target makes the drawing area a drop site for one kind of data, a list of file URIs
// ("text/uri-list", copied), and turns the drag's moves, its drop and its end into the mouse
// service's drop records: over at every move, then either leave, or drop followed by leave. The
// service picks the deepest object that takes drops and answers for it.
//
// The window system tells the drag as it goes (Drag below): the data comes only when asked for,
// after the first move, and a drop is told after the drag has left. The target asks for the list
// at the first move, keeps the leave back until it knows no drop follows, and answers each move
// with copy or no-drop. Main thread only.
#include "ui/window/window_mouse_service.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace Window {

// The local files among the URIs, in their order; other schemes and other hosts are left out.
std::vector<std::string> filesFromUris(const std::vector<std::string>& uris);

class DropTarget {
public:
    // One drag over the window, as the window system offers it.
    class Drag {
    public:
        virtual ~Drag() = default;
        // The source offers a list of file URIs.
        virtual bool offersFiles() = 0;
        // Asks for the list; it comes later, through filesArrived.
        virtual void requestFiles() = 0;
        // The answer to the last move: copy, or no-drop.
        virtual void answer(bool copy) = 0;
        // Ends the drop: whether it was taken.
        virtual void finish(bool accepted) = 0;
        // At the leave: the pointer is over the window with no button held, so the source let go
        // here (a refused drag ends in a leave, not a drop).
        virtual bool releasedHere() { return false; }
    };

    // Sets the drawing area as the drop site (none: the target is driven by hand, as in tests).
    // `inputEnabled` answers false while the window's input is locked: drags then get no-drop
    // and reach no panel. Empty: always enabled.
    DropTarget(WindowMouseService& service, GtkWidget* drawingArea, std::function<bool()> inputEnabled = {});
    // Unsets the drop site.
    ~DropTarget();
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    // The drawing area is going: the drop site is unset and a drag in progress ends.
    void detach();

    // What the window system tells, in client pixels of the drawing area; the screen point goes
    // into the record. A new drag replaces the one before (whose held leave goes first).
    void begin(std::unique_ptr<Drag> drag);
    void motion(int x, int y, int screenX, int screenY);
    // The URIs the source gave for the list asked for.
    void filesArrived(const std::vector<std::string>& uris);
    // The drag left: held back until flushLeave, so that a drop that follows comes first.
    void leave();
    // Sends the held leave (when no drop came). A drag the panel under it refused and that was let
    // go there tells that panel first (procDropRefused).
    void flushLeave();
    void drop(int x, int y, int screenX, int screenY);

    // The drag now over the window, or null.
    Drag* drag() const { return drag_.get(); }
    bool leaveHeld() const { return leaveHeld_; }
    const DropRecord& record() const { return record_; }

private:
    friend struct DropTargetSignals;
    enum class Phase { Idle, Waiting, Files, Refused };

    bool enabled() const { return !inputEnabled_ || inputEnabled_(); }
    bool dispatch(InputKind kind, int x, int y);
    void setPoint(int x, int y, int screenX, int screenY);
    void over();
    void dropNow();
    void end();

    WindowMouseService& service_;
    GtkWidget* area_;
    std::function<bool()> inputEnabled_;
    std::unique_ptr<Drag> drag_;
    Phase phase_ = Phase::Idle;
    DropRecord record_;
    int x_ = 0; // the last point, client pixels
    int y_ = 0;
    bool leaveHeld_ = false;
    bool dropWaiting_ = false; // dropped before the list came
    bool dropped_ = false; // for the log line at the drag's end
    bool taken_ = false;
    unsigned leaveSource_ = 0; // the idle callback that sends a held leave
};

} // namespace Window
