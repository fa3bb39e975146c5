#include "ui/window/footer.h"

#include "tests/media/style_fixture.h"
#include "ui/window/brush_set.h"
#include "ui/window/window_service.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <limits>

namespace {

// Client 1280 x 696, separator 5, footer 24: LW = 1283, LH = 677.
constexpr int S = 5;
constexpr int F = 24;
constexpr int LW = 1280 + S - 2;
constexpr int LH = 696 + S - F;

TEST(FooterGeometry, TheStripRunsAlongTheBottomOfTheClientArea) {
    const auto g = Window::computeFooterGeometry(LW, LH, S, F, {}, {}, false, 0);
    EXPECT_EQ(g.areaLeft, 0);
    EXPECT_EQ(g.areaTop, 696 - 24);
    EXPECT_EQ(g.areaRight, 1280);
    EXPECT_EQ(g.areaBottom, 696);
    EXPECT_EQ(g.margin, 8);
    EXPECT_EQ(g.progressWidth, 0);
}

TEST(FooterGeometry, TextPlacesAndTheLeftClip) {
    struct Case {
        const char* name;
        int layoutWidth;
        Window::TextSize left, right;
        int rightX;
        double rightY;
        int leftClipRight;
        double leftY;
    };
    const Case cases[] = {
        // area width 1280, margin 8: right x = 1280 - 101 - 8; clip at right x - 8.
        {"both texts", LW, {200, 17}, {100.2, 16.5}, 1171, 3.5, 1163, 3.5},
        // No right text: right x = 1272 and the clip ends a margin before it.
        {"left only", LW, {200, 16}, {0, 0}, 1272, 12, 1264, 4},
        // A right text wider than the window leaves no room for the left one.
        {"right wider than the window", LW, {50, 16}, {2000, 16}, -728, 4, 0, 4},
        // right x - m exactly 0: the left text gets the whole width.
        {"right x minus margin is zero", LW, {50, 16}, {1264, 16}, 8, 4, LW - S + 2, 4},
        // A window narrower than the separator: the area has no width.
        {"no width", 2, {10, 16}, {0, 0}, -8, 12, 0, 4},
    };
    for (const auto& c : cases) {
        const auto g = Window::computeFooterGeometry(c.layoutWidth, LH, S, F, c.left, c.right, false, 0);
        EXPECT_EQ(g.rightX, c.rightX) << c.name;
        EXPECT_DOUBLE_EQ(g.rightY, c.rightY) << c.name;
        EXPECT_EQ(g.leftClipRight, c.leftClipRight) << c.name;
        EXPECT_EQ(g.leftX, 8) << c.name;
        EXPECT_DOUBLE_EQ(g.leftY, c.leftY) << c.name;
    }
}

TEST(FooterGeometry, TheProgressBarIsTheTruncatedShareOfTheWidth) {
    struct Case {
        bool busy;
        double progress;
        int width;
    };
    const Case cases[] = {
        {true, 0.5, 640},
        {true, 0.3333, 426},
        {true, 0, 0},
        {true, -0.5, 0},
        {true, 1, 1280},
        {false, 0.5, 0},
        {true, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        const auto g = Window::computeFooterGeometry(LW, LH, S, F, {}, {}, c.busy, c.progress);
        EXPECT_EQ(g.progressWidth, c.width) << c.progress;
    }
}

TEST(FooterState, TextsRedrawOnlyWhenTheyChange) {
    Window::FooterState state;
    const std::string left = "scene 1", right = "00:00:01";
    EXPECT_TRUE(state.setText(&left, &right));
    EXPECT_FALSE(state.setText(&left, &right));
    EXPECT_FALSE(state.setText(nullptr, nullptr));
    const std::string other = "scene 2";
    EXPECT_TRUE(state.setText(&other, nullptr));
    EXPECT_EQ(state.leftText(), "scene 2");
    EXPECT_EQ(state.rightText(), "00:00:01");
    EXPECT_EQ(state.leftHandText(), "scene 2");
}

TEST(FooterState, BusyTextAndProgress) {
    using Change = Window::FooterState::Change;
    Window::FooterState state;
    const std::string detail = "(3/10)";
    EXPECT_EQ(state.setProgress("Initializing...", nullptr, 0), Change::BusyChanged);
    EXPECT_TRUE(state.busy());
    EXPECT_EQ(state.leftHandText(), "Initializing...");
    // The same text and progress draw nothing; a new progress only redraws.
    EXPECT_EQ(state.setProgress("Initializing...", nullptr, 0), Change::None);
    EXPECT_EQ(state.setProgress("Initializing...", nullptr, 0.5f), Change::Redraw);
    EXPECT_FLOAT_EQ(state.progress(), 0.5f);
    // A NaN on either side always redraws.
    EXPECT_EQ(state.setProgress("Initializing...", nullptr, std::nanf("")), Change::Redraw);
    EXPECT_EQ(state.setProgress("Initializing...", nullptr, std::nanf("")), Change::Redraw);
    EXPECT_EQ(state.setProgress("Saving", &detail, 0.1f), Change::BusyChanged);
    EXPECT_EQ(state.busyText(), "Saving (3/10)");
    EXPECT_EQ(state.setProgress("", nullptr, 0), Change::BusyChanged);
    EXPECT_FALSE(state.busy());
}

// Reads one pixel of the target's surface as 0xRRGGBB.
std::uint32_t pixelAt(Window::WindowRenderTarget& target, int x, int y) {
    cairo_surface_t* surface = target.surface();
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
}

Window::FooterStyle testStyle() {
    Window::FooterStyle style;
    style.font = "Noto Sans CJK JP 12px";
    return style;
}

// The window's brushes over colours that tell each entry apart.
class WindowBrushes : public ::testing::Test {
protected:
    MediaTest::StyleScope styleDocument{"[Color]\r\nFooter=0000ff\r\nFooterProgress=ff0000,00ff00\r\nText=ffffff\r\n"
                                        "WindowSeparator=ff0000\r\nWindowBorder=00ff00\r\nBorderFocus=0000ff\r\n"};
    Window::BrushSet brushes;
};

using FooterDrawing = WindowBrushes;
using WindowDrawing = WindowBrushes;

TEST_F(FooterDrawing, FillsTheStripWithTheFooterColour) {
    Window::WindowRenderTarget target;
    target.resize(200, 100);
    int presented = 0;
    target.setPresentHandler([&] { ++presented; });
    Window::FooterState state;
    Window::drawFooter(target, state, testStyle(), brushes, 200 + S - 2, 100 + S - F);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(target.drawDepth(), 0);
    EXPECT_EQ(pixelAt(target, 100, 100 - F), 0x0000FFu);
    EXPECT_EQ(pixelAt(target, 199, 99), 0x0000FFu);
    EXPECT_EQ(pixelAt(target, 100, 100 - F - 1), 0x000000u); // above the strip: untouched
}

TEST_F(FooterDrawing, TheProgressBarOverTheBusyColour) {
    Window::WindowRenderTarget target;
    target.resize(200, 100);
    Window::FooterState state;
    state.setProgress("busy", nullptr, 0.25f);
    Window::drawFooter(target, state, testStyle(), brushes, 200 + S - 2, 100 + S - F);
    EXPECT_EQ(pixelAt(target, 49, 99), 0x00FF00u);
    EXPECT_EQ(pixelAt(target, 50, 99), 0xFF0000u);
    EXPECT_EQ(pixelAt(target, 199, 99), 0xFF0000u);
}

TEST_F(WindowDrawing, SeparatorsStayInsideTheLayoutAndBordersFollowTheDrag) {
    Window::WindowRenderTarget target;
    target.resize(100, 100);
    // Two panels side by side over a 100 x 60 layout: the left one gets a separator on its right
    // and one below; the right one reaches the layout's right edge and gets none on its right.
    const std::vector<Window::PanelFrame> panels = {{1, 1, 40, 30, true}, {46, 1, 50, 30, false}};
    Window::drawSeparatorsAndBorders(target, panels, brushes, 5, 100, 60, true);
    EXPECT_EQ(pixelAt(target, 43, 10), 0xFF0000u); // separator right of the first panel
    EXPECT_EQ(pixelAt(target, 10, 33), 0xFF0000u); // below it
    EXPECT_EQ(pixelAt(target, 98, 10), 0u); // none right of the second
    EXPECT_EQ(pixelAt(target, 0, 10), 0x0000FFu); // the dragged panel's border
    EXPECT_EQ(pixelAt(target, 96, 10), 0x00FF00u); // the other's border
}

// Counts the pixels of the rectangle that text has touched (that left the footer's blue).
int countText(Window::WindowRenderTarget& target, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) count += pixelAt(target, x, y) != 0x0000FFu ? 1 : 0;
    return count;
}

TEST_F(FooterDrawing, TextsAreDrawnAndTheRightOneWins) {
    const auto style = testStyle();
    Window::FooterState state;
    const std::string left = "Initializing...";
    const std::string right = "00:00:00.00 / 00:00:10.00";
    state.setText(&left, &right);
    Window::WindowRenderTarget target;
    target.resize(400, 100);
    const auto g = Window::drawFooter(target, state, style, brushes, 400 + S - 2, 100 + S - F);
    // Both texts are drawn, each inside its own part of the strip only.
    EXPECT_GT(countText(target, 0, 76, g.leftClipRight, 100), 20);
    EXPECT_GT(countText(target, g.rightX, 76, 400, 100), 20);
    EXPECT_EQ(countText(target, g.leftClipRight, 76, g.rightX, 100), 0);

    // A right text wider than the window leaves no room for the left one: the strip looks the
    // same with the left text as without it.
    const std::string wide(200, 'W');
    const auto drawNarrow = [&](const std::string& leftText) {
        Window::FooterState narrowState;
        narrowState.setText(&leftText, &wide);
        Window::WindowRenderTarget narrow;
        narrow.resize(120, 100);
        EXPECT_EQ(Window::drawFooter(narrow, narrowState, style, brushes, 120 + S - 2, 100 + S - F).leftClipRight, 0);
        std::vector<std::uint32_t> pixels;
        for (int y = 76; y < 100; ++y)
            for (int x = 0; x < 120; ++x) pixels.push_back(pixelAt(narrow, x, y));
        return pixels;
    };
    EXPECT_EQ(drawNarrow(left), drawNarrow(""));
}

} // namespace
