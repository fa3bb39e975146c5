// The buttons' input: which handler runs when, driven through the mouse service's records. No
// window: painting does nothing here (the pixels are checked on the display).
#include "ui/window/button_control.h"

#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"
#include "ui/window/window_mouse_service.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Media::PixelRect;
using Window::InputKind;

// A panel's plain area that the buttons are placed on.
class Host : public Window::WindowControl {
public:
    using WindowControl::WindowControl;
    // Left empty because only the input handling of the children matters here.
    void procPaint() override {}
};

// Places the buttons on a host inside a 400 x 300 panel and feeds them input records directly. The
// services are released in the reverse order of their acquisition, after the host is gone. The
// data folder is a member, so it outlives both services.
class Buttons : public ::testing::Test {
protected:
    void SetUp() override {
        data = std::make_unique<TestSupport::DataFolder>();
        Setting::SettingService::acquire();
        Window::WindowMouseService::acquire();
        frame.clip = &panel;
        frame.source = &panel;
        // The frame's rectangles are worked out from the panel before the host is attached to it.
        Window::relayoutChildren(frame);
        host = std::make_unique<Host>(frame, 0, 0, 0, 0);
    }
    void TearDown() override {
        host.reset();
        Window::WindowMouseService::release();
        Setting::SettingService::release();
    }
    static bool send(InputKind kind, int x, int y) {
        Window::InputMessage message;
        message.kind = kind;
        message.x = x;
        message.y = y;
        return Window::WindowMouseService::get().dispatchMessage(message);
    }
    // A press and release at a point, with the capture's end that the window reports after it.
    static void press(int x, int y) { send(InputKind::LeftDown, x, y); }
    // Both records are needed to end a press, so tests call this instead of sending LeftUp alone.
    static void release(int x, int y) {
        send(InputKind::LeftUp, x, y);
        send(InputKind::CaptureChanged, x, y);
    }

    std::unique_ptr<TestSupport::DataFolder> data;
    PixelRect panel{0, 0, 400, 300};
    Window::LayoutFrame frame;
    std::unique_ptr<Host> host;
    std::vector<std::string> log;
};

TEST_F(Buttons, TheClickRunsOnThePressNotOnTheRelease) {
    Control::TextButtonControl button(*host, 10, 10, 80, 24, 0);
    // The logged text records whether pressed was already set when the click ran, which the order
    // of the two steps decides.
    button.clickHandler = [&](Control::ButtonControl& b) { log.push_back(b.pressed ? "click pressed" : "click"); };
    send(InputKind::MouseMove, 20, 20);
    press(20, 20);
    EXPECT_EQ(log, std::vector<std::string>{"click pressed"});
    EXPECT_TRUE(button.pressed);
    release(20, 20);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(button.pressed);
    // A press beside it clicks nothing.
    press(200, 200);
    release(200, 200);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(Buttons, ACheckButtonsHandlerSeesTheNewState) {
    Control::CheckButtonControl check(*host, 0, 0, 20, 20);
    std::vector<bool> seen;
    // The button flips checked before it calls the handler, so the first click from the unchecked
    // state reports true.
    check.setChangeHandler([&](Control::CheckButtonControl& c) { seen.push_back(c.checked); });
    for (int i = 0; i < 3; ++i) {
        press(5, 5);
        release(5, 5);
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(check.checked);
}

TEST_F(Buttons, CaptionsArePlacedByTheirLayoutAtLeast3PixelsIn) {
    struct Case {
        int layout;
        int width, height, textWidth, textHeight;
        Control::CaptionPlace expected;
    };
    const Case cases[] = {
        {0, 100, 24, 40, 14, {30, 5, -1}}, // centred
        {0, 30, 10, 40, 14, {3, 3, -1}}, // wider and higher than the button: held at 3
        {1, 100, 24, 40, 18, {3, 3, -1}}, // left: height / 6 = 3
        {1, 100, 40, 40, 30, {5, 5, -1}},  {2, 60, 24, 200, 14, {3, 5, 56}}, // cut at width − 4, from 3 px in
        {2, 100, 24, 40, 14, {30, 5, 96}}, {3, 100, 24, 40, 14, {3, 3, -1}}, // top-left
        {-1, 100, 24, 40, 14, {3, 3, -1}},
    };
    // Centring is half of the free room: (100 - 40) / 2 = 30 and (24 - 14) / 2 = 5. When that
    // comes out too small, as (30 - 40) / 2 = -5, the place is held at 3. Only layout 2 sets a
    // maximum width, the button's width less 4; the others give -1. The unknown layout -1 is
    // placed like layout 3.
    for (const Case& c : cases) {
        const auto place = Control::placeCaption(c.layout, c.width, c.height, c.textWidth, c.textHeight);
        EXPECT_EQ(place.x, c.expected.x) << c.layout << " " << c.width;
        EXPECT_EQ(place.y, c.expected.y) << c.layout << " " << c.width;
        EXPECT_EQ(place.maximumWidth, c.expected.maximumWidth) << c.layout << " " << c.width;
    }
}

TEST_F(Buttons, TheWheelButtonTakesTheWheelOnlyWhileHoveredWithAHandler) {
    Control::TextButtonWheelControl button(*host, 0, 0, 50, 20, 0);
    EXPECT_FALSE(button.canWheel());
    send(InputKind::MouseMove, 5, 5);
    EXPECT_FALSE(button.wheelTarget); // no handler
    EXPECT_FALSE(button.canWheel());
    std::vector<int> deltas;
    button.wheelHandler = [&](Control::TextButtonWheelControl&, int delta) { deltas.push_back(delta); };
    // Whether the button is a wheel target is settled when the mouse enters it, so the mouse has
    // to leave and come back after the handler is set.
    send(InputKind::MouseMove, 100, 100);
    send(InputKind::MouseMove, 6, 5);
    EXPECT_TRUE(button.wheelTarget);
    EXPECT_TRUE(button.canWheel());
    // The acceptance callback can veto the wheel even while the button is hovered; without a
    // callback nothing is vetoed.
    button.wheelAcceptance = [](Control::TextButtonWheelControl&) { return false; };
    EXPECT_FALSE(button.canWheel());
    button.wheelAcceptance = nullptr;
    button.procWheel(0, 0, -120);
    EXPECT_EQ(deltas, std::vector<int>{-120});
    send(InputKind::MouseMove, 100, 100);
    EXPECT_FALSE(button.wheelTarget);
    EXPECT_FALSE(button.canWheel());
    // With the mouse gone, even a direct call must not reach the handler, so the count stays at 1.
    button.procWheel(0, 0, 120);
    EXPECT_EQ(deltas.size(), 1u);
}

// Runs the main loop for a while (the repeat timer is a main-loop timer).
void runLoopFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        // Runs whatever is ready without blocking, then sleeps 1 ms, so the end time is still
        // noticed when no event arrives.
        while (g_main_context_iteration(nullptr, FALSE)) {}
        g_usleep(1000);
    }
}

