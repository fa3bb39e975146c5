#pragma once
// The base of everything in the main window that takes mouse or keyboard input: the window
// service itself, every panel, every widget and some sub-parts of widgets. None of them is a
// window of its own; all share the one drawing area, and the mouse service decides from their
// rectangles and depths which object an event goes to. Main thread only.
//
// The slots keep their own names. Callers elsewhere know some of them under other names:
// procCancel is procCaptureEnd, procImeText is procString, procKillFocus is procFocusLost,
// procDragOver and procDragLeave are procDropOver and procDropLeave, procPickColor is
// procColorPick, and procHitTest is canWheel (asked only for the wheel).
#include "media/render_target.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Window {

class WindowMouseService;

// Files dragged onto the window, as the drop target hands them over.
struct DropRecord {
    std::vector<std::string> files;
    int screenX = 0;
    int screenY = 0;
    bool accepted = false;
};

// The input method as the focus object sees it when a composition starts.
struct ImeState {
    bool associated = true; // the main window has an input-method context
    std::string compositionFont; // the font the last composition was shown in, compared and set by the focus object
};

// A colour read from the screen, in this byte order.
struct PickedColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const PickedColour&) const = default;
};

class WindowMouse {
public:
    // Registers the object with the mouse service, which must exist. The owner provides the
    // rectangle (client pixels) and keeps it alive as long as the object.
    WindowMouse(Media::PixelRect* rect, int depth);
    // Unregisters the object; every field of the service that names it is cleared.
    virtual ~WindowMouse();
    WindowMouse(const WindowMouse&) = delete;
    WindowMouse& operator=(const WindowMouse&) = delete;

    // Coordinates are relative to the object's rectangle unless said otherwise.
    virtual void procHover(int /*x*/, int /*y*/) {}
    // x and y less the drag offset.
    virtual void procDrag(int /*x*/, int /*y*/) {}
    virtual void procDragCancel() {}
    // A key during this object's drag (virtual-key code); true when consumed.
    virtual bool procDragKey(unsigned /*key*/) { return false; }
    // The key this object holds was released (also procKeyRelease when the hold ended otherwise).
    virtual void procKeyRelease() {}
    virtual void procLeftDown(int /*x*/, int /*y*/) {}
    virtual void procLeftUp(int /*x*/, int /*y*/) {}
    virtual void procRightDown(int /*x*/, int /*y*/) {}
    virtual void procRightUp(int /*x*/, int /*y*/) {}
    virtual void procEnter() {}
    virtual void procLeave() {}
    // The mouse was taken from this object while it held it.
    virtual void procCaptureEnd() {}
    // The delta is signed, 120 a notch.
    virtual void procWheel(int /*x*/, int /*y*/, int /*delta*/) {}
    virtual bool canWheel() { return true; }
    virtual bool procKeyDown(unsigned /*key*/) { return false; }
    // One UTF-16 code unit.
    virtual bool procChar(char16_t /*character*/) { return false; }
    // The result of an input-method composition: each unit to procChar in order; the last answer.
    virtual bool procString(const std::u16string& text);
    // The object that takes the focus, or null.
    virtual void procFocusLost(WindowMouse* /*next*/) {}
    virtual void procContextMenu(int /*x*/, int /*y*/) {}
    // True: this object takes the input method's text.
    virtual bool procFocusIme(ImeState& /*state*/) { return false; }
    virtual bool procDropOver(int /*x*/, int /*y*/, DropRecord& /*record*/) { return false; }
    virtual bool procDrop(int /*x*/, int /*y*/, DropRecord& /*record*/) { return false; }
    virtual void procDropLeave() {}
    // The files were let go over this object although its last answer refused them (procDropLeave
    // follows): the place to say why nothing happens.
    virtual void procDropRefused(int /*x*/, int /*y*/, DropRecord& /*record*/) {}
    // Null when the pick was cancelled.
    virtual void procColorPick(const PickedColour* /*colour*/) {}
    // The pointer rested on the object.
    virtual void procToolTip() {}

    // Asks for the next rest and leave notices while this object is the hovered one, so that
    // procToolTip comes again after the pointer moved to a new spot inside it.
    void trackMouseEvent();
    // A drag is in progress and this object holds the mouse.
    bool isDragging() const;
    // Starts picking a colour from the screen for this object (ended by the next click, key,
    // right press, context menu or deactivation).
    void startColorPick();

    bool pressed = false;
    bool hovered = false;
    bool focused = false;
    bool enabled = true; // a disabled object still wins hit tests and so blocks those beneath
    bool visible = true;
    bool contextMenuTarget = false;
    bool rightButtonTarget = false;
    bool wheelTarget = false;
    bool dropTarget = false;
    WindowMouseService* service = nullptr; // null once the service is gone
    Media::PixelRect* rect = nullptr;
    int depth = 0;

private:
    friend class WindowMouseService;
    std::uint64_t registration_ = 0; // breaks hit-test ties: the earlier registered object wins
};

} // namespace Window
