#include "ui/window/window_control.h"

#include "ui/window/layout_control.h"
#include "ui/window/window_mouse_service.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Media::PixelRect;

class PlainControl : public Window::WindowControl {
public:
    using WindowControl::WindowControl;
    void procPaint() override {}
    void procMove() override { ++moves; }
    int moves = 0;
};

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window::WindowMouseService::acquire();
        frame.depth = 100;
        frame.clip = &panel;
        frame.source = &panel;
        Window::relayoutChildren(frame);
    }
    void TearDown() override { Window::WindowMouseService::release(); }

    PixelRect panel{10, 20, 200, 100};
    Window::LayoutFrame frame;
};

TEST_F(PlacementTest, PlacementCountsNegativeValuesFromTheFarEdge) {
    struct Case {
        PixelRect placement;
        PixelRect expected;
    };
    const Case cases[] = {
        {{-30, 0, 0, 0}, {180, 20, 30, 100}}, // from the right edge, reaching it
        {{0, 0, -20, 40}, {10, 20, 180, 40}}, // the reference width less 20
        {{5, -10, 20, 0}, {15, 110, 20, 10}}, // from the bottom
        {{150, 0, -100, 10}, {160, 20, 0, 10}}, // the right edge left of the left: width 0
        {{0, 90, 10, -50}, {10, 110, 10, 0}}, // likewise the bottom
    };
    for (const Case& c : cases) {
        PlainControl control(frame, c.placement.x, c.placement.y, c.placement.width, c.placement.height);
        EXPECT_EQ(control.controlRect, c.expected) << c.placement.x << "," << c.placement.y;
        EXPECT_EQ(control.depth, 101);
    }
}

TEST_F(PlacementTest, AControlOutsideItsClipHasAnEmptyVisibleRectangleAndIsNeverHit) {
    PlainControl inside(frame, 0, 0, 50, 50);
    PlainControl outside(frame, 300, 0, 50, 50); // right of the panel
    PlainControl across(frame, 180, 80, 50, 50); // partly out
    EXPECT_EQ(outside.controlRect, (PixelRect{310, 20, 50, 50}));
    EXPECT_EQ(outside.visibleRect.width, 0);
    EXPECT_EQ(across.visibleRect, (PixelRect{190, 100, 20, 20}));
    auto& service = Window::WindowMouseService::get();
    const auto hit = [&](int x, int y) {
        Window::InputMessage press;
        press.kind = Window::InputKind::MouseMove;
        press.x = x;
        press.y = y;
        service.dispatchMessage(press);
        return service.hoveredObject();
    };
    EXPECT_EQ(hit(320, 30), nullptr);
    EXPECT_EQ(hit(200, 110), &across);
    EXPECT_EQ(hit(220, 110), nullptr); // the part outside the clip
}

// A control that fills its whole rectangle, as panels do with their background.
class FilledControl : public Window::WindowControlRenderTarget {
public:
    using WindowControlRenderTarget::WindowControlRenderTarget;
    void procPaint() override {
        Media::DrawAreaScope scope;
        beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                      controlRect.y + controlRect.height, true);
        cairo_t* cr = context();
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
};

TEST_F(PlacementTest, AControlPaintsOnlyWhereItIsVisible) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 320, 200);
    Media::WindowDrawState state;
    state.surface = surface;
    FilledControl across(frame, 180, 80, 50, 50); // reaches 30 pixels right of and below the panel
    across.setDrawState(&state);
    across.procPaint();
    cairo_surface_flush(surface);
    const auto painted = [&](int x, int y) {
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return (*reinterpret_cast<const std::uint32_t*>(row + x * 4) & 0xFFFFFF) != 0;
    };
    EXPECT_TRUE(painted(190, 100));
    EXPECT_TRUE(painted(209, 119)); // the panel's last pixel
    EXPECT_FALSE(painted(210, 100)); // right of the panel
    EXPECT_FALSE(painted(190, 120)); // below it
    EXPECT_FALSE(painted(230, 140));
    cairo_surface_destroy(surface);
}

