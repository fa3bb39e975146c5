#include "ui/window/window_mouse_service.h"

#include "tests/ui/window/mouse_probe.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using TestSupport::MouseProbe;
using Window::InputKind;
using Window::InputMessage;
using Window::MouseCursor;
using Window::WindowMouseService;
using Log = std::vector<std::string>;

// The window system as a test sees it: a clock it sets, a queue it fills, and a record of what
// was asked.
class FakePlatform : public Window::InputPlatform {
public:
    std::int64_t tickCount() override { return now; }
    bool nextKeyDownIs(unsigned key) override { return queuedKeyDown && *queuedKeyDown == key; }
    void trackMouse(bool track) override { tracking = track; }
    Window::ScreenPoint pointerPosition() override { return pointer; }
    void warpPointer(Window::ScreenPoint point) override {
        warps.push_back(point);
        pointer = point;
    }
    std::optional<Window::PickedColour> screenPixel(Window::ScreenPoint) override { return pixel; }
    void applyCursor(const MouseCursor& cursor) override { applied.push_back(&cursor); }
    bool isKeyDown(unsigned key) override { return key == keyDown; }

    std::int64_t now = 100000;
    std::optional<unsigned> queuedKeyDown;
    bool tracking = false;
    Window::ScreenPoint pointer;
    std::vector<Window::ScreenPoint> warps;
    std::optional<Window::PickedColour> pixel;
    std::vector<const MouseCursor*> applied;
    unsigned keyDown = 0;
};

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = &WindowMouseService::acquire();
        service->setPlatform(&platform);
        service->metrics = {4, 4, 500};
    }
    void TearDown() override {
        probes.clear();
        service->setPlatform(nullptr);
        WindowMouseService::release();
    }
    MouseProbe& add(const std::string& name, Media::PixelRect area, int depth) {
        probes.push_back(std::make_unique<MouseProbe>(log, name, area, depth));
        return *probes.back();
    }
    bool send(InputKind kind, int x = 0, int y = 0) {
        InputMessage message;
        message.kind = kind;
        message.x = x;
        message.y = y;
        return service->dispatchMessage(message);
    }
    bool key(InputKind kind, unsigned code) {
        InputMessage message;
        message.kind = kind;
        message.key = code;
        return service->dispatchMessage(message);
    }
    bool wheel(int x, int y, int delta) {
        InputMessage message;
        message.kind = InputKind::Wheel;
        message.x = x;
        message.y = y;
        message.wheelDelta = delta;
        return service->dispatchMessage(message);
    }
    // A full click: the button's release ends the capture as the window system does.
    void click(int x, int y) {
        send(InputKind::LeftDown, x, y);
        send(InputKind::LeftUp, x, y);
    }
    // The log entries of one kind of call, e.g. "leftDown".
    Log calls(const std::string& call) const {
        Log found;
        for (const auto& entry : log) {
            const auto dot = entry.find('.');
            const auto end = entry.find(' ');
            if (entry.substr(dot + 1, end == std::string::npos ? end : end - dot - 1) == call) found.push_back(entry);
        }
        return found;
    }

    FakePlatform platform;
    WindowMouseService* service = nullptr;
    Log log;
    std::vector<std::unique_ptr<MouseProbe>> probes;
};

TEST_F(DispatchTest, HitTestPrefersDepthThenTheNearerCentreThenTheEarlierRegistration) {
    add("panel", {0, 0, 400, 400}, 100);
    add("a", {0, 0, 100, 100}, 101); // centre (50, 50)
    add("b", {60, 0, 100, 100}, 101); // centre (110, 50)
    add("c", {60, 0, 100, 100}, 101); // same place as b, registered later
    struct Case {
        int x;
        int y;
        const char* expected;
    };
    const Case cases[] = {
        {70, 50, "a.leftDown 70,50"}, // 20 from a, 40 from b
        {90, 50, "b.leftDown 30,50"}, // 40 from a, 20 from b (and c, registered later)
        {80, 50, "a.leftDown 80,50"}, // 30 from each: equal distance, a was registered first
        {300, 300, "panel.leftDown 300,300"},
    };
    for (const Case& c : cases) {
        log.clear();
        platform.now += 1000;
        click(c.x, c.y);
        const Log downs = calls("leftDown");
        ASSERT_EQ(downs.size(), 1u) << c.x;
        EXPECT_EQ(downs[0], c.expected);
    }
    // A tie at equal depth and distance stays with the earlier registration after a removal
    // moved the last entry into the freed place.
    probes.erase(probes.begin() + 1); // a
    add("d", {60, 0, 100, 100}, 101);
    log.clear();
    click(90, 50);
    EXPECT_EQ(calls("leftDown"), Log{"b.leftDown 30,50"});
}

