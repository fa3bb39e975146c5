// The buttons painted into the real main window's surface, with input through the mouse service's
// records.
#include "ui/window/brush_set.h"
#include "ui/window/button_control.h"
#include "ui/window/list_item_control.h"
#include "ui/window/scroll_bar_control.h"
#include "ui/window/text_control.h"
#include "ui/window/track_bar_control.h"

#include "tests/ui/window/widget_fixture.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using Media::PixelRect;
using TestSupport::distance;
using TestSupport::Rgb;
using TestSupport::XInput::pump;
using TestSupport::XInput::pumpUntil;
using Window::InputKind;

// TearDown also runs after a skipped or failed SetUp, so the service is checked before the tooltip
// is hidden.
class ButtonWindow : public TestSupport::WidgetWindowTest {
protected:
    void TearDown() override {
        if (service) Window::ToolTips::hide();
    }
};

// Index of the brush that captions are drawn with when a button is disabled or a check text is
// unchecked.
constexpr std::size_t textDisableBrush = 15;

TEST_F(ButtonWindow, TheBodyFollowsTheMouseAndADisabledButtonPaintsDisabledWhateverItDoes) {
    Control::TextButtonControl button(*host, 100, 100, 120, 30, 0);
    button.caption = "WWWW";
    // A point 5 right and 4 down from the button's corner, inside its edge and clear of the
    // centred caption, so it shows the body colour alone.
    const auto body = [&] { return pixel(105, 104); };
    button.procPaint();
    EXPECT_EQ(distance(body(), brushColour(Window::BrushSet::buttonBody)), 0);
    // No procPaint follows the inputs from here to the press: the button has to repaint itself
    // when its state changes.
    send(InputKind::MouseMove, 110, 110);
    EXPECT_EQ(distance(body(), brushColour(Window::BrushSet::buttonBodyHover)), 0);
    send(InputKind::LeftDown, 110, 110);
    EXPECT_EQ(distance(body(), brushColour(Window::BrushSet::buttonBodyPress)), 0);
    // The press is ended and the mouse moved off first, so the disabled checks start from an idle
    // button.
    send(InputKind::LeftUp, 110, 110);
    send(InputKind::CaptureChanged, 110, 110);
    send(InputKind::MouseMove, 400, 300);

    button.enabled = false;
    // The button less 3 pixels on each side, 114 x 24 at (103, 103), so that its border is not
    // counted as ink.
    const PixelRect caption{100 + 3, 100 + 3, 120 - 6, 30 - 6};
    for (const InputKind kind : {InputKind::MouseMove, InputKind::LeftDown, InputKind::LeftUp}) {
        send(kind, 110, 110);
        button.procPaint();
        EXPECT_EQ(distance(body(), brushColour(Window::BrushSet::buttonBodyDisable)), 0) << static_cast<int>(kind);
        // Edge pixels of glyphs blend text and body, so ink is counted by the nearer colour
        // instead of by equality. There must be ink in the disabled colour and none that leans
        // towards the normal text colour.
        EXPECT_GT(countNearer(caption, brushColour(textDisableBrush), brushColour(Window::BrushSet::buttonBodyDisable)),
                  0);
        EXPECT_EQ(countNearer(caption, brushColour(Window::BrushSet::text), brushColour(textDisableBrush)), 0);
    }
}

TEST_F(ButtonWindow, ALongCaptionInLayout2IsCutAndStarts3PixelsIn) {
    Control::TextButtonControl button(*host, 50, 50, 80, 24, 2);
    button.caption = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    button.procPaint();
    const Rgb text = brushColour(Window::BrushSet::text);
    const Rgb body = brushColour(Window::BrushSet::buttonBody);
    // Nothing of the text left of x 3 (the border is 1 pixel inside), ink from x 3 on, and none
    // in the last 2 pixels before the border: the caption was cut.
    const auto columnInk = [&](int x) { return countNearer({50 + x, 53, 1, 18}, text, body); };
    EXPECT_EQ(columnInk(1) + columnInk(2), 0);
    int firstInk = -1;
    for (int x = 1; x < 20 && firstInk < 0; ++x)
        if (columnInk(x) > 0) firstInk = x;
    // Also fails if no ink was found, as firstInk is then still -1. Up to 5 is accepted because a
    // glyph may begin a little right of its origin.
    EXPECT_GE(firstInk, 3);
    EXPECT_LE(firstInk, 5);
    EXPECT_EQ(columnInk(80 - 3), 0);
}