TEST_F(Buttons, ARepeatButtonClicksAtThePressThenAfterTheDelayThenEveryInterval) {
    auto& system = Setting::SettingService::get().system;
    system.keyRepeatDelay = 250;
    system.keyRepeatInterval = 33;
    Control::RepeatClickButtonControl button(*host);
    button.placement = {0, 0, 20, 20};
    // The placement was set after construction, so the layout has to run again before a press at
    // (5, 5) can hit the button.
    Window::relayoutChildren(frame);
    using Clock = std::chrono::steady_clock;
    // Taken just before the press, so the recorded times count from it: the first click is near 0
    // and the second at 250 or later.
    const auto start = Clock::now();
    std::vector<long> clicks;
    int presses = 0;
    int releases = 0;
    button.pressHandler = [&](Control::ButtonControl&) { ++presses; };
    button.releaseHandler = [&](Control::ButtonControl&) { ++releases; };
    button.clickHandler = [&](Control::ButtonControl&) {
        clicks.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    press(5, 5);
    runLoopFor(std::chrono::milliseconds(1000));
    release(5, 5);
    // The loop goes on for 100 ms after the release, so a timer that kept running would add clicks
    // and break the limit on the last one.
    runLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
    ASSERT_GE(clicks.size(), 3u);
    EXPECT_LT(clicks[0], 50);
    EXPECT_GE(clicks[1], 250);
    EXPECT_LT(clicks[1], 450);
    // One millisecond of slack under the interval of 33, as the times are whole milliseconds.
    for (std::size_t i = 2; i < clicks.size(); ++i) EXPECT_GE(clicks[i] - clicks[i - 1], 32) << i;
    // About every 33 ms over the 750 ms after the delay; a busy machine only makes timers late.
    EXPECT_LE(clicks.size(), 2u + 750u / 33u + 1u);
    EXPECT_GE(clicks.size(), 10u);
    EXPECT_LT(clicks.back(), 1050);
}

// After a handler returns, the control must not touch its own members, since the handler may have
// destroyed it. The cases cover the click of a plain button, the click of a repeating one, and a
// press handler that runs before the click.
TEST_F(Buttons, AButtonMayDestroyItselfInItsHandlers) {
    struct Kind {
        const char* name;
        bool repeat;
        bool inPress; // destroyed by the press handler rather than the click
    };
    for (const Kind kind :
         {Kind{"text", false, false}, Kind{"repeat", true, false}, Kind{"repeat press", true, true}}) {
        std::unique_ptr<Control::ButtonControl> button;
        int clicks = 0;
        if (kind.repeat) {
            auto repeat = std::make_unique<Control::RepeatClickButtonControl>(*host);
            repeat->placement = {0, 0, 20, 20};
            if (kind.inPress) repeat->pressHandler = [&](Control::ButtonControl&) { button.reset(); };
            button = std::move(repeat);
            Window::relayoutChildren(frame);
        } else {
            button = std::make_unique<Control::TextButtonControl>(*host, 0, 0, 20, 20, 0);
        }
        button->clickHandler = [&](Control::ButtonControl&) {
            // Counted before the reset: this lambda is stored in the button, so its captures may
            // be gone once the button is destroyed.
            ++clicks;
            button.reset();
        };
        press(5, 5);
        EXPECT_EQ(button, nullptr) << kind.name;
        // A button destroyed in its press handler must not go on to click, so that case expects 0.
        EXPECT_EQ(clicks, kind.inPress ? 0 : 1) << kind.name;
        runLoopFor(std::chrono::milliseconds(50));
        // The release arrives when the button no longer exists, and the mouse service has to cope
        // with that.
        release(5, 5);
        // No repeat timer may outlive its button, or it would fire into a destroyed object.
        EXPECT_EQ(System::Timer::activeCount(), 0u) << kind.name;
    }
}

} // namespace