TEST_F(DispatchTest, ADisabledObjectOnTopBlocksThoseBeneath) {
    add("panel", {0, 0, 200, 200}, 100);
    MouseProbe& top = add("top", {10, 10, 50, 50}, 101);
    top.enabled = false;
    click(20, 20);
    EXPECT_TRUE(calls("leftDown").empty());
    // An invisible one takes no part at all.
    top.visible = false;
    platform.now += 1000;
    click(20, 20);
    EXPECT_EQ(calls("leftDown"), Log{"panel.leftDown 20,20"});
}

TEST_F(DispatchTest, RightButtonAndContextMenuGoOnlyToTheirTargets) {
    MouseProbe& panel = add("panel", {0, 0, 200, 200}, 100);
    panel.rightButtonTarget = true;
    panel.contextMenuTarget = true;
    add("button", {10, 10, 50, 50}, 101);
    send(InputKind::RightDown, 20, 20);
    send(InputKind::RightUp, 20, 20);
    send(InputKind::ContextMenu, 20, 20);
    EXPECT_EQ(calls("rightDown"), Log{"panel.rightDown 20,20"});
    EXPECT_EQ(calls("contextMenu"), Log{"panel.contextMenu 20,20"});
    // A plain left click still goes to the control on top.
    platform.now += 1000;
    click(20, 20);
    EXPECT_EQ(calls("leftDown"), Log{"button.leftDown 10,10"});
}

