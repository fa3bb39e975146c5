/*
 * Turns the window's input messages into calls on the registered objects. dispatchMessage picks a
 * target by hit test, by focus or by a running hold, pick or drag, and calls its handler in
 * coordinates relative to its rectangle. A press makes the target pressedObject_, which then wins
 * every hit test until the capture ends, but it counts as holding the mouse only once its handler
 * calls beginDrag. Handlers may destroy objects or dispatch further messages, so state is mostly
 * cleared before a handler runs, targets are kept in a Watch, and dispatchBusy_ keeps nested
 * pointer messages away from the objects.
 */
#include "ui/window/window_mouse_service.h"

#include "foundation/hook.h"
#include "foundation/setting_service.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace Window {
namespace {

// The answers that the program's wiring and the panels fill in the mouse service's seams.
bool mouseSeamFilled(bool (*test)(const WindowMouseService::Seams&)) {
    // The existence test comes first, so a probe that runs while there is no service answers false
    // instead of asking for it.
    return WindowMouseService::exists() && test(WindowMouseService::get().seams);
}
const System::HookProbe mouseSeamHooks[] = {
    System::HookProbe{
        {"Window::WindowMouseService::Seams::executeShortcut", "shortcut table", "no key is a shortcut"},
        [] { return mouseSeamFilled([](const auto& seams) { return static_cast<bool>(seams.executeShortcut); }); }},
    System::HookProbe{
        {"Window::WindowMouseService::Seams::hideMoveToolTip", "tooltips", "there is no tooltip to hide"},
        [] { return mouseSeamFilled([](const auto& seams) { return static_cast<bool>(seams.hideMoveToolTip); }); }},
    System::HookProbe{
        {"Window::WindowMouseService::Seams::hideCursorToolTip", "tooltips and file drops",
         "there is no tooltip to hide"},
        [] { return mouseSeamFilled([](const auto& seams) { return static_cast<bool>(seams.hideCursorToolTip); }); }},
};

} // namespace

// These objects are told apart by address: the service keeps pointers to them and compares those.
// A copy of hidden would therefore not lock the pointer during a drag.
const MouseCursor MouseCursor::hidden{0, true};
const MouseCursor MouseCursor::arrow{32512, true};
const MouseCursor MouseCursor::iBeam{32513, true};
const MouseCursor MouseCursor::wait{32514, true};
const MouseCursor MouseCursor::sizeWestEast{32644, true};
const MouseCursor MouseCursor::sizeNorthSouth{32645, true};
const MouseCursor MouseCursor::sizeAll{32646, true};
const MouseCursor MouseCursor::no{32648, true};
const MouseCursor MouseCursor::hand{32649, true};
const MouseCursor MouseCursor::appStarting{32650, true};
const MouseCursor MouseCursor::system32652{32652, true};
const MouseCursor MouseCursor::system32653{32653, true};
const MouseCursor MouseCursor::program129{129, false};
const MouseCursor MouseCursor::program130{130, false};
const MouseCursor MouseCursor::program143{143, false};