TEST_F(PlacementTest, ChildControlsFollowTheirParentAndRelayoutKeepsListOrder) {
    PlainControl parent(frame, 10, 10, 100, 50);
    PlainControl child(parent, -20, 0, 0, 0); // the parent's right 20 pixels
    EXPECT_EQ(child.depth, 102);
    EXPECT_EQ(child.controlRect, (PixelRect{100, 30, 20, 50}));
    ASSERT_EQ(frame.controls.size(), 2u);
    EXPECT_EQ(frame.controls[1], &child);
    // The panel grows and scrolls: the frame follows its source less the origin.
    panel = {0, 0, 400, 300};
    frame.originY = 15;
    Window::relayoutChildren(frame);
    EXPECT_EQ(frame.rect, (PixelRect{0, -15, 400, 300}));
    EXPECT_EQ(parent.controlRect, (PixelRect{10, -5, 100, 50}));
    EXPECT_EQ(parent.visibleRect, (PixelRect{10, 0, 100, 45})); // clipped at the panel's top
    EXPECT_EQ(child.controlRect, (PixelRect{90, -5, 20, 50}));
    EXPECT_EQ(child.visibleRect, (PixelRect{90, 0, 20, 45})); // clipped to the parent's visible part
    EXPECT_EQ(parent.moves, 1);
    EXPECT_EQ(child.moves, 1);
    { PlainControl middle(frame, 0, 0, 1, 1); }
    EXPECT_EQ(frame.controls, (std::vector<Window::WindowControl*>{&parent, &child}));
}

} // namespace

namespace {

// Records its paint; a paint may drop another control of the frame.
class PaintedControl : public Window::WindowControl {
public:
    PaintedControl(Window::LayoutFrame& frame, std::vector<std::string>& log, std::string name)
        : WindowControl(frame, 0, 0, 10, 10), log_(log), name_(std::move(name)) {}
    PaintedControl(Window::WindowControl& parent, std::vector<std::string>& log, std::string name)
        : WindowControl(parent, 0, 0, 5, 5), log_(log), name_(std::move(name)) {}
    void procPaint() override {
        log_.push_back(name_);
        if (onPaint) onPaint();
    }
    std::function<void()> onPaint;

private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST_F(PlacementTest, AFramePaintsItsOwnControlsInCreationOrderAndLeavesTheirChildrenToThem) {
    std::vector<std::string> painted;
    PaintedControl header(frame, painted, "header");
    PaintedControl button(header, painted, "button"); // the header's to paint
    auto list = std::make_unique<PaintedControl>(frame, painted, "list");
    PaintedControl footer(frame, painted, "footer");
    Window::paintChildren(frame);
    EXPECT_EQ(painted, (std::vector<std::string>{"header", "list", "footer"}));

    // A control that a paint drops is not painted afterwards.
    painted.clear();
    header.onPaint = [&] { list.reset(); };
    Window::paintChildren(frame);
    EXPECT_EQ(painted, (std::vector<std::string>{"header", "footer"}));
}

TEST_F(PlacementTest, AControlPaintsItsShownChildrenInCreationOrderThroughItsLayoutRows) {
    std::vector<std::string> painted;
    PaintedControl owner(frame, painted, "owner");
    PaintedControl icon(owner, painted, "icon");
    Control::LayoutControl row(owner, 0, 0, 0, 0);
    PaintedControl first(row, painted, "first");
    PaintedControl hidden(row, painted, "hidden");
    hidden.visible = false;
    PaintedControl inner(first, painted, "inner"); // the first button's to paint
    PaintedControl last(owner, painted, "last");
    PaintedControl beside(frame, painted, "beside"); // the frame's, not the owner's
    Window::paintChildren(owner);
    EXPECT_EQ(painted, (std::vector<std::string>{"icon", "first", "last"}));

    // Hidden controls of a frame are left out as well.
    painted.clear();
    beside.visible = false;
    Window::paintChildren(frame);
    EXPECT_EQ(painted, (std::vector<std::string>{"owner"}));
}

} // namespace
