#pragma once
// Turns the main window's input into calls of the WindowMouse operations: keeps the list of every
// registered object, hit-tests them by depth, and holds the input state all of them share (the
// hovered object, the object that holds the mouse, the drag, the keyboard focus, the input method,
// a held key, colour picking, double clicks, wheel latching and the pointer's cursor).
//
// The window's events arrive as InputMessage records (the GDK adapter of the window service makes
// them), and what the dispatcher asks of the system goes through InputPlatform, so that dispatch
// runs the same without a display. Main thread only.
#include "foundation/service.h"
#include "ui/window/window_mouse.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Window {

// The kinds of input record, one per message of the window that the dispatcher handles.
enum class InputKind {
    Activate, // `active` tells whether the window became active or inactive
    KillFocus,
    ContextMenu,
    MouseLeave,
    MouseHover,
    MouseMove,
    LeftDown,
    LeftUp,
    RightDown,
    RightUp,
    CaptureChanged,
    Wheel,
    KeyDown,
    KeyUp,
    Char,
    SysKeyDown,
    SysChar,
    ImeChar,
    ImeStartComposition,
    ImeComposition, // `text` holds the result string
    DropOver,
    Drop,
    DropLeave,
    DropRefused, // let go where the last over was refused
};

// Modifier bits of a key record, the same as those of shortcut key codes.
enum KeyModifier : unsigned { ModifierAlt = 0x1000, ModifierShift = 0x2000, ModifierControl = 0x4000 };

struct InputMessage {
    InputKind kind = InputKind::MouseMove;
    int x = 0; // client pixels
    int y = 0;
    int screenX = 0;
    int screenY = 0;
    int wheelDelta = 0; // signed, 120 a notch
    unsigned key = 0; // virtual-key code; for Char and SysChar the UTF-16 unit
    unsigned modifiers = 0; // KeyModifier bits held with a key
    bool active = false;
    std::u16string text;
    DropRecord* drop = nullptr;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

class WindowMouseService;

// What the dispatcher asks of the window system. The defaults stand for a window that is not
// there: time passes, nothing else happens.
class InputPlatform {
public:
    virtual ~InputPlatform() = default;
    // Milliseconds of a monotonic clock.
    virtual std::int64_t tickCount();
    // The next queued event presses the same key (a pile of key repeats).
    virtual bool nextKeyDownIs(unsigned /*key*/) { return false; }
    // Asks for the rest (hover) and leave notices, or cancels them.
    virtual void trackMouse(bool /*track*/) {}
    // Gives the keyboard focus to the main window when it lacks it.
    virtual void setKeyboardFocus() {}
    virtual ScreenPoint pointerPosition() { return {}; }
    virtual void warpPointer(ScreenPoint /*point*/) {}
    // The screen's pixel there; none where the screen cannot be read.
    virtual std::optional<PickedColour> screenPixel(ScreenPoint /*point*/) { return std::nullopt; }
    virtual void applyCursor(const struct MouseCursor& /*cursor*/) {}
    // Gives the input method the window's input, or takes it away.
    virtual void associateInputMethod(bool /*associate*/) {}
    // Where the input method places its composition window: the caret's cell in client pixels.
    virtual void setInputMethodArea(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
    virtual bool isKeyDown(unsigned /*key*/) { return false; }
    virtual bool isForeground() { return true; }
    virtual void bringToForeground() {}
};

// A pointer shape: a cursor of the system or of the program, or none (the hidden pointer).
// Records are compared by address; use the shared constants.
struct MouseCursor {
    int id = 0; // 0: hidden
    bool system = true;