// The clock is monotonic and its zero point is arbitrary, so only differences between two readings
// mean anything. Setting the system time does not disturb the double-click, drag and wheel
// intervals.
std::int64_t InputPlatform::tickCount() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Keeps a handler's target in a variable that the object's destruction clears, so that nothing
// is read from an object that a handler destroyed (a panel rebuilding its controls on a click).
class WindowMouseService::Watch {
public:
    Watch(WindowMouseService& service, WindowMouse* object) : service_(service), object_(object) {
        // The service gets the address of this member, not the object's. unregisterMouse writes
        // null through it, which is why a Watch must not be copied and takes its entry out again
        // when it ends.
        service_.watches_.push_back(&object_);
    }
    ~Watch() { std::erase(service_.watches_, &object_); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    WindowMouse* get() const { return object_; }
    WindowMouse* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    WindowMouseService& service_;
    WindowMouse* object_;
};

namespace {

// The dispatch that handed out a target clears the busy flag when it is done, also on an exception.
class BusyScope {
public:
    // Ownership is settled on entry: a scope that finds the flag already set belongs to a nested
    // dispatch and leaves it set at the end, because the outer handler is still running.
    explicit BusyScope(bool& busy) : busy_(busy), owner_(!busy) {}
    ~BusyScope() {
        if (owner_) busy_ = false;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
    bool owner_;
};

bool isArrowKey(unsigned key) { return key >= 37 && key <= 40; }

} // namespace

WindowMouseService::WindowMouseService() {
    if (System::Service<Setting::SettingService>::exists()) {
        const auto& system = Setting::SettingService::get().system;
        metrics.dragWidth = system.dragWidth;
        metrics.dragHeight = system.dragHeight;
        metrics.doubleClickTime = system.doubleClickTime;
    }
}

// Objects may outlive the service. With a null pointer their destructors skip the unregistering
// that would otherwise reach into a destroyed service.
WindowMouseService::~WindowMouseService() {
    for (WindowMouse* object : objects_) object->service = nullptr;
}

void WindowMouseService::setPlatform(InputPlatform* platform) {
    // Null brings back the built-in fallback, so platform_ can be used without a test afterwards.
    // The service only keeps the pointer, so a platform must live until it is replaced.
    platform_ = platform ? platform : &fallbackPlatform_;
    appliedCursor_ = nullptr; // a new window shows none of ours yet
}

void WindowMouseService::registerMouse(WindowMouse& object) {
    object.service = this;
    // The number only grows and is not given out again, so it keeps the order of registration even
    // after removals have shuffled objects_.
    object.registration_ = ++registrations_;
    objects_.push_back(&object);
}

void WindowMouseService::unregisterMouse(WindowMouse& object) {
    // The hover tip of an object that is gone (a list row rebuilt during playback) tells of nothing.
    if (hovered_ == &object && seams.hideMoveToolTip) seams.hideMoveToolTip();
    const auto found = std::find(objects_.begin(), objects_.end(), &object);
    if (found != objects_.end()) {
        *found = objects_.back();
        // The last entry has filled the gap, so removal moves no other entries but changes the
        // order of the list. Hit tests therefore must not depend on list order.
        objects_.pop_back();
    }
    for (WindowMouse** field :
         {&focus_, &pressedObject_, &hovered_, &dropObject_, &heldKeyObject_, &colorPick_, &lastWheelObject_}) {
        if (*field == &object) *field = nullptr;
    }
    // Handlers may be running further up the call stack with this object as their target. Nulling
    // their Watch variables makes their later tests of the target fail instead of reading a
    // destroyed object.
    for (WindowMouse** watched : watches_) {
        if (*watched == &object) *watched = nullptr;
    }
}

bool WindowMouseService::isRegistered(const WindowMouse& object) const {
    return std::find(objects_.begin(), objects_.end(), &object) != objects_.end();
}

// Picks the visible object under the point with the greatest depth. At equal depth the one whose
// centre is nearer wins, by horizontal plus vertical distance. With equal y values, rectangles at
// x 0 width 100 and x 60 width 20 have their centres at 50 and 70; at x 65 the distances are 15
// and 5, so the second wins.
template <typename Predicate>
WindowMouse* WindowMouseService::findTarget(int x, int y, Predicate predicate) const {
    // While an object is pressed it gets everything, without a look at the point, its visibility,
    // its enabled flag or the predicate. That is how a drag goes on outside the rectangle.
    if (pressedObject_) return pressedObject_;
    WindowMouse* best = nullptr;
    long long bestDistance = 0;
    for (WindowMouse* object : objects_) {
        const Media::PixelRect* r = object->rect;
        if (!object->visible || !r) continue;
        // The right and bottom edges are exclusive: x 10 with width 20 covers 10 to 29, so
        // adjoining rectangles do not both claim a pixel.
        if (x < r->x || x >= r->x + r->width || y < r->y || y >= r->y + r->height) continue;
        if (best && object->depth < best->depth) continue;
        const long long distance = std::llabs(static_cast<long long>(r->x) + r->width / 2 - x) +
                                   std::llabs(static_cast<long long>(r->y) + r->height / 2 - y);
        if (best && object->depth == best->depth) {
            if (distance > bestDistance) continue;
            // Further ties go to the earlier registered object, so that clicks are reproducible.
            if (distance == bestDistance && object->registration_ > best->registration_) continue;
        }
        // The predicate is asked last, only of an object that would become the best so far. One
        // that fails it is passed over and lets those beneath through, so a disabled object blocks
        // only the kinds of input it is a target for.
        if (!predicate(*object)) continue;
        best = object;
        bestDistance = distance;
    }
    if (best && !best->enabled) return nullptr; // a disabled object blocks those beneath it
    return best;
}

WindowMouse* WindowMouseService::handOut(WindowMouse* target) {
    // Only a real target sets the flag. While it is set every hit test answers null, so a handler
    // still running cannot have a second target handed out beneath it.
    if (!target || dispatchBusy_) return nullptr;
    dispatchBusy_ = true;
    return target;
}

WindowMouse* WindowMouseService::hitTest(int x, int y) {
    return handOut(findTarget(x, y, [](WindowMouse&) { return true; }));
}

WindowMouse* WindowMouseService::hitTestIf(int x, int y, const std::function<bool(WindowMouse&)>& predicate) {
    return handOut(findTarget(x, y, predicate));
}

// Example with a doubleClickTime of 500: after a turn at tick 1000 another object is refused at
// 1300, since 300 is not above 500, and admitted from 1501 on. Each turn that reaches an object
// restarts the interval.
bool WindowMouseService::wheelTarget(WindowMouse& object, std::int64_t now) const {
    // Wheel latching: during a burst of turns another object under the pointer does not take over.
    return object.wheelTarget && object.canWheel() &&
           (&object == lastWheelObject_ || now - lastWheelTick_ > metrics.doubleClickTime);
}

void WindowMouseService::leaveHovered() {
    WindowMouse* object = hovered_;
    // Cleared before procLeave, so a handler that dispatches or destroys the object finds no
    // hovered object left to leave a second time.
    hovered_ = nullptr;
    if (object && object->hovered) {
        object->hovered = false;
        platform_->trackMouse(false);
        object->procLeave();
    }
}

void WindowMouseService::leaveDrop() {
    if (seams.hideCursorToolTip) seams.hideCursorToolTip();
    WindowMouse* object = dropObject_;
    dropObject_ = nullptr;
    if (object) object->procDropLeave();
}

void WindowMouseService::switchPressed(WindowMouse* target) {
    if (target == pressedObject_) return;
    WindowMouse* old = pressedObject_;
    // The old hold is fully ended before procCaptureEnd runs, so isDragging already answers false
    // inside that handler.
    pressedObject_ = nullptr;
    dragMode_ = false;
    if (old && old->pressed) {
        old->pressed = false;
        old->procCaptureEnd();
    }
    pressedObject_ = target;
}

void WindowMouseService::releaseCapture() {
    // The window system tells the end of a capture as a message of its own, at once.
    if (!captured_) return;
    InputMessage changed;
    changed.kind = InputKind::CaptureChanged;
    dispatchMessage(changed);
}

void WindowMouseService::pressBookkeeping(const InputMessage& message) {
    if (seams.hideMoveToolTip) seams.hideMoveToolTip();
    platform_->setKeyboardFocus();
    const std::int64_t now = platform_->tickCount();
    const Point at{message.x, message.y};
    // A double click needs the same button, the same pixel and less than doubleClickTime since the
    // stored press. With 500 and a first press at tick 0, presses at 200 and 450 both count, while
    // one at 520 starts a new series.
    if (message.kind == lastPressKind_ && now - lastPressTick_ < metrics.doubleClickTime && at == lastPress_) {
        doubleClick_ = true; // the last press stays, so a third quick press counts again
        return;
    }
    lastPressKind_ = message.kind;
    lastPressTick_ = now;
    lastPress_ = at;
    doubleClick_ = false;
    if (!(at == lastMove_)) {
        // Hovering is brought up to date before the press.
        InputMessage move = message;
        move.kind = InputKind::MouseMove;
        // This nested move hands out and gives back its own target before the press does its hit
        // test. Were the press to take its target first, the busy flag would make the move end
        // without effect.
        dispatchMessage(move);
    }
}

namespace {

// Pointer messages and what they answer when they reach no object.
std::optional<bool> pointerAnswer(InputKind kind) {
    switch (kind) {
    case InputKind::MouseMove:
    case InputKind::MouseLeave:
    case InputKind::MouseHover:
    case InputKind::ContextMenu:
    case InputKind::Wheel: return true;
    case InputKind::LeftDown:
    case InputKind::RightDown:
    case InputKind::LeftUp:
    case InputKind::RightUp: return false;
    default: return std::nullopt;
    }
}

} // namespace

bool WindowMouseService::dispatchMessage(const InputMessage& message) {
    // A handler's own loop (a pop-up menu shown from a release, a dialog) dispatches what arrives
    // meanwhile: a pointer message then reaches no object, and leaves the hovered, pressed and
    // focus objects to the handler still running, which its own message would end.
    if (dispatchBusy_)
        if (const auto answer = pointerAnswer(message.kind)) return *answer;
    // Messages that are not pointer messages still get this far during a handler. The
    // CaptureChanged sent from a release depends on that.
    BusyScope busy(dispatchBusy_);
    const int x = message.x;
    const int y = message.y;
    // Turns client coordinates into the target's own: a pointer at x 130 over a rectangle at x 100
    // gives 30. The target must not be null here.
    const auto local = [&](const Watch& target, auto&& call) { call(x - target->rect->x, y - target->rect->y); };
    switch (message.kind) {
    case InputKind::Activate:
        if (message.active)
            checkHeldKey();
        else if (colorPick_)
            finishColorPick();
        return false;
    case InputKind::KillFocus: releaseFocus(nullptr); return true;
    case InputKind::ContextMenu: {
        if (colorPick_) cancelColorPick();
        Watch target(*this, hitTestIf(x, y, [](WindowMouse& o) { return o.contextMenuTarget; }));
        if (target) local(target, [&](int lx, int ly) { target->procContextMenu(lx, ly); });
        return true;
    }
    case InputKind::MouseLeave:
        // A tip that goes at the next move goes now: the next move may come from another window.
        if (seams.hideMoveToolTip) seams.hideMoveToolTip();
        leaveHovered();
        // The pointer may come back without moving (a menu's grab took it away and gave it back):
        // a move or a press at the same point then finds what lies under it again.
        lastMove_ = {INT32_MIN, INT32_MIN};
        return true;
    case InputKind::MouseHover:
        // An object that holds the mouse gets no tooltip.
        if (hovered_ && !hovered_->pressed) hovered_->procToolTip();
        return true;
    case InputKind::MouseMove: return dispatchMove(message);
    case InputKind::LeftDown:
    case InputKind::RightDown: {
        const bool left = message.kind == InputKind::LeftDown;
        if (colorPick_) {
            if (left) {
                // The left click that ends a pick is used up and reaches no object. A right press
                // only cancels the pick and then goes on as an ordinary press.
                finishColorPick();
                return false;
            }
            cancelColorPick();
        }
        pressBookkeeping(message);
        setCapture();
        Watch target(*this, left ? hitTest(x, y) : hitTestIf(x, y, [](WindowMouse& o) { return o.rightButtonTarget; }));
        // A press anywhere else than on the focus object takes the focus away.
        releaseFocus(target.get());
        switchPressed(target.get());
        // If a second button goes down while the object holds the mouse, the hit test returns that
        // same object, and this test keeps it from getting another press in the middle of its
        // drag.
        if (target && !target->pressed) {
            if (left)
                local(target, [&](int lx, int ly) { target->procLeftDown(lx, ly); });
            else
                local(target, [&](int lx, int ly) { target->procRightDown(lx, ly); });
        }
        updateWindowCursor();
        // True only if the object took the mouse with beginDrag, here or at an earlier press. An
        // object destroyed by its own handler counts as not pressed.
        return target && target->pressed;
    }
    case InputKind::LeftUp:
    case InputKind::RightUp: {
        const bool left = message.kind == InputKind::LeftUp;
        Watch target(*this, left ? hitTest(x, y) : hitTestIf(x, y, [](WindowMouse& o) { return o.rightButtonTarget; }));
        // The release goes only to an object that called beginDrag at the press. One that merely
        // received procLeftDown or procRightDown hears nothing.
        if (target && target->pressed) {
            if (left)
                local(target, [&](int lx, int ly) { target->procLeftUp(lx, ly); });
            else
                local(target, [&](int lx, int ly) { target->procRightUp(lx, ly); });
        }
        updateWindowCursor();
        // A right click that took the focus from a field still opens the menu of what it hit.
        const bool answer = target && target->pressed && dragStarted_;
        // The answer must be worked out before this, because ending the capture clears the pressed
        // flag. An object still pressed after its release handler also gets procCaptureEnd from
        // here.
        releaseCapture();
        return answer;
    }
    case InputKind::CaptureChanged: {
        captured_ = false;
        WindowMouse* object = pressedObject_;
        pressedObject_ = nullptr;
        if (object && object->pressed) {
            Watch watched(*this, object);
            object->pressed = false;
            object->procCaptureEnd();
        }
        dragMode_ = false;
        currentCursor = defaultCursor_;
        updateWindowCursor();
        return true;
    }
    case InputKind::Wheel: {
        const std::int64_t now = platform_->tickCount();
        Watch target(*this, hitTestIf(x, y, [&](WindowMouse& o) { return wheelTarget(o, now); }));
        releaseFocus(target.get());
        if (target) {
            // Recorded before the handler runs, so that unregisterMouse can clear the field if
            // procWheel destroys the object.
            lastWheelObject_ = target.get();
            lastWheelTick_ = now;
            local(target, [&](int lx, int ly) { target->procWheel(lx, ly, message.wheelDelta); });
        }
        updateWindowCursor();
        return true;
    }
    case InputKind::KeyDown: return dispatchKeyDown(message);
    case InputKind::KeyUp:
        if (heldKeyObject_ && message.key == heldKey_) {
            WindowMouse* object = heldKeyObject_;
            // Forgotten before the call, so the handler may begin a new hold with holdKey, which
            // refuses while another is in place.
            heldKeyObject_ = nullptr;
            object->procKeyRelease();
        }
        return false;
    case InputKind::Char: return focus_ ? focus_->procChar(static_cast<char16_t>(message.key & 0xFFFF)) : false;
    case InputKind::SysKeyDown:
        if (platform_->nextKeyDownIs(message.key)) return false;
        if (colorPick_) cancelColorPick();
        // The answer is kept because the SysChar case repeats it instead of asking the shortcut
        // table again.
        systemKeyAnswer_ = seams.executeShortcut && seams.executeShortcut(message.key, message.modifiers);
        return systemKeyAnswer_;
    case InputKind::SysChar: return systemKeyAnswer_;
    // Nothing is delivered here: composed text reaches the focus object through ImeComposition and
    // procString.
    case InputKind::ImeChar: return true;
    case InputKind::ImeStartComposition:
        // If no focus object wants the composed text, the input method is detached from the
        // window. It stays so until takeFocus attaches it again.
        if (focus_ && focus_->procFocusIme(ime_)) return false;
        if (ime_.associated) {
            platform_->associateInputMethod(false);
            ime_.associated = false;
        }
        return false;
    case InputKind::ImeComposition:
        if (focus_ && ime_.associated && !message.text.empty()) focus_->procString(message.text);
        return false;
    case InputKind::DropOver:
    case InputKind::Drop:
    case InputKind::DropRefused: return dispatchDrop(message);
    case InputKind::DropLeave: leaveDrop(); return true;
    }
    return false;
}

bool WindowMouseService::dispatchMove(const InputMessage& message) {
    const Point at{message.x, message.y};
    if (!(at == lastMove_) && seams.hideMoveToolTip) seams.hideMoveToolTip();
    if (dragMode_ && currentCursor == &MouseCursor::hidden) {
        // The locked pointer: it is put back where it was, and only the horizontal way it went is
        // added to the offset, so the dragged object keeps receiving growing or shrinking x values.
        const ScreenPoint pointer{message.screenX, message.screenY};
        if (dragStarted_ && !(pointer == lockPoint_)) {
            // Example: locked at screen x 400 with an offset of 50, a pointer found at 410 adds
            // 400 - 410 = -10, so the offset becomes 40. The move that finds the pointer back at
            // the lock point passes through to procDrag, which then gets an x larger by 10. That
            // move repeats an old position, so the test for an unchanged point is left to the
            // other branch.
            dragOffsetX_ += lockPoint_.x - pointer.x;
            platform_->warpPointer(lockPoint_);
            return true;
        }
    } else {
        if (at == lastMove_) return true;
        lastMove_ = at;
    }
    // The position is stored above even during a pick, because finishColorPick needs it to tell
    // whether the pointer is over the picking object.
    if (colorPick_) return true;
    if (dragMode_) {
        if (!dragStarted_) {
            const int dx = std::abs(message.x - lastPress_.x);
            const int dy = std::abs(message.y - lastPress_.y);
            if (dx == 0 && dy == 0) return true;
            // A drag starts once either distance reaches its limit or the press is old enough.
            // With limits of 4 by 4 and 500 ms, a move by 3 and 2 is ignored after 100 ms but
            // starts the drag after 600 ms. A pointer that has not moved at all does not start it.
            if (dx < metrics.dragWidth && dy < metrics.dragHeight &&
                platform_->tickCount() - lastPressTick_ < metrics.doubleClickTime)
                return true;
            dragStarted_ = true;
        }
        Watch target(*this, hitTest(message.x, message.y));
        if (target && target->pressed) target->procDrag(message.x - dragOffsetX_, message.y - dragOffsetY_);
        updateWindowCursor();
        return true;
    }
    // The cursor falls back to the default for each move and the hover handlers may choose
    // another. It is applied only at the end, so the window does not flicker between the two.
    currentCursor = defaultCursor_;
    Watch target(*this, hitTest(message.x, message.y));
    if (target.get() != hovered_) {
        // The old object leaves before the new one enters. Its procLeave may destroy the new
        // target, so the target is tested again afterwards.
        leaveHovered();
        if (target) {
            hovered_ = target.get();
            target->hovered = true;
            platform_->trackMouse(true);
            target->procEnter();
        }
    }
    if (target) target->procHover(message.x - target->rect->x, message.y - target->rect->y);
    updateWindowCursor();
    return true;
}

bool WindowMouseService::dispatchKeyDown(const InputMessage& message) {
    // Key repeats that pile up are collapsed.
    if (platform_->nextKeyDownIs(message.key)) return false;
    if (colorPick_) cancelColorPick();
    if (dragMode_ && pressedObject_) {
        // An arrow key starts the drag without any pointer movement, so the release then answers
        // as after a real drag.
        if (isArrowKey(message.key)) dragStarted_ = true;
        if (pressedObject_->procDragKey(message.key)) return true;
    }
    // Keys never reach the shortcut table while an object has the focus: the focused object decides.
    if (focus_) return focus_->procKeyDown(message.key);
    return seams.executeShortcut && seams.executeShortcut(message.key, message.modifiers);
}

bool WindowMouseService::dispatchDrop(const InputMessage& message) {
    if (!message.drop || message.drop->files.empty()) return true;
    DropRecord& record = *message.drop;
    const bool over = message.kind == InputKind::DropOver;
    Watch target(*this, hitTestIf(message.x, message.y, [](WindowMouse& o) { return o.dropTarget; }));
    if (!over && seams.hideCursorToolTip) seams.hideCursorToolTip();
    if (target.get() != dropObject_) {
        // The previous object hears of the leave first. The target is then read again from the
        // Watch, which is null if that handler destroyed it.
        leaveDrop();
        dropObject_ = target.get();
    }
    if (!target) return true;
    const int lx = message.x - target->rect->x;
    const int ly = message.y - target->rect->y;
    if (over) {
        if (target->procDropOver(lx, ly, record)) {
            // The service only ever raises this flag; a refusal leaves the value that came in with
            // the record.
            record.accepted = true;
            if (!platform_->isForeground()) platform_->bringToForeground();
        }
    } else if (message.kind == InputKind::DropRefused) {
        target->procDropRefused(lx, ly, record);
    } else if (target->procDrop(lx, ly, record)) {
        record.accepted = true;
    }
    return true;
}

// Called from a press handler to keep the mouse; without a pressed object and with no drag running
// it does nothing. The offset is relative to the rectangle: with the rectangle at x 100 and an
// offset of 30, the stored value is 130, and a pointer at 150 gives procDrag an x of 20. The
// rectangle is read only now, so moving it during the drag does not shift the values. The cursor
// is kept by pointer and must stay alive.
void WindowMouseService::beginDrag(int offsetX, int offsetY, const MouseCursor* cursor) {
    if (pressedObject_) {
        pressedObject_->pressed = true;
        dragMode_ = true;
        dragStarted_ = false;
        dragOffsetX_ = offsetX + pressedObject_->rect->x;
        dragOffsetY_ = offsetY + pressedObject_->rect->y;
    } else if (!dragMode_) {
        return;
    }
    currentCursor = cursor;
    if (cursor == &MouseCursor::hidden) lockPoint_ = platform_->pointerPosition();
}

void WindowMouseService::setDragOrigin(int x, int y) {
    if (!dragMode_ || !pressedObject_) return;
    dragOffsetX_ = x + pressedObject_->rect->x;
    dragOffsetY_ = y + pressedObject_->rect->y;
}

// Ends the drag but leaves pressedObject_ in place, so the rest of the press still goes to this
// object and not to what lies beneath. With pressed cleared it gets neither a release nor
// procCaptureEnd.
void WindowMouseService::cancelDrag() {
    if (!pressedObject_) return;
    Watch object(*this, pressedObject_);
    object->pressed = false;
    if (dragMode_) {
        dragMode_ = false;
        object->procDragCancel();
    }
    currentCursor = defaultCursor_;
}

void WindowMouseService::takeFocus(WindowMouse& object) {
    if (focus_ == &object) return;
    Watch watched(*this, &object);
    // The old focus object is told null, not its successor. Its handler may destroy the object
    // that is to take the focus, hence the Watch. This call also detaches the input method, which
    // is attached again below.
    releaseFocus(nullptr);
    if (!watched) return;
    focus_ = &object;
    object.focused = true;
    platform_->setKeyboardFocus();
    if (!ime_.associated) {
        platform_->associateInputMethod(true);
        ime_.associated = true;
    }
}

bool WindowMouseService::releaseFocus(WindowMouse* next) {
    if (!focus_ || focus_ == next) return false;
    // The focus is cleared before the object hears of it, so that its handler may hand the focus on.
    WindowMouse* object = focus_;
    focus_ = nullptr;
    if (object->focused) {
        object->focused = false;
        object->procFocusLost(next);
    }
    if (ime_.associated) {
        platform_->associateInputMethod(false);
        ime_.associated = false;
    }
    // The value heldWhileFocused stands for no real key: such a hold lasts as long as there is a
    // focus, so it ends here and not at a KeyUp.
    if (heldKey_ == heldWhileFocused && heldKeyObject_) {
        WindowMouse* holder = heldKeyObject_;
        heldKeyObject_ = nullptr;
        holder->procKeyRelease();
    }
    currentCursor = defaultCursor_;
    updateWindowCursor();
    return true;
}

void WindowMouseService::holdKey(WindowMouse& object, unsigned key) {
    // The first holder keeps its hold; a later request is ignored until procKeyRelease has been
    // sent or the holder is gone.
    if (heldKeyObject_) return;
    heldKeyObject_ = &object;
    heldKey_ = key;
}

// Run when the window becomes active, since a key let go while another window was active sent no
// KeyUp here.
void WindowMouseService::checkHeldKey() {
    if (!heldKeyObject_) return;
    const bool held = heldKey_ == heldWhileFocused ? focus_ != nullptr : platform_->isKeyDown(heldKey_);
    if (held) return;
    WindowMouse* object = heldKeyObject_;
    heldKeyObject_ = nullptr;
    object->procKeyRelease();
}

void WindowMouseService::startColorPick(WindowMouse& object) {
    if (colorPick_ == &object) return;
    Watch watched(*this, &object);
    if (colorPick_) cancelColorPick();
    // The object that starts the pick is often the one just pressed, so its own procCaptureEnd or
    // procLeave can run here and may destroy it. The Watch decides whether the pick still begins.
    switchPressed(nullptr);
    dragMode_ = false;
    leaveHovered();
    if (!watched) return;
    colorPick_ = &object;
    currentCursor = &MouseCursor::program130;
}

void WindowMouseService::cancelColorPick() {
    WindowMouse* object = colorPick_;
    // Cleared first, so that the handler can start a new pick from within procColorPick.
    colorPick_ = nullptr;
    currentCursor = defaultCursor_;
    if (object) object->procColorPick(nullptr);
}

void WindowMouseService::finishColorPick() {
    WindowMouse* object = colorPick_;
    colorPick_ = nullptr;
    currentCursor = defaultCursor_;
    if (!object) return;
    const Media::PixelRect* r = object->rect;
    // A pick ended over the picking control itself is a cancel; elsewhere the screen pixel counts.
    const bool inside = r && lastMove_.x >= r->x && lastMove_.x < r->x + r->width && lastMove_.y >= r->y &&
                        lastMove_.y < r->y + r->height;
    std::optional<PickedColour> colour;
    // Deactivation also ends a pick this way, so a click on another window reads the pixel there.
    // After MouseLeave lastMove_ lies outside any ordinary rectangle, so such a pick is not taken
    // for one over the control. If the platform returns no colour, the object gets null as for a
    // cancel.
    if (!inside) colour = platform_->screenPixel(platform_->pointerPosition());
    object->procColorPick(colour ? &*colour : nullptr);
}

bool WindowMouseService::takeCharactersDiscarded() {
    const bool discarded = charactersDiscarded_;
    charactersDiscarded_ = false;
    return discarded;
}

void WindowMouseService::updateWindowCursor() {
    // Compares pointers, so an unchanged cursor costs no platform call. setPlatform sets
    // appliedCursor_ to null to force the next one through.
    if (currentCursor == appliedCursor_) return;
    appliedCursor_ = currentCursor;
    platform_->applyCursor(*currentCursor);
}

} // namespace Window
