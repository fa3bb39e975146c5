// The seek bar's requests, with input through the mouse service's records.
#include "ui/window/track_bar_control.h"

#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"
#include "ui/window/window_mouse_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Media::PixelRect;
using Window::InputKind;

// Sets up bars on a 1200 × 400 panel without a display. Input sent through the mouse service ends
// in the bar's change handler, which notes each wanted value in the requests and sets it on the
// bar. A test can thus compare the whole list of requests and also see the value follow. Bars are
// locals of the tests, so they are gone before TearDown releases the mouse service.
class TrackBar : public ::testing::Test {
protected:
    void SetUp() override {
        data = std::make_unique<TestSupport::DataFolder>();
        Setting::SettingService::acquire();
        Window::WindowMouseService::acquire();
        frame.clip = &panel;
        frame.source = &panel;
        Window::relayoutChildren(frame);
    }
    void TearDown() override {
        Window::WindowMouseService::release();
        Setting::SettingService::release();
    }
    // A bar at (0, 100) whose owner follows every request, as the player does.
    std::unique_ptr<Control::TrackBarControl> bar(int width, int height, int maximum) {
        auto made = std::make_unique<Control::TrackBarControl>(frame, 0, 100, width, height);
        made->setRange(maximum);
        // The handler refers to the fixture, so a bar must not outlive it.
        made->changeHandler = [this](Control::TrackBarControl& b, int wanted) {
            requests.push_back(wanted);
            b.setPosition(wanted);
        };
        return made;
    }
    static void send(InputKind kind, int x, int y) {
        Window::InputMessage message;
        message.kind = kind;
        message.x = x;
        message.y = y;
        Window::WindowMouseService::get().dispatchMessage(message);
    }
    // No real window reports the end of the mouse capture here, so the message is sent by hand
    // after the button goes up.
    static void release(int x, int y) {
        send(InputKind::LeftUp, x, y);
        send(InputKind::CaptureChanged, x, y);
    }

    std::unique_ptr<TestSupport::DataFolder> data;
    PixelRect panel{0, 0, 1200, 400};
    Window::LayoutFrame frame;
    std::vector<int> requests;
};

TEST_F(TrackBar, TheRangeRunsFromTheNegativeEndToZeroAndKeepsTheValueAndSubRangesInside) {
    auto made = bar(200, 24, 100);
    made->setPosition(80);
    // The end of 500 is cut to the maximum of 100, and the secondary start of -5 below is raised
    // to 0.
    made->setPrimaryRange(20, 500);
    made->setSecondaryRange(-5, 10);
    EXPECT_EQ(made->primaryEnd, 100);
    EXPECT_EQ(made->secondaryStart, 0);
    // The sub-range end has no + 1: 100 of 0..100 lies at 100 ÷ 101.
    EXPECT_DOUBLE_EQ(made->primaryEndFraction, 100.0 / 101.0);
    // A negative end gives the range -10 to 0, and the value of 80 and the primary range 20 to 100
    // collapse to 0.
    made->setRange(-10);
    EXPECT_EQ(made->minimum, -10);
    EXPECT_EQ(made->maximum, 0);
    EXPECT_EQ(made->value, 0);
    EXPECT_EQ(made->primaryStart, 0);
    EXPECT_EQ(made->primaryEnd, 0);
}

TEST_F(TrackBar, APressAsksForTheValueUnderItInSixtyFourBits) {
    struct Case {
        int width, height, maximum, x;
        int expected;
    };
    // In the first case the product of the maximum and a distance of about 895 is near 2.7
    // thousand million, beyond the 2147483647 of a signed 32-bit number.
    const Case cases[] = {
        {1000, 24, 2999999, 899, 2705135}, // 14 hours at 60 fps: wraps in 32 bits, a frame off in float
        {200, 24, 1000, 3, 0}, // at the margin (3.6 here): the minimum
        {200, 24, 1000, 199, 1000}, // past the usable width: clamped
        {200, 10, 1000, 100, 500}, // the margin at least 3, usable 194: 1000 × 97 ÷ 194
    };
    for (const Case& c : cases) {
        requests.clear();
        auto made = bar(c.width, c.height, c.maximum);
        made->setPosition(c.maximum / 3); // anything else than the answer
        // Starts the list afresh, so that it holds only what the mouse input causes.
        requests.clear();
        // The bar's top is at 100, so this is its vertical middle: 112 for a height of 24.
        const int y = 100 + c.height / 2;
        send(InputKind::MouseMove, c.x, y);
        send(InputKind::LeftDown, c.x, y);
        release(c.x, y);
        // Exactly one request: neither the move before the press nor the release may add another.
        EXPECT_EQ(requests, std::vector<int>{c.expected}) << c.width << " " << c.x;
    }
}

TEST_F(TrackBar, ATrackPressHandsTheMouseToTheKnobSoTheDragGoesOn) {
    auto made = bar(400, 24, 1000);
    const int usable = made->usableWidth;
    send(InputKind::MouseMove, 100, 110);
    send(InputKind::LeftDown, 100, 110);
    // The press lands on the track, yet the knob ends up holding it, which lets the following move
    // count as a drag.
    EXPECT_TRUE(made->knob.pressed);
    EXPECT_FALSE(made->pressed);
    const int pressedValue = made->value;
    send(InputKind::MouseMove, 100 + usable / 2, 110);
    release(100 + usable / 2, 110);
    ASSERT_EQ(requests.size(), 2u);
    // The drag counts from the value the press set. With a usable width of 393, a move of 196
    // would add 196000 ÷ 393 = 498.
    EXPECT_EQ(requests[1], pressedValue + 1000 * (usable / 2) / usable);
}

TEST_F(TrackBar, DraggingTheKnobByTheUsableWidthMovesTheValueByTheRange) {
    auto made = bar(400, 24, 1000);
    made->setPosition(-50);
    EXPECT_EQ(made->value, 0);
    // Two pixels inside the knob, so the press hits the knob and not the track beside it.
    const int x = made->knob.area.x + 2;
    send(InputKind::MouseMove, x, 110);
    send(InputKind::LeftDown, x, 110);
    EXPECT_TRUE(requests.empty()); // a knob press asks nothing
    send(InputKind::MouseMove, x + made->usableWidth, 110);
    release(x + made->usableWidth, 110);
    EXPECT_EQ(requests, std::vector<int>{1000});
}

} // namespace