    static const MouseCursor hidden;
    static const MouseCursor arrow; // 32512
    static const MouseCursor iBeam; // 32513
    static const MouseCursor wait; // 32514
    static const MouseCursor sizeWestEast; // 32644
    static const MouseCursor sizeNorthSouth; // 32645
    static const MouseCursor sizeAll; // 32646
    static const MouseCursor no; // 32648
    static const MouseCursor hand; // 32649
    static const MouseCursor appStarting; // 32650
    static const MouseCursor system32652;
    static const MouseCursor system32653;
    static const MouseCursor program129; // over a slider input's drag part
    static const MouseCursor program130; // dragging a slider input; colour picking
    static const MouseCursor program143; // dragging the panels' slider buttons
};

class WindowMouseService {
public:
    // The parts that later subsystems fill; empty, each does what its comment says.
    struct Seams {
        // The shortcut table, for a key no focus object takes (and for system keys): true when a
        // command ran. Empty: no key is a shortcut.
        std::function<bool(unsigned key, unsigned modifiers)> executeShortcut;
        // Hides a tooltip that hides at the next mouse move. Empty: there is none.
        std::function<void()> hideMoveToolTip;
        // Hides the tooltip beside the cursor while files are dragged. Empty: there is none.
        std::function<void()> hideCursorToolTip;
    };

    // The system's sizes and times that the dispatcher follows (read from the setting service
    // when it exists).
    struct Metrics {
        int dragWidth = 6;
        int dragHeight = 6;
        int doubleClickTime = 500; // ms
    };

    static constexpr unsigned heldWhileFocused = 65536; // the held key that lasts while some object has the focus

    WindowMouseService();
    // Objects still registered keep working without a service (their destructors do nothing).
    ~WindowMouseService();
    WindowMouseService(const WindowMouseService&) = delete;
    WindowMouseService& operator=(const WindowMouseService&) = delete;

    static WindowMouseService& acquire() { return System::Service<WindowMouseService>::acquire(); }
    static void release() { System::Service<WindowMouseService>::release(); }
    static bool exists() { return System::Service<WindowMouseService>::exists(); }
    static WindowMouseService& get() { return System::Service<WindowMouseService>::get(); }

    // The window system to talk to; null: none (the defaults of InputPlatform).
    void setPlatform(InputPlatform* platform);
    InputPlatform& platform() { return *platform_; }
    void setDefaultCursor(const MouseCursor* cursor) { defaultCursor_ = cursor; }

    // True when the message was handled (the window does nothing more with it).
    bool dispatchMessage(const InputMessage& message);

    // Answers the object under the client point (or the one that holds the mouse) and marks the
    // dispatch as busy; null while another dispatch is busy, or when a disabled object is on top.
    WindowMouse* hitTest(int x, int y);
    WindowMouse* hitTestIf(int x, int y, const std::function<bool(WindowMouse&)>& predicate);

    void registerMouse(WindowMouse& object);
    void unregisterMouse(WindowMouse& object);
    bool isRegistered(const WindowMouse& object) const;
    const std::vector<WindowMouse*>& objects() const { return objects_; }

    // From a press handler: the pressed object starts a drag; later moves come to its procDrag as
    // (x - offsetX, y - offsetY) in its own coordinates. The hidden cursor locks the pointer.
    void beginDrag(int offsetX, int offsetY, const MouseCursor* cursor);
    // While a drag is in progress: its offsets from a new grab point.
    void setDragOrigin(int x, int y);
    // From a press handler: the pressed object hands its press to another (a bar to its knob), which
    // then holds the mouse; nothing when no object is pressed.
    void passPress(WindowMouse& object) {
        if (pressedObject_ && pressedObject_->pressed) switchPressed(&object);
    }
    void cancelDrag();
    void takeFocus(WindowMouse& object);
    // False when there is no focus or the focus is `next`.
    bool releaseFocus(WindowMouse* next);
    // Keeps the object told (procKeyRelease) when the key goes up; heldWhileFocused: while some
    // object has the focus. Nothing when an object holds a key already.
    void holdKey(WindowMouse& object, unsigned key);
    // The ended hold is told to the object when its key is no longer down (after activation and
    // after a pop-up menu, which may have taken the key's release).
    void checkHeldKey();
    void startColorPick(WindowMouse& object);
    // From a key handler: the characters that the pending key press would produce are dropped.
    void discardPendingCharacters() { charactersDiscarded_ = true; }
    // Whether the last key press's characters were dropped; clears the mark.
    bool takeCharactersDiscarded();
    // Applies the current cursor when it is not the one shown.
    void updateWindowCursor();
    // The window shows none of our cursors (it was just realised): the next update applies one.
    void forgetAppliedCursor() { appliedCursor_ = nullptr; }

