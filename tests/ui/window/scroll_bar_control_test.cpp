// The scroll bar's requests and geometry, with input through the mouse service's records.
#include "ui/window/scroll_bar_control.h"

#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"
#include "ui/window/window_mouse_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using Media::PixelRect;
using Window::InputKind;

// Serves as the parent that the bars are built on; it paints nothing, so what the tests observe
// comes from the bars alone, either through their fields or through the requests they make.
class Host : public Window::WindowControl {
public:
    using WindowControl::WindowControl;
    void procPaint() override {}
};

class ScrollBar : public ::testing::Test {
protected:
    // The order matters: the data folder exists before the setting service is acquired, and the
    // frame is laid out before the host is constructed on it. The frame keeps pointers to panel,
    // so both are members of the fixture.
    void SetUp() override {
        data = std::make_unique<TestSupport::DataFolder>();
        Setting::SettingService::acquire();
        Window::WindowMouseService::acquire();
        frame.clip = &panel;
        frame.source = &panel;
        Window::relayoutChildren(frame);
        host = std::make_unique<Host>(frame, 0, 0, 0, 0);
    }
    // Undoes SetUp in reverse, the host going while the mouse service still exists. Bars are
    // locals of the test bodies, so they are already destroyed by now. The data folder stays until
    // the fixture itself is destroyed, after the setting service is released.
    void TearDown() override {
        host.reset();
        Window::WindowMouseService::release();
        Setting::SettingService::release();
    }
    // A vertical bar at (100, 0), 20 wide and `height` high, recording its requests.
    std::unique_ptr<Control::ScrollBarControl> bar(int height, int minimum, int maximum, int first, int last) {
        // The range is set before the position, which is held to it. The handler comes last and
        // only records, so a bar made here stays where it is however often it asks. It captures
        // the fixture, which the bar must not outlive.
        auto made = std::make_unique<Control::ScrollBarControl>(*host, 100, 0, 20, height);
        made->minimum = minimum;
        made->maximum = maximum;
        made->setPosition(first, last);
        made->changeHandler = [this](Control::ScrollBarControl&, int wanted) { requests.push_back(wanted); };
        return made;
    }
    static void send(InputKind kind, int x, int y, int delta = 0) {
        Window::InputMessage message;
        message.kind = kind;
        message.x = x;
        message.y = y;
        message.wheelDelta = delta;
        Window::WindowMouseService::get().dispatchMessage(message);
    }
    // One complete press at a single point, closed by the capture change. The drag test sends
    // these records itself because it has to move between down and up.
    static void click(int x, int y) {
        send(InputKind::MouseMove, x, y);
        send(InputKind::LeftDown, x, y);
        send(InputKind::LeftUp, x, y);
        send(InputKind::CaptureChanged, x, y);
    }

    std::unique_ptr<TestSupport::DataFolder> data;
    PixelRect panel{0, 0, 400, 400};
    Window::LayoutFrame frame;
    std::unique_ptr<Host> host;
    std::vector<int> requests;
};

TEST_F(ScrollBar, ConstructorsChooseTheOrientationAndArrowsFollowTheSizeRule) {
    struct Case {
        int width, height;
        bool vertical;
        bool icons;
    };
    // A zero side marks the bar's length, so 20x0 is vertical and 0x20 horizontal; with both sides
    // given the longer one decides. The two bars of length 30 have arrows shorter than their
    // thickness and carry no icons.
    for (const Case c :
         {Case{20, 0, true, true}, Case{0, 20, false, true}, Case{20, 30, true, false}, Case{30, 20, false, false}}) {
        Control::ScrollBarControl made(*host, 0, 0, c.width, c.height);
        EXPECT_EQ(made.vertical, c.vertical) << c.width << "x" << c.height;
        EXPECT_EQ(made.firstArrow->icon != nullptr, c.icons) << c.width << "x" << c.height;
        EXPECT_TRUE(made.wheelTarget);
    }
    struct Size {
        int thickness, length, arrow;
    };
    // The expected sizes fit half of what is left after 6 pixels of track, limited to the
    // thickness and to no less than 0: (30 − 6) ÷ 2 = 12, while 300 gives 147 and is cut to 20.
    for (const Size s : {Size{20, 30, 12}, Size{20, 300, 20}, Size{20, 5, 0}, Size{20, 6, 0}, Size{2, 40, 2}})
        EXPECT_EQ(Control::scrollArrowSize(s.thickness, s.length), s.arrow) << s.thickness << " " << s.length;
    Control::ScrollBarControl small(*host, 0, 0, 20, 30);
    EXPECT_EQ(small.arrowSize, 12);
    // 30 − 2 × 12 leaves 6, and the second arrow starts at 30 − 12 = 18.
    EXPECT_EQ(small.trackLength, 6);
    EXPECT_EQ(small.firstArrow->controlRect, (PixelRect{0, 0, 20, 12}));
    EXPECT_EQ(small.secondArrow->controlRect, (PixelRect{0, 18, 20, 12}));
}

