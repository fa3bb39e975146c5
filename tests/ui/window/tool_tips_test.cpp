#include "ui/window/tool_tips.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ToolTipPlacement, ATipPastTheRightEdgeMovesLeftButNotPastTheLeftEdge) {
    struct Case {
        int x;
        int width;
        int expected;
    };
    // Screens from -100 to 1920.
    const Case cases[] = {
        {100, 200, 100}, // inside
        {1720, 200, 1720}, // ends on the edge
        {1800, 200, 1720}, // moved left by the excess
        {-50, 200, -50}, // on the left screen
        {500, 2000, -80}, // wider than the room right of the left edge: ends on the right edge
        {500, 2100, -100}, // wider than the screens: starts at the left edge
        {-100, 5000, -100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Window::clampToolTipX(c.x, c.width, -100, 1920), c.expected) << c.x << " " << c.width;
}

TEST(ToolTipText, ATextIsCutAfter1023CodePointsNeverInsideOne) {
    struct Case {
        std::string text;
        std::size_t expectedBytes;
    };
    const std::string a2000(2000, 'a');
    std::string kana2000;
    for (int i = 0; i < 2000; ++i) kana2000 += "あ";
    const Case cases[] = {
        {"", 0},
        {"short\ntext", 10},
        {std::string(1023, 'a'), 1023},
        {a2000, 1023},
        {kana2000, 1023 * 3},
        // Each stray byte counts as one character.
        {std::string(1022, 'a') + "\xff\xfe", 1023},
        {std::string(1022, 'a') + "あい", 1025},
    };
    for (const Case& c : cases) EXPECT_EQ(Window::cutToolTipText(c.text).size(), c.expectedBytes) << c.text.size();
}

TEST(ToolTipWithoutDisplay, NothingIsShownAndNothingBreaks) {
    Window::ToolTips::show(10, 10, "no display", 1000);
    Window::ToolTips::showAtCursor("no display");
    EXPECT_FALSE(Window::ToolTips::shown());
    EXPECT_EQ(Window::ToolTips::window(), nullptr);
    Window::ToolTips::hide();
    Window::ToolTips::release();
}

} // namespace
