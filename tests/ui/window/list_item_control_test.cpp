// The row list's layout and scrolling, with input through the mouse service's records.
#include "ui/window/list_item_control.h"

#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"
#include "ui/window/window_mouse_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Media::PixelRect;
using Window::InputKind;

// A bare row for the list: it paints nothing, starts with width 0 and takes its height, order and
// movability from the test. The width checked later therefore comes from the layout, not from the
// row.
class Row : public Window::WindowControl, public Control::ListItemBase {
public:
    Row(Window::LayoutFrame& frame, int height, int order, bool canMove)
        : WindowControl(frame, 0, 0, 0, height), order_(order), movable_(canMove) {
        widget = this;
    }
    void procPaint() override {}
    int getOrder() const override { return order_; }
    void setOrder(int order) override { order_ = order; }
    bool movable() const override { return movable_; }

private:
    int order_;
    bool movable_;
};

class RowList : public ::testing::Test {
protected:
    // Both services are acquired and the frame is laid out at the panel's size before the list is
    // built in it.
    void SetUp() override {
        data = std::make_unique<TestSupport::DataFolder>();
        Setting::SettingService::acquire();
        Window::WindowMouseService::acquire();
        frame.clip = &panel;
        frame.source = &panel;
        Window::relayoutChildren(frame);
        list = std::make_unique<Control::ListItemControl>(frame, 0);
    }
    void TearDown() override {
        // The list is destroyed while both services are still held; they are then released in the
        // reverse order of SetUp.
        list.reset();
        Window::WindowMouseService::release();
        Setting::SettingService::release();
    }
    // The reference is taken before the pointer moves into the list, so tests can go on using the
    // row while the list owns it. Nothing is placed yet: call layOut() before reading any
    // rectangle.
    Row& add(int height, int order = 0, bool canMove = false) {
        auto row = std::make_unique<Row>(list->rowFrame(), height, order, canMove);
        Row& made = *row;
        list->addItem(std::move(row));
        return made;
    }
    void layOut() {
        list->updateLayout();
        Window::relayoutChildren(frame);
    }
    static void send(InputKind kind, int x, int y, int delta = 0) {
        Window::InputMessage message;
        message.kind = kind;
        message.x = x;
        message.y = y;
        message.wheelDelta = delta;
        Window::WindowMouseService::get().dispatchMessage(message);
    }

    std::unique_ptr<TestSupport::DataFolder> data;
    PixelRect panel{0, 0, 200, 100};
    Window::LayoutFrame frame;
    std::unique_ptr<Control::ListItemControl> list;
};

// Two rows of 50 fill the panel's 100 pixels exactly, which still counts as fitting. One more
// pixel, 101 in all, brings the bar, and the rows give up its width.
TEST_F(RowList, TheBarShowsOnlyWhileTheRowsDoNotFitAndNarrowsThem) {
    Row& first = add(50);
    add(50);
    layOut();
    EXPECT_FALSE(list->scrollBar->visible);
    EXPECT_EQ(first.controlRect.width, 200);
    add(1);
    layOut();
    EXPECT_TRUE(list->scrollBar->visible);
    const int bar = Setting::Style::scrollBarSize;
    EXPECT_EQ(first.controlRect.width, 200 - bar);
    EXPECT_EQ(list->scrollBar->controlRect, (PixelRect{200 - bar, 0, bar, 100}));
}

// Ten rows of 25 make 250 pixels in a panel of 100, so the furthest scroll is 150.
TEST_F(RowList, SetScrollClampsToTheContent) {
    for (int i = 0; i < 10; ++i) add(25);
    layOut();
    struct Case {
        int requested, first;
    };
    for (const Case c : {Case{-5, 0}, Case{1000, 150}, Case{70, 70}}) {
        list->setScroll(c.requested);
        EXPECT_EQ(list->scrollBar->first, c.first) << c.requested;
        EXPECT_EQ(list->rowFrame().originY, c.first) << c.requested;
    }
}

TEST_F(RowList, TheWheelScrollsTwoAverageRowsANotchAndRightDragsFollowThePointer) {
    std::vector<Row*> made;
    for (int i = 0; i < 10; ++i) made.push_back(&add(25));
    layOut();
    EXPECT_EQ(list->scrollBar->step, 50);
    std::vector<int> firsts;
    send(InputKind::MouseMove, 50, 50);
    for (int i = 0; i < 4; ++i) {
        send(InputKind::Wheel, 50, 50, -120);
        firsts.push_back(list->scrollBar->first);
    }
    // Two rows of 25 make 50 a notch; the fourth notch finds the list already at its end, 250 -
    // 100 = 150.
    EXPECT_EQ(firsts, (std::vector<int>{50, 100, 150, 150}));
    EXPECT_EQ(made[6]->controlRect.y, 0); // the row at 150 is at the top
    EXPECT_EQ(made[0]->visibleRect.height, 0); // rows out of view are never hit
    send(InputKind::RightDown, 50, 50);
    send(InputKind::MouseMove, 50, 90);
    send(InputKind::MouseMove, 50, 110);
    // The pointer went 60 pixels down from the press at 50, and the content follows it: 150 - 60 =
    // 90.
    EXPECT_EQ(list->scrollBar->first, 90);
    send(InputKind::RightUp, 50, 110);
}

TEST_F(RowList, OnlyTwoMovableRowsSwap) {
    Row& a = add(20, 1, true);
    Row& b = add(20, 2, true);
    Row& fixed = add(20, 3, false);
    layOut();
    a.swap(fixed);
    EXPECT_EQ(list->getItemIndex(a), 0);
    EXPECT_EQ(list->getItemIndex(fixed), 2);
    a.swap(b);
    EXPECT_EQ(list->getItemIndex(b), 0);
    EXPECT_EQ(list->getItemIndex(a), 1);
    // No layOut() comes after the swap, so swapping has to re-place the rows itself.
    EXPECT_EQ(a.controlRect.y, 20);
    EXPECT_EQ(b.controlRect.y, 0);
}

} // namespace