TEST_F(DispatchTest, PressMoveReleaseDragsWithOffsetsAndEndsTheCapture) {
    MouseProbe& handle = add("handle", {100, 50, 40, 40}, 101);
    handle.onLeftDown = [&](int x, int y) { service->beginDrag(x, y, &MouseCursor::sizeWestEast); };
    EXPECT_TRUE(send(InputKind::LeftDown, 110, 60)); // local (10, 10)
    EXPECT_TRUE(service->hasCapture());
    send(InputKind::MouseMove, 130, 61); // 20 px: the drag starts
    send(InputKind::MouseMove, 300, 300); // far outside: the object still gets it
    EXPECT_TRUE(send(InputKind::LeftUp, 300, 300));
    const Log expected{"handle.enter",        "handle.hover 10,10",    "handle.leftDown 10,10", "handle.drag 20,1",
                       "handle.drag 190,240", "handle.leftUp 200,250", "handle.captureEnd"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(service->hasCapture());
    EXPECT_EQ(service->pressedObject(), nullptr);
    EXPECT_EQ(platform.applied.back(), &MouseCursor::arrow); // the drag's cursor went back to the default
}

TEST_F(DispatchTest, ADragStartsPastTheDragSizeOrAfterTheDoubleClickTime) {
    MouseProbe& handle = add("handle", {0, 0, 100, 100}, 101);
    handle.onLeftDown = [&](int x, int y) { service->beginDrag(x, y, &MouseCursor::sizeAll); };
    struct Case {
        int dx;
        int waitMs;
        bool drags;
    };
    const Case cases[] = {{2, 0, false}, {2, 499, false}, {2, 501, true}, {4, 0, true}, {3, 0, false}};
    for (const Case& c : cases) {
        log.clear();
        platform.now += 5000;
        send(InputKind::LeftDown, 50, 50);
        platform.now += c.waitMs;
        send(InputKind::MouseMove, 50 + c.dx, 50);
        send(InputKind::LeftUp, 50 + c.dx, 50);
        EXPECT_EQ(!calls("drag").empty(), c.drags) << "dx " << c.dx << " after " << c.waitMs << " ms";
        send(InputKind::MouseMove, 0, 0); // away, so that the next press starts from a move
    }
}

TEST_F(DispatchTest, ADoubleClickIsTheSameButtonAtTheSamePointWithinTheTime) {
    MouseProbe& target = add("target", {0, 0, 100, 100}, 101);
    std::vector<bool> doubles;
    target.onLeftDown = [&](int, int) { doubles.push_back(service->isDoubleClick()); };
    click(10, 10);
    platform.now += 100;
    click(10, 10); // double
    platform.now += 100;
    click(10, 10); // a third quick press counts again
    platform.now += 100;
    click(11, 10); // one pixel apart
    platform.now += 100;
    click(11, 10); // double
    platform.now += 600;
    click(11, 10); // too late
    EXPECT_EQ(doubles, (std::vector<bool>{false, true, true, false, true, false}));
    // The other button never completes a left double click.
    platform.now += 100;
    target.rightButtonTarget = true;
    send(InputKind::RightDown, 11, 10);
    EXPECT_FALSE(service->isDoubleClick());
}

TEST_F(DispatchTest, AnArrowKeyStartsAHeldDragWithoutMovement) {
    MouseProbe& handle = add("handle", {0, 0, 100, 100}, 101);
    handle.onLeftDown = [&](int x, int y) { service->beginDrag(x, y, &MouseCursor::sizeAll); };
    send(InputKind::LeftDown, 50, 50);
    EXPECT_FALSE(service->dragStarted());
    EXPECT_FALSE(key(InputKind::KeyDown, 0x41)); // a letter: procDragKey answers, but no start
    EXPECT_FALSE(service->dragStarted());
    handle.dragKeyAnswer = true;
    EXPECT_TRUE(key(InputKind::KeyDown, 39)); // Right
    EXPECT_TRUE(service->dragStarted());
    // Now a one-pixel move within the time is a drag move.
    send(InputKind::MouseMove, 51, 50);
    EXPECT_EQ(calls("drag"), Log{"handle.drag 1,0"});
}

TEST_F(DispatchTest, TheWheelStaysWithItsObjectDuringABurst) {
    MouseProbe& a = add("a", {0, 0, 100, 100}, 101);
    MouseProbe& b = add("b", {100, 0, 100, 100}, 101);
    add("c", {200, 0, 100, 100}, 101);
    a.wheelTarget = b.wheelTarget = true; // c takes no wheel
    EXPECT_TRUE(wheel(50, 50, 120));
    platform.now += 300;
    EXPECT_TRUE(wheel(150, 50, -120)); // within the double-click time: nothing
    platform.now += 501;
    wheel(150, 50, -240); // later: b
    wheel(250, 50, 120); // c is no wheel target
    EXPECT_EQ(calls("wheel"), (Log{"a.wheel 50,50,120", "b.wheel 50,50,-240"}));
}

TEST_F(DispatchTest, AKeyRepeatWithAnotherQueuedIsDropped) {
    MouseProbe& edit = add("edit", {0, 0, 100, 100}, 101);
    service->takeFocus(edit);
    platform.queuedKeyDown = 0x41;
    EXPECT_FALSE(key(InputKind::KeyDown, 0x41));
    EXPECT_TRUE(key(InputKind::KeyDown, 0x42)); // another key queued behind: not a repeat
    platform.queuedKeyDown.reset();
    EXPECT_TRUE(key(InputKind::KeyDown, 0x41));
    EXPECT_EQ(calls("keyDown"), (Log{"edit.keyDown 66", "edit.keyDown 65"}));
}

TEST_F(DispatchTest, TheFocusTakesKeysElseTheShortcutTableDoes) {
    Log shortcuts;
    service->seams.executeShortcut = [&](unsigned key, unsigned modifiers) {
        shortcuts.push_back(std::to_string(key) + "/" + std::to_string(modifiers));
        return true;
    };
    MouseProbe& edit = add("edit", {0, 0, 100, 100}, 101);
    add("other", {200, 0, 100, 100}, 101);
    InputMessage ctrlS;
    ctrlS.kind = InputKind::KeyDown;
    ctrlS.key = 0x53;
    ctrlS.modifiers = Window::ModifierControl;
    EXPECT_TRUE(service->dispatchMessage(ctrlS));
    EXPECT_EQ(shortcuts, Log{"83/16384"});

    service->takeFocus(edit);
    EXPECT_TRUE(edit.focused);
    EXPECT_TRUE(service->dispatchMessage(ctrlS));
    EXPECT_TRUE(key(InputKind::Char, 's'));
    EXPECT_EQ(shortcuts.size(), 1u); // typing never triggers a shortcut
    EXPECT_EQ(calls("keyDown"), Log{"edit.keyDown 83"});
    EXPECT_EQ(calls("char"), Log{"edit.char 115"});

    // A press elsewhere takes the focus away; keys go to the table again.
    click(250, 50);
    EXPECT_FALSE(edit.focused);
    EXPECT_EQ(calls("focusLost"), Log{"edit.focusLost"});
    EXPECT_TRUE(service->dispatchMessage(ctrlS));
    EXPECT_EQ(shortcuts.size(), 2u);
    // System keys always go to the table, and their character answers the same.
    InputMessage altF;
    altF.kind = InputKind::SysKeyDown;
    altF.key = 0x46;
    EXPECT_TRUE(service->dispatchMessage(altF));
    EXPECT_TRUE(key(InputKind::SysChar, 'f'));
}

TEST_F(DispatchTest, InputMethodTextGoesToTheFocusAsCharacters) {
    MouseProbe& edit = add("edit", {0, 0, 100, 100}, 101);
    service->takeFocus(edit);
    InputMessage text;
    text.kind = InputKind::ImeComposition;
    text.text = u"日本";
    EXPECT_FALSE(service->dispatchMessage(text));
    EXPECT_EQ(calls("char"), (Log{"edit.char 26085", "edit.char 26412"}));
    // A composition the focus object does not take takes the input method away.
    EXPECT_FALSE(send(InputKind::ImeStartComposition));
    EXPECT_FALSE(service->imeState().associated);
    log.clear();
    service->dispatchMessage(text);
    EXPECT_TRUE(calls("char").empty());
}

TEST_F(DispatchTest, AColourPickEndedOverItsOwnControlIsACancel) {
    MouseProbe& picker = add("picker", {0, 0, 50, 50}, 101);
    add("panel", {0, 0, 400, 400}, 100);
    platform.pixel = Window::PickedColour{10, 20, 30};
    picker.startColorPick();
    EXPECT_EQ(service->currentCursor, &MouseCursor::program130);
    send(InputKind::MouseMove, 20, 20);
    EXPECT_FALSE(send(InputKind::LeftDown, 20, 20)); // the press ends the pick and goes nowhere else
    picker.startColorPick();
    send(InputKind::MouseMove, 300, 300);
    send(InputKind::LeftDown, 300, 300);
    EXPECT_EQ(calls("colorPick"), (Log{"picker.colorPick none", "picker.colorPick 10,20,30"}));
    EXPECT_TRUE(calls("leftDown").empty());
    EXPECT_EQ(service->colorPickObject(), nullptr);
    // A key, or leaving the window, also ends it.
    picker.startColorPick();
    key(InputKind::KeyDown, 0x41);
    picker.startColorPick();
    InputMessage inactive;
    inactive.kind = InputKind::Activate;
    service->dispatchMessage(inactive);
    EXPECT_EQ(calls("colorPick").size(), 4u);
}

TEST_F(DispatchTest, AHandlerMayDestroyItsOwnObject) {
    add("panel", {0, 0, 400, 400}, 100);
    MouseProbe& button = add("button", {10, 10, 50, 50}, 101);
    // A panel rebuilding its controls on a click: the button is gone when its handler returns,
    // and its memory is handed to a new object at once.
    button.onLeftDown = [&](int, int) {
        service->beginDrag(0, 0, &MouseCursor::sizeAll);
        probes.erase(probes.begin() + 1);
        add("rebuilt", {10, 10, 50, 50}, 101);
    };
    EXPECT_FALSE(send(InputKind::LeftDown, 20, 20));
    EXPECT_EQ(service->pressedObject(), nullptr);
    send(InputKind::MouseMove, 200, 200);
    send(InputKind::LeftUp, 200, 200);
    EXPECT_TRUE(calls("drag").empty());
    EXPECT_FALSE(probes.back()->pressed);
    // The same on release and on leaving.
    MouseProbe& rebuilt = *probes.back();
    rebuilt.onLeftDown = [&](int, int) { rebuilt.pressed = true; };
    rebuilt.onLeftUp = [&](int, int) { probes.pop_back(); };
    platform.now += 1000;
    send(InputKind::LeftDown, 20, 20);
    EXPECT_FALSE(send(InputKind::LeftUp, 20, 20));
    EXPECT_EQ(service->hoveredObject(), nullptr);
    EXPECT_EQ(service->objects().size(), 1u);
}

TEST_F(DispatchTest, MessagesFromANestedLoopReachNoObject) {
    MouseProbe& panel = add("panel", {0, 0, 400, 400}, 100);
    panel.rightButtonTarget = true;
    panel.contextMenuTarget = true;
    MouseProbe& other = add("other", {200, 200, 50, 50}, 101);
    // The context menu's own loop dispatches what arrives while it is open.
    panel.onContextMenu = [&] {
        EXPECT_TRUE(service->dispatchBusy());
        send(InputKind::MouseMove, 210, 210);
        click(210, 210);
        wheel(210, 210, 120);
    };
    other.wheelTarget = true;
    EXPECT_TRUE(send(InputKind::ContextMenu, 20, 20));
    EXPECT_EQ(calls("contextMenu").size(), 1u);
    for (const char* call : {"enter", "hover", "leftDown", "leftUp", "wheel"})
        EXPECT_TRUE(calls(call).size() == 0 || calls(call)[0].rfind("other", 0) != 0) << call;
    EXPECT_FALSE(service->dispatchBusy());
    // Afterwards the same click reaches it.
    platform.now += 1000;
    click(210, 210);
    EXPECT_EQ(calls("leftDown"), Log{"other.leftDown 10,10"});
}

TEST_F(DispatchTest, APressWhereThePointerCameBackWithoutMovingFindsWhatLiesThere) {
    MouseProbe& panel = add("panel", {0, 0, 400, 400}, 100);
    send(InputKind::MouseMove, 20, 20);
    // A menu's grab took the pointer away and gave it back at the same point.
    send(InputKind::MouseLeave);
    EXPECT_EQ(service->hoveredObject(), nullptr);
    log.clear();
    send(InputKind::LeftDown, 20, 20);
    EXPECT_EQ(log, (Log{"panel.enter", "panel.hover 20,20", "panel.leftDown 20,20"}));
    EXPECT_EQ(service->hoveredObject(), &panel);
}

TEST_F(DispatchTest, APressWhileAMenuFromARightReleaseIsOpenLeavesThatControlAlone) {
    add("panel", {0, 0, 400, 400}, 100);
    MouseProbe& control = add("control", {10, 10, 50, 50}, 101);
    control.rightButtonTarget = true;
    service->takeFocus(control);
    control.onRightDown = [&](int, int) { control.pressed = true; };
    Log duringHandler;
    // The control's pop-up menu: its loop dispatches a press elsewhere, which picks a menu item,
    // and the moves and the release that go with it.
    control.onRightUp = [&](int, int) {
        const auto before = log.size();
        send(InputKind::MouseMove, 300, 300);
        send(InputKind::LeftDown, 300, 300);
        send(InputKind::LeftUp, 300, 300);
        send(InputKind::RightDown, 300, 300);
        send(InputKind::RightUp, 300, 300);
        send(InputKind::MouseLeave);
        duringHandler.assign(log.begin() + static_cast<std::ptrdiff_t>(before), log.end());
        EXPECT_TRUE(control.pressed);
        EXPECT_TRUE(control.hovered);
        EXPECT_EQ(service->pressedObject(), &control);
        EXPECT_EQ(service->hoveredObject(), &control);
    };
    send(InputKind::MouseMove, 20, 20);
    send(InputKind::RightDown, 20, 20);
    send(InputKind::RightUp, 20, 20);
    EXPECT_EQ(duringHandler, Log{});
    // Once the handler has returned, its release ends the capture as usual.
    EXPECT_EQ(calls("captureEnd"), Log{"control.captureEnd"});
    EXPECT_TRUE(calls("focusLost").empty());
    EXPECT_FALSE(service->dispatchBusy());
}

TEST_F(DispatchTest, AHandlerThatThrowsLeavesTheDispatcherFree) {
    MouseProbe& button = add("button", {0, 0, 50, 50}, 101);
    button.onLeftDown = [](int, int) { throw std::runtime_error("handler"); };
    EXPECT_THROW(send(InputKind::LeftDown, 10, 10), std::runtime_error);
    EXPECT_FALSE(service->dispatchBusy());
}

TEST_F(DispatchTest, HoverEntersShowsTheToolTipAndLeaves) {
    add("a", {0, 0, 50, 50}, 101);
    add("b", {50, 0, 50, 50}, 101);
    send(InputKind::MouseMove, 10, 10);
    EXPECT_TRUE(platform.tracking);
    send(InputKind::MouseMove, 10, 10); // the same point again: nothing
    send(InputKind::MouseHover, 10, 10);
    send(InputKind::MouseMove, 60, 10);
    send(InputKind::MouseLeave);
    const Log expected{"a.enter", "a.hover 10,10", "a.toolTip", "a.leave", "b.enter", "b.hover 10,10", "b.leave"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(platform.tracking);
}

TEST_F(DispatchTest, ALockedDragPutsThePointerBackAndAccumulatesX) {
    MouseProbe& slider = add("slider", {100, 100, 100, 20}, 101);
    platform.pointer = {500, 400};
    slider.onLeftDown = [&](int x, int y) { service->beginDrag(x, y, &MouseCursor::hidden); };
    send(InputKind::LeftDown, 110, 110);
    InputMessage move;
    move.kind = InputKind::MouseMove;
    const auto moveTo = [&](int x, int y, int screenX, int screenY) {
        move.x = x;
        move.y = y;
        move.screenX = screenX;
        move.screenY = screenY;
        service->dispatchMessage(move);
    };
    moveTo(120, 110, 510, 400); // starts the drag, which is not locked yet
    moveTo(130, 112, 520, 402); // away from the lock point: put back, only x goes into the offset
    moveTo(110, 110, 500, 400); // the move that the warp makes
    EXPECT_EQ(platform.warps, (std::vector<Window::ScreenPoint>{{500, 400}}));
    EXPECT_EQ(calls("drag"), (Log{"slider.drag 10,0", "slider.drag 20,0"}));
}

TEST_F(DispatchTest, TheRightReleaseThatMovedTheFocusStillLeavesTheMenuToFollow) {
    MouseProbe& edit = add("edit", {0, 0, 50, 50}, 101);
    MouseProbe& panel = add("panel", {0, 0, 400, 400}, 100);
    panel.rightButtonTarget = true;
    service->takeFocus(edit);
    send(InputKind::RightDown, 200, 200);
    EXPECT_EQ(service->focus(), nullptr);
    EXPECT_FALSE(send(InputKind::RightUp, 200, 200)); // the context menu follows at once
    platform.now += 1000;
    send(InputKind::RightDown, 201, 200);
    EXPECT_FALSE(send(InputKind::RightUp, 201, 200));
}

TEST_F(DispatchTest, AHeldKeyEndsWithItsReleaseOrWhenNoLongerDown) {
    MouseProbe& timeline = add("timeline", {0, 0, 400, 400}, 100);
    MouseProbe& edit = add("edit", {0, 0, 10, 10}, 101);
    service->holdKey(timeline, 17);
    key(InputKind::KeyUp, 16);
    EXPECT_TRUE(calls("keyRelease").empty());
    key(InputKind::KeyUp, 17);
    EXPECT_EQ(calls("keyRelease").size(), 1u);
    // On activation the key is looked at: still down keeps the hold.
    service->holdKey(timeline, 17);
    platform.keyDown = 17;
    InputMessage active;
    active.kind = InputKind::Activate;
    active.active = true;
    service->dispatchMessage(active);
    EXPECT_EQ(service->heldKeyObject(), &timeline);
    platform.keyDown = 0;
    service->dispatchMessage(active);
    EXPECT_EQ(calls("keyRelease").size(), 2u);
    // Held while focused: ends when the focus goes.
    service->takeFocus(edit);
    service->holdKey(timeline, WindowMouseService::heldWhileFocused);
    service->releaseFocus(nullptr);
    EXPECT_EQ(calls("keyRelease").size(), 3u);
}

} // namespace