TEST_F(ButtonWindow, OnlyAButtonWithATooltipTextShowsOne) {
    Control::TextButtonControl silent(*host, 0, 0, 50, 20, 0);
    Control::TextButtonControl talking(*host, 100, 0, 50, 20, 0);
    talking.toolTipText = "再生";
    // The silent button goes first, while no tooltip has been shown yet in this test, so a visible
    // one could only come from it.
    send(InputKind::MouseMove, 10, 10);
    send(InputKind::MouseHover, 10, 10);
    // The main loop gets a turn before the check, so a tooltip shown from a loop event would not
    // be missed.
    pump(20);
    EXPECT_FALSE(Window::ToolTips::shown());
    send(InputKind::MouseMove, 110, 10);
    send(InputKind::MouseHover, 110, 10);
    pump(20);
    EXPECT_TRUE(Window::ToolTips::shown());
    EXPECT_EQ(Window::ToolTips::text(), "再生");
}

TEST_F(ButtonWindow, AScrollBarPaintsItsThumbOverItsSpanInsideTheTrack) {
    Control::ScrollBarControl bar(*host, 200, 50, 20, 300);
    bar.minimum = 0;
    bar.maximum = 99;
    bar.setPosition(10, 19);
    bar.procPaint();
    const Rgb thumb = brushColour(Window::BrushSet::buttonBody);
    const Rgb background = brushColour(0);
    // The thumb from y 43 to 75 and from x 4 to 16 of the bar.
    struct Probe {
        int x, y;
        bool onThumb;
    };
    // The probes sit on both sides of each edge, with the end excluded: row 74 is thumb and 75 is
    // not, column 15 is thumb and 16 is not. They are relative to the bar, so (4, 43) reads the
    // window's pixel (204, 93).
    for (const Probe p : {Probe{4, 43, true}, Probe{15, 74, true}, Probe{10, 60, true}, Probe{3, 60, false},
                          Probe{16, 60, false}, Probe{10, 42, false}, Probe{10, 75, false}, Probe{10, 150, false}}) {
        const Rgb seen = pixel(200 + p.x, 50 + p.y);
        EXPECT_EQ(distance(seen, p.onThumb ? thumb : background), 0) << p.x << "," << p.y;
    }
}

TEST_F(ButtonWindow, AnEmptyListPaintsBackgroundEverywhere) {
    // Something else under it first, so that the fill shows.
    Control::TextButtonControl under(*host, 0, 200, 300, 150, 0);
    // The button covers x 0 to 299 and y 200 to 349, so three of the probes below lie on it and
    // would keep its colours if the list left them unpainted. The fourth, (599, 399), is far
    // outside it.
    under.procPaint();
    Control::ListItemControl list(frame, 200);
    list.procPaint();
    const Rgb background = brushColour(0);
    for (const auto& [x, y] : {std::pair{0, 200}, std::pair{150, 270}, std::pair{299, 349}, std::pair{599, 399}})
        EXPECT_EQ(distance(pixel(x, y), background), 0) << x << "," << y;
}