TEST_F(ScrollBar, ScrollToKeepsTheSpanInsideTheRangeAndAsksNothingForTheCurrentFirst) {
    auto made = bar(300, 0, 99, 10, 19);
    struct Case {
        int requested;
        std::optional<int> asked;
    };
    // The span is 19 − 10 = 9, so the largest first is 99 − 9 = 90. The recording handler leaves
    // the bar at 10, so each case starts from the same place.
    for (const Case c : {Case{95, 90}, Case{1000000, 90}, Case{-5, 0}, Case{10, std::nullopt}, Case{42, 42}}) {
        requests.clear();
        made->scrollTo(c.requested);
        EXPECT_EQ(requests, c.asked ? std::vector<int>{*c.asked} : std::vector<int>{}) << c.requested;
    }
    EXPECT_EQ(made->first, 10); // only the owner moves it
}

TEST_F(ScrollBar, TheThumbCoversItsSpanPlus3PixelsAndAFullSpanAsksNothing) {
    // The last position counts in full: 10 of 100 positions on a track of 260 is 26, and the end
    // is 20 of 100, which is 52.
    auto made = bar(300, 0, 99, 10, 19);
    // Arrows of 20, a track of 260: the thumb from 26 − 3 to 52 + 3 below the first arrow.
    EXPECT_EQ(made->thumb.area, (PixelRect{100, 20 + 23, 20, 33}));
    auto full = bar(300, 0, 99, 0, 99);
    EXPECT_FLOAT_EQ(full->thumbStart, -3);
    EXPECT_FLOAT_EQ(full->thumbEnd, 263);
    // With a span as long as the range, both requests are held to 0, which is already the current
    // first.
    full->scrollTo(-99);
    full->scrollTo(99);
    // Destroyed before the check, so a request made during destruction would show up too.
    full.reset();
    EXPECT_TRUE(requests.empty());
    // A range set upside down is one position: no division by zero, no negative fractions.
    auto upside = bar(300, 50, 10, 70, 80);
    EXPECT_EQ(upside->first, 50);
    EXPECT_EQ(upside->last, 50);
    EXPECT_GE(upside->thumbStartFraction, 0);
    EXPECT_LE(upside->thumbEndFraction, 1);
}

TEST_F(ScrollBar, TrackPressesMoveOneSpanOncePerPressAndTheWheelOneStep) {
    auto made = bar(300, 0, 99, 40, 49);
    made->step = 3;
    click(110, 30); // above the thumb
    click(110, 270); // below it
    // The span is 9, so the presses ask for 40 − 9 and 40 + 9. The second is not counted from 31,
    // because nothing moved the bar after the first.
    EXPECT_EQ(requests, (std::vector<int>{31, 49}));
    requests.clear();
    send(InputKind::MouseMove, 110, 150);
    send(InputKind::Wheel, 110, 150, -120);
    send(InputKind::Wheel, 110, 150, 120);
    // A negative wheel delta goes forward: 40 + 3, then 40 − 3.
    EXPECT_EQ(requests, (std::vector<int>{43, 37}));
    requests.clear();
    click(110, 5); // the up arrow
    click(110, 295); // the down arrow
    EXPECT_EQ(requests, (std::vector<int>{37, 43}));
}

TEST_F(ScrollBar, DraggingTheThumbAsksForTheOriginPlusTheDisplacementInRangeUnits) {
    auto made = bar(300, 0, 259, 10, 19); // a track of 260 for a range of 259
    // Replaces the recording handler. Since first changes during the drag, the displacement has to
    // be added to the first held at the press: the second move gives 10 + 99 = 109, where adding
    // to the moved first would give 29 + 99 = 128.
    made->changeHandler = [&](Control::ScrollBarControl& b, int wanted) {
        requests.push_back(wanted);
        b.setPosition(wanted, wanted + 9); // the owner follows, so the thumb moves under the pointer
    };
    const int y = made->thumb.area.y + 2;
    send(InputKind::MouseMove, 110, y);
    send(InputKind::LeftDown, 110, y);
    EXPECT_TRUE(made->thumb.pressed);
    send(InputKind::MouseMove, 110, y + 20);
    send(InputKind::MouseMove, 110, y + 100);
    send(InputKind::MouseMove, 110, y - 50); // above the start: held at the minimum
    send(InputKind::LeftUp, 110, y - 50);
    send(InputKind::CaptureChanged, 110, y - 50);
    // 259 × d ÷ 260, truncated.
    EXPECT_EQ(requests, (std::vector<int>{29, 109, 0}));
}

TEST_F(ScrollBar, ScrollToRatioCentresTheSpanRoundingHalvesAwayFromZero) {
    struct Case {
        float fraction;
        int first;
    };
    // Range 0..99, a span of 9: first = round(100 × f − 4.5).
    for (const Case c : {Case{0.5f, 46}, Case{0.0f, 0}, Case{1.0f, 90}, Case{0.25f, 21}}) {
        // A new bar for each case, since scrollToRatio moves the bar itself, unlike scrollTo.
        auto made = bar(300, 0, 99, 10, 19);
        made->scrollToRatio(c.fraction);
        EXPECT_EQ(made->first, c.first) << c.fraction;
        EXPECT_EQ(made->last, c.first + 9) << c.fraction;
    }
    // Moving by ratio does not go through changeHandler.
    EXPECT_TRUE(requests.empty());
}

} // namespace