    // The current press completes a double click (same button, same point, within the time).
    bool isDoubleClick() const { return doubleClick_; }
    bool hasCapture() const { return captured_; }
    bool dragMode() const { return dragMode_; }
    bool dragStarted() const { return dragStarted_; }
    bool dispatchBusy() const { return dispatchBusy_; }
    // Sets the busy flag (a pop-up menu's loop keeps mouse input from objects); answers the old one.
    static bool setDispatchBusy(bool busy) { return std::exchange(dispatchBusy_, busy); }

    const MouseCursor* currentCursor = &MouseCursor::arrow; // handlers set it, usually when hovering or dragging
    const MouseCursor* appliedCursor() const { return appliedCursor_; }
    WindowMouse* focus() const { return focus_; }
    WindowMouse* pressedObject() const { return pressedObject_; }
    WindowMouse* hoveredObject() const { return hovered_; }
    WindowMouse* dropObject() const { return dropObject_; }
    WindowMouse* heldKeyObject() const { return heldKeyObject_; }
    unsigned heldKey() const { return heldKey_; }
    WindowMouse* colorPickObject() const { return colorPick_; }
    // The last client point a move was dispatched for.
    int lastMoveX() const { return lastMove_.x; }
    int lastMoveY() const { return lastMove_.y; }
    ImeState& imeState() { return ime_; }

    Seams seams;
    Metrics metrics;

private:
    friend class WindowMouse;
    class Watch;
    struct Point {
        int x = 0;
        int y = 0;
        bool operator==(const Point&) const = default;
    };

    template <typename Predicate>
    WindowMouse* findTarget(int x, int y, Predicate predicate) const;
    WindowMouse* handOut(WindowMouse* target);
    void leaveHovered();
    void leaveDrop();
    void pressBookkeeping(const InputMessage& message);
    void switchPressed(WindowMouse* target);
    void setCapture() { captured_ = true; }
    void releaseCapture();
    void finishColorPick();
    void cancelColorPick();
    bool dispatchMove(const InputMessage& message);
    bool dispatchKeyDown(const InputMessage& message);
    bool dispatchDrop(const InputMessage& message);
    bool wheelTarget(WindowMouse& object, std::int64_t now) const;

    InputPlatform fallbackPlatform_;
    InputPlatform* platform_ = &fallbackPlatform_;
    const MouseCursor* defaultCursor_ = &MouseCursor::arrow;
    const MouseCursor* appliedCursor_ = nullptr;
    std::vector<WindowMouse*> objects_; // removal puts the last entry into the freed place
    std::uint64_t registrations_ = 0;
    ImeState ime_;
    WindowMouse* focus_ = nullptr;
    WindowMouse* pressedObject_ = nullptr;
    WindowMouse* hovered_ = nullptr;
    WindowMouse* dropObject_ = nullptr;
    WindowMouse* heldKeyObject_ = nullptr;
    unsigned heldKey_ = 0;
    WindowMouse* colorPick_ = nullptr;
    bool dragMode_ = false;
    int dragOffsetX_ = 0;
    int dragOffsetY_ = 0;
    bool dragStarted_ = false;
    ScreenPoint lockPoint_;
    InputKind lastPressKind_ = InputKind::MouseMove;
    std::int64_t lastPressTick_ = 0;
    Point lastPress_;
    Point lastMove_{INT32_MIN, INT32_MIN}; // no move yet
    std::int64_t lastWheelTick_ = 0;
    WindowMouse* lastWheelObject_ = nullptr;
    bool doubleClick_ = false;
    bool systemKeyAnswer_ = false;
    bool captured_ = false;
    bool charactersDiscarded_ = false;
    std::vector<WindowMouse**> watches_; // handler targets that a destruction must clear
    // A hit test hands out a target only while this is clear; messages that arrive while a
    // handler runs a loop of its own (a pop-up menu, a dialog) so reach no object.
    static inline bool dispatchBusy_ = false;
};

} // namespace Window