TEST_F(ButtonWindow, CheckTextAndPictureButtonsPaintTheirState) {
    Control::CheckTextButtonControl text(*host, 10, 10, 120, 30);
    text.caption = "WWWWWW";
    text.framed = false;
    const PixelRect caption{10 + 2, 10 + 2, 120 - 4, 30 - 4};
    const Rgb background = brushColour(3); // "Grouping"
    for (const bool checked : {true, false}) {
        text.checked = checked;
        text.procPaint();
        const Rgb bright = brushColour(Window::BrushSet::text);
        const Rgb dim = brushColour(textDisableBrush);
        // The inkiest pixel (the farthest from the background) is the text colour of the state.
        Rgb inkiest = background;
        for (int y = caption.y; y < caption.y + caption.height; ++y)
            for (int x = caption.x; x < caption.x + caption.width; ++x)
                if (distance(pixel(x, y), background) > distance(inkiest, background)) inkiest = pixel(x, y);
        // The strongest pixel may still be slightly blended with the background, hence a distance
        // of up to 6 instead of 0.
        EXPECT_LE(distance(inkiest, checked ? bright : dim), 6) << checked;
    }

    // A picture button: its background while idle, the state brush under the mouse (the picture
    // here is transparent, so the fill shows through it).
    Control::BitmapButtonControl picture(*host, 200, 10, 40, 40);
    // A new cairo image surface starts out fully transparent.
    cairo_surface_t* clear = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    picture.bitmap = clear;
    picture.procPaint();
    EXPECT_EQ(distance(pixel(220, 30), brushColour(0)), 0);
    send(InputKind::MouseMove, 220, 30);
    EXPECT_EQ(distance(pixel(220, 30), brushColour(Window::BrushSet::buttonBodyHover)), 0);
    // The mouse leaves before the surface is taken away, so the hover state ends while the picture
    // still exists.
    send(InputKind::MouseMove, 500, 380);
    // The test destroys the surface itself, so the button's pointer is cleared first; a later
    // paint cannot then reach freed memory.
    picture.bitmap = nullptr;
    cairo_surface_destroy(clear);

    Control::CheckBitmapButtonControl twin(*host, 300, 10, 32, 32);
    cairo_surface_t* red = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_t* blue = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    for (const auto& [surface, colour] : {std::pair{red, Rgb{255, 0, 0}}, std::pair{blue, Rgb{0, 0, 255}}}) {
        // Fills each surface with one plain colour, so a single pixel tells which picture is
        // shown. Rgb holds 0 to 255 while cairo takes 0 to 1.
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    twin.checkedBitmap = red;
    twin.uncheckedBitmap = blue;
    twin.setChangeHandler([](Control::CheckButtonControl&) {});
    twin.procPaint();
    // The centre of the 32 x 32 button at (300, 10). It starts unchecked and so shows the blue
    // picture.
    EXPECT_EQ(distance(pixel(316, 26), Rgb{0, 0, 255}), 0);
    send(InputKind::MouseMove, 316, 26);
    send(InputKind::LeftDown, 316, 26);
    send(InputKind::LeftUp, 316, 26);
    send(InputKind::CaptureChanged, 316, 26); // the release repaints it in its new state
    EXPECT_TRUE(twin.checked);
    EXPECT_EQ(distance(pixel(316, 26), Rgb{255, 0, 0}), 0);
    twin.checkedBitmap = nullptr;
    twin.uncheckedBitmap = nullptr;
    cairo_surface_destroy(red);
    cairo_surface_destroy(blue);
}

TEST_F(ButtonWindow, ATextIconButtonLightsItsIconSquareOnlyWhileTheIconIsHovered) {
    TestSupport::WidgetHost strip(*host, 0, 200, 300, 30);
    Control::TextIconButtonControl button(strip, 200, "Scene");
    cairo_surface_t* clear = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8); // transparent
    button.setIconBitmap(clear);
    button.procPaint();
    // The ring of 3 pixels around the picture inside the square (x 170..200).
    const auto ring = [&] { return pixel(172, 215); };
    EXPECT_EQ(distance(ring(), brushColour(Window::BrushSet::buttonBody)), 0);
    send(InputKind::MouseMove, 185, 215);
    EXPECT_EQ(distance(ring(), brushColour(Window::BrushSet::buttonBodyHover)), 0);
    EXPECT_EQ(distance(pixel(50, 215), brushColour(Window::BrushSet::buttonBody)),
              0); // the button itself is not hovered
    // Away from the icon the whole body is lit, and the square with it. The ring alone therefore
    // cannot tell the two hover states apart, which is why the body is probed in both.
    send(InputKind::MouseMove, 50, 215);
    EXPECT_EQ(distance(ring(), brushColour(Window::BrushSet::buttonBodyHover)), 0); // now the button is
    EXPECT_EQ(distance(pixel(100, 204), brushColour(Window::BrushSet::buttonBodyHover)), 0);
    send(InputKind::MouseMove, 500, 380);
    button.setIconBitmap(nullptr);
    cairo_surface_destroy(clear);
}

// A caption longer than the room left of the picture moves left to end clear of it; a short one
// stays centred on the whole button.
TEST_F(ButtonWindow, ATextIconButtonsCaptionEndsClearOfItsPicture) {
    const Rgb ink = brushColour(Window::BrushSet::text);
    const Rgb body = brushColour(Window::BrushSet::buttonBody);
    TestSupport::WidgetHost strip(*host, 0, 200, 300, 20);
    cairo_surface_t* clear = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8); // transparent
    struct Case {
        const char* caption;
        int width;
    };
    for (const Case& c : {Case{"Border Color", 96}, Case{"Gradient Color", 110}, Case{"Color", 96}}) {
        SCOPED_TRACE(c.caption);
        // The button without a picture gives the centred position to compare with. Its ink has to
        // be measured before the second button is painted over the same place.
        Control::TextIconButtonControl plain(strip, c.width, c.caption);
        plain.procPaint();
        const auto [plainLeft, plainRight] = inkColumns({3, 203, c.width - 6, 14}, ink, body);
        Control::TextIconButtonControl button(strip, c.width, c.caption);
        button.setIconBitmap(clear);
        button.procPaint();
        const auto [left, right] = inkColumns({3, 203, c.width - 6, 14}, ink, body);
        // No ink would otherwise pass the check on the right end unnoticed.
        ASSERT_GE(left, 3);
        // The picture stands 3 pixels inside the square at the right end (20 wide).
        EXPECT_LT(right, c.width - 20 + 3);
        // Centred, it keeps 2 pixels clear of the picture or moves.
        const bool fitsCentred = plainRight < c.width - 20 + 1;
        EXPECT_EQ(left == plainLeft, fitsCentred) << plainLeft << ".." << plainRight << " " << left << ".." << right;
        button.setIconBitmap(nullptr);
    }
    cairo_surface_destroy(clear);
}

