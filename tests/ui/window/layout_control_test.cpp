/*
 * Builds layout controls from fractions of a nominal 200 x 100 rectangle in a panel at 10,20 and
 * checks their pixel rectangles, at construction and after the frame is laid out again.
 */
#include "ui/window/layout_control.h"

#include "ui/window/window_mouse_service.h"

#include <gtest/gtest.h>

namespace {

using Media::PixelRect;

TEST(LayoutControl, CoversTheTruncatedFractionsOfItsNominalRectangleAndTakesNoMouse) {
    // Acquired first because isRegistered() is asked of this service below.
    Window::WindowMouseService::acquire();
    PixelRect panel{10, 20, 400, 300};
    Window::LayoutFrame frame;
    frame.clip = &panel;
    frame.source = &panel;
    Window::relayoutChildren(frame);
    struct Case {
        float left, top, right, bottom;
        PixelRect expected;
    };
    // Edges are truncated before the size is taken: 133 - 66 = 67, where truncating the width 66.8
    // would give 66.
    const Case cases[] = {
        {0.5f, 0, 1, 1, {110, 20, 100, 100}}, // the right 100 of 200
        {0, 0, 1, 1, {10, 20, 200, 100}},
        {0.333f, 0.5f, 0.667f, 0.75f, {76, 70, 67, 25}}, // 66.6 → 66, 133.4 → 133
    };
    for (const Case& c : cases) {
        Control::LayoutControl layout(frame, 0, 0, 200, 100, c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(layout.controlRect, c.expected) << c.left << " " << c.top;
        EXPECT_FALSE(Window::WindowMouseService::get().isRegistered(layout));
        // Laid out again with its frame, it keeps the same rectangle.
        Window::relayoutChildren(frame);
        EXPECT_EQ(layout.controlRect, c.expected);
    }
    Window::WindowMouseService::release();
}

} // namespace