TEST_F(ButtonWindow, ABorderedTextSits2PixelsFurtherRightAndDown) {
    const Rgb text = brushColour(Window::BrushSet::text);
    const Rgb background = brushColour(0);
    // The same text plain and bordered, top-left aligned, on the background.
    Control::TextControl plain(*host, 10, 10, 200, 40, "Hello", 3);
    Control::TextControl boxed(*host, 10, 100, 200, 40, "Hello", 3);
    plain.backgroundBrush = 0;
    boxed.backgroundBrush = 0;
    boxed.borderBrush = 0; // an outline in the background colour: the ink is the text alone
    plain.procPaint();
    boxed.procPaint();
    const auto [plainLeft, plainRight] = inkColumns({10, 10, 200, 40}, text, background);
    const auto [boxedLeft, boxedRight] = inkColumns({10, 100, 200, 40}, text, background);
    // Makes sure the plain text was painted at all, since the differences below mean nothing
    // without ink.
    ASSERT_GE(plainLeft, 0);
    // Both controls stand at x 10, so their window columns can be compared directly.
    EXPECT_EQ(boxedLeft - 10, plainLeft - 10 + 2);
    EXPECT_EQ(boxedRight - plainRight, 2);
    // First row with ink, counted from the control's own top because the two stand at different
    // heights. With no ink in either control the result is -1 for both, and the check for a
    // difference of 2 still fails.
    const auto firstRow = [&](int top) {
        for (int y = top; y < top + 40; ++y)
            if (countNearer({10, y, 200, 1}, text, background) > 0) return y - top;
        return -1;
    };
    EXPECT_EQ(firstRow(100), firstRow(10) + 2);
}

TEST_F(ButtonWindow, ATitleBarIsTheHeaderColourOverTheHeaderHeightThenBackground) {
    Control::TitleHeaderControl title(frame, "");
    title.procPaint();
    const int header = Setting::Style::titleHeaderHeight;
    // Left edge, middle and right edge, to show that the header spans the full width. Row header -
    // 1 is its last row and row header the first of the background.
    for (const int x : {0, 300, 599}) {
        EXPECT_EQ(distance(pixel(x, 0), brushColour(13)), 0) << x;
        EXPECT_EQ(distance(pixel(x, header - 1), brushColour(13)), 0) << x;
        EXPECT_EQ(distance(pixel(x, header), brushColour(0)), 0) << x;
        EXPECT_EQ(distance(pixel(x, header + 1), brushColour(0)), 0) << x;
    }
}

TEST_F(ButtonWindow, TheSeekBarPaintsItsKnobAtItsValueOverTheBand) {
    Control::TrackBarControl bar(frame, 0, 300, 406, 24);
    bar.setRange(100);
    bar.setPosition(50);
    bar.procPaint();
    // knobPosition does not include the margin, so it is added to get an x in the bar. The bar
    // stands at x 0, so this is the window's x as well.
    const int knobCentre = static_cast<int>(bar.knobPosition + bar.margin);
    // Half of the range 100 puts the knob near the middle of the 406 wide bar, 203.
    EXPECT_NEAR(knobCentre, 203, 4);
    EXPECT_EQ(distance(pixel(knobCentre, 312), brushColour(Window::BrushSet::buttonBody)), 0);
    // The band through the middle on both sides of the knob, the background above it.
    for (const int x : {20, 380}) {
        EXPECT_EQ(distance(pixel(x, 312), brushColour(Window::BrushSet::buttonBodyDisable)), 0) << x;
        EXPECT_EQ(distance(pixel(x, 302), brushColour(0)), 0) << x;
    }
    bar.setPosition(0);
    bar.procPaint();
    // The old knob position must show the band again: painting the new position also has to erase
    // the earlier knob.
    EXPECT_EQ(distance(pixel(knobCentre, 312), brushColour(Window::BrushSet::buttonBodyDisable)), 0);
    EXPECT_EQ(distance(pixel(static_cast<int>(bar.knobPosition + bar.margin), 312),
                       brushColour(Window::BrushSet::buttonBody)),
              0);
}

} // namespace
