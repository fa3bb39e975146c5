// Window drawing on a Cairo image surface: nested draws and draw areas over one shared state, the
// primitives with their pixel-centre rules, the saved strip of the window, geometry drawing into a
// work image's surface, and the viewport move of 3D points.
#include "media/render_target.h"

#include "foundation/message_box.h"
#include "media/resource/brush.h"
#include "media/resource/stroke_style_list.h"
#include "media/resource/text_format.h"
#include "tests/media/draw_fixture.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pango.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Colours are written 0xRRGGBB, the layout pixel() returns once the unused top byte is masked off,
// so a read pixel compares directly with these constants.
constexpr std::uint32_t black = 0x000000;
constexpr std::uint32_t white = 0xFFFFFF;
constexpr std::uint32_t red = 0xFF0000;
constexpr std::uint32_t blue = 0x0000FF;

// Splits the number into bytes and scales each to 0..1, with alpha fixed at 1. For red, 0xFF0000,
// the bytes 255, 0, 0 become {1, 0, 0, 1}, which replaces what lies beneath it.
Media::Brush solid(std::uint32_t rgb) {
    return Resource::ColorBrush::create(
        {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, 1.0f});
}

// A window of its own: a black RGB surface and the state its views share.
class TestWindow {
public:
    TestWindow(int width, int height) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        // The state gets the same pointer that the destructor releases, so a window must be
        // declared before the views drawing on it; locals then go in reverse order and the surface
        // goes last.
        state.surface = surface_;
        // The lambda holds this object's address. A copied window would keep counting into the
        // first one and destroy the surface twice, which is why copying is deleted below.
        state.present = [this] { ++presented; };
    }
    ~TestWindow() { cairo_surface_destroy(surface_); }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    std::uint32_t pixel(int x, int y) const {
        // Cairo may hold back drawing, so its documentation asks for a flush before the pixel
        // memory is read directly. This also lets a test read pixels while a draw is still open.
        cairo_surface_flush(surface_);
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        // Rows are stride bytes apart, which may exceed width * 4. An RGB24 pixel is a native
        // 32-bit word whose upper byte is undefined, hence the mask. Coordinates are not checked
        // and must lie on the surface.
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
    }
    // The pixels of the rectangle that are not black.
    int touched(int left, int top, int right, int bottom) const {
        // The right and bottom bounds are exclusive, so touched(0, 7, 64, 8) looks at row 7 alone.
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) count += pixel(x, y) != black ? 1 : 0;
        return count;
    }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }

    Media::WindowDrawState state;
    int presented = 0;

private:
    cairo_surface_t* surface_;
};

// ---- draws and draw areas

TEST(RenderTargetDraw, NestedDrawsOfSeveralViewsOpenOneContextAndPresentOnce) {
    TestWindow window(20, 20);
    Media::RenderTarget panel(window.state);
    Media::RenderTarget control(window.state);
    panel.beginDraw();
    cairo_t* opened = panel.context();
    // Asserted, since the comparison with the second view's context would also hold if both were
    // null.
    ASSERT_NE(opened, nullptr);
    control.beginDraw();
    EXPECT_EQ(control.context(), opened);
    {
        Media::DrawScope inner(control);
        // One from the panel, one from the control and one from the scope. The count is read
        // through the panel although the control opened the last two, so it belongs to the shared
        // state and not to a view.
        EXPECT_EQ(panel.drawNesting(), 3);
    }
    control.endDraw();
    // The scope's end took the count from 3 to 2 and this end took it to 1. Presenting waits for
    // the end that reaches zero, otherwise a half-drawn window would be shown.
    EXPECT_EQ(window.presented, 0);
    EXPECT_EQ(panel.drawNesting(), 1);
    panel.endDraw();
    EXPECT_EQ(window.presented, 1);
    EXPECT_EQ(panel.drawNesting(), 0);
    EXPECT_EQ(panel.context(), nullptr);
    // An end too many changes nothing.
    panel.endDraw();
    EXPECT_EQ(window.presented, 1);
    EXPECT_EQ(panel.drawNesting(), 0);
}

TEST(RenderTargetDraw, ARelativeAreaClipsAndMovesTheOriginUntilItsEnd) {
    TestWindow window(300, 260);
    Media::RenderTarget target(window.state);
    // A PixelRect is left, top, width, height, whereas beginDrawArea takes left, top, right,
    // bottom. Mixing up the two orders gives a wrong size without any compile error.
    target.setArea({100, 200, 150, 50});
    const auto white_ = solid(white);
    {
        Media::DrawAreaScope scope;
        // With the last argument false the edges count from the current origin: left 100 + 10 =
        // 110, top 200 + 10 = 210, width 50 - 10 = 40, height 30 - 10 = 20.
        target.beginDrawArea(scope, 10, 10, 50, 30, false);
        EXPECT_TRUE(scope.clipped());
        EXPECT_EQ(target.area(), (Media::PixelRect{110, 210, 40, 20}));
        EXPECT_EQ(target.originX(), 110);
        EXPECT_EQ(target.originY(), 210);
        // From the origin (110, 210) this rectangle covers the whole window, so the size of the
        // white patch is decided by the clip alone.
        target.fillRectangle(-1000, -1000, 1000, 1000, white_.get());
    }
    // Exactly (110, 210)-(150, 230) is filled.
    EXPECT_EQ(window.touched(0, 0, 300, 260), 40 * 20);
    EXPECT_EQ(window.pixel(110, 210), white);
    EXPECT_EQ(window.pixel(149, 229), white);
    EXPECT_EQ(window.pixel(150, 229), black);
    EXPECT_EQ(window.pixel(149, 230), black);
    EXPECT_EQ(window.pixel(109, 215), black);
    // The old origin and area again, and nothing left open.
    EXPECT_EQ(target.area(), (Media::PixelRect{100, 200, 150, 50}));
    EXPECT_EQ(target.originX(), 100);
    EXPECT_EQ(target.drawNesting(), 0);
    // No draw was begun by hand: beginDrawArea opened one itself and the scope's destructor closed
    // it, hence one present.
    EXPECT_EQ(window.presented, 1);
    Media::DrawScope draw(target);
    // The unit square at (0, 0) lands on window pixel (100, 200), which lay outside the ended
    // area. It turns white only if both the clip and the moved origin are gone.
    target.fillRectangle(0, 0, 1, 1, white_.get());
    EXPECT_EQ(window.pixel(100, 200), white);
}

TEST(RenderTargetDraw, AnAbsoluteAreaEqualToTheCurrentOnePushesNoClipAndPopsNone) {
    TestWindow window(60, 60);
    Media::RenderTarget target(window.state);
    const auto white_ = solid(white);
    // Not put in a block of its own, because this area is ended by hand further down, before the
    // pixels are counted.
    Media::DrawAreaScope outer;
    target.beginDrawArea(outer, 10, 10, 30, 30, true);
    EXPECT_TRUE(outer.clipped());
    {
        Media::DrawAreaScope same;
        target.beginDrawArea(same, 10, 10, 30, 30, true);
        // An area without a clip still counts as a draw, so the nesting rises to 2. The scope has
        // to remember both facts separately: its end lowers the count but must leave the clip
        // stack alone.
        EXPECT_FALSE(same.clipped());
        EXPECT_EQ(target.drawNesting(), 2);
    }
    // Had the inner end popped a clip, the outer one would be gone and this would fill the window.
    target.fillRectangle(-100, -100, 100, 100, white_.get());
    Media::RenderTarget::endDrawArea(outer);
    // The fill runs from -90 to 110 in window pixels and so covers all 60 x 60. Only the outer
    // clip from 10 to 30 brings it down to 400 pixels.
    EXPECT_EQ(window.touched(0, 0, 60, 60), 20 * 20);
    EXPECT_EQ(window.pixel(10, 10), white);
    EXPECT_EQ(window.pixel(30, 30), black);
}

TEST(RenderTargetDraw, AnExceptionInsideAScopeLeavesTheCounterAtZero) {
    TestWindow window(10, 10);
    Media::RenderTarget target(window.state);
    try {
        Media::DrawScope draw(target);
        Media::DrawAreaScope area;
        target.beginDrawArea(area, 1, 1, 5, 5, true);
        Media::DrawAreaScope nested;
        // Relative to the area at (1, 1) this is the single pixel (2, 2). Three levels are now
        // open, and unwinding ends them in reverse order of declaration: nested, area, draw.
        target.beginDrawArea(nested, 1, 1, 2, 2, false);
        throw std::runtime_error("panel failed");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(target.drawNesting(), 0);
    EXPECT_EQ(target.context(), nullptr);
    EXPECT_EQ(window.presented, 1);
    // No area was set on this target, so its area is the whole 10 x 10 surface, and unwinding has
    // to bring back exactly that through both nested areas.
    EXPECT_EQ(target.area(), (Media::PixelRect{0, 0, 10, 10}));
}

// Sees the draw state when the box shows.
class StateBox : public System::MessageBox {
public:
    // Holds a reference, so the window's state must outlive the box.
    explicit StateBox(const Media::WindowDrawState& state) : state_(state) {}
    Result show(const Request& request) override {
        texts.push_back(request.text);
        // Taken inside show(), because the count after the draw would be zero in either order and
        // could not tell whether the box came up too early.
        nestingSeen.push_back(state_.nesting);
        return Result::Ok;
    }
    std::vector<std::string> texts;
    std::vector<int> nestingSeen;

private:
    const Media::WindowDrawState& state_;
};

TEST(RenderTargetDraw, ADrawingErrorIsShownAfterTheCounterIsBackAtZero) {
    TestWindow window(10, 10);
    Media::RenderTarget target(window.state);
    auto box = std::make_shared<StateBox>(window.state);
    // install() hands back the box it replaces. It is put back after the block, so that later
    // tests do not report into this one.
    auto previous = System::MessageBox::install(box);
    {
        Media::DrawAreaScope area;
        target.beginDrawArea(area, 1, 1, 5, 5, true);
        // A singular matrix puts the context into an error state, as a failing draw would.
        cairo_scale(target.context(), 0, 0);
        // The context is already in error here, yet nothing is shown: errors are collected and
        // reported by the end of the outermost draw.
        EXPECT_TRUE(box->texts.empty());
    }
    System::MessageBox::install(previous);
    EXPECT_EQ(target.drawNesting(), 0);
    EXPECT_EQ(window.presented, 1);
    // Asserted rather than expected, as the next lines index the first text.
    ASSERT_EQ(box->texts.size(), 1u);
    EXPECT_NE(box->texts[0].find("target->EndDraw"), std::string::npos) << box->texts[0];
    EXPECT_NE(box->texts[0].find("Media::RenderTarget::endDraw"), std::string::npos) << box->texts[0];
    EXPECT_EQ(box->nestingSeen[0], 0);
    // The next draw starts afresh.
    target.beginDraw();
    // A Cairo context keeps its first error for good, so a success status proves that this draw
    // got a new context.
    EXPECT_EQ(cairo_status(target.context()), CAIRO_STATUS_SUCCESS);
    target.endDraw();
    EXPECT_EQ(box->texts.size(), 1u);
}

TEST(RenderTargetDraw, WithoutASurfaceBeginRaises) {
    // Built without a window state, so there is no surface to open a context on.
    Media::RenderTarget target;
    EXPECT_THROW(target.beginDraw(), std::exception);
    Media::DrawAreaScope scope;
    EXPECT_THROW(target.beginDrawArea(scope, 0, 0, 1, 1, true), std::exception);
    // beginDrawArea threw before the scope was marked open. Were it open, its destructor would end
    // a draw that had never begun.
    EXPECT_FALSE(scope.isOpen());
}

// ---- primitives

class Primitives : public ::testing::Test {
protected:
    // The order of these members matters. They are built from top to bottom, so the target finds a
    // finished window and the draw a finished target, and they are destroyed in reverse, which
    // ends the draw while the surface still exists.
    TestWindow window{64, 48};
    Media::RenderTarget target{window.state};
    Media::DrawScope draw{target};
};

TEST_F(Primitives, AOnePixelOutlineCoversOnlyItsEdgeColumnsAndRows) {
    const auto brush = solid(white);
    // A stroke of width 1 centred on a whole coordinate would cover half of two pixels. Here the
    // outline has to run from 0.5 to 9.5, so that columns 0 and 9 are fully white and column 10,
    // the right bound, stays black.
    target.drawRectangle(0, 0, 10, 10, brush.get(), 1);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // The loop runs two pixels past the rectangle, so a blurred or shifted right or bottom
            // edge is caught as well as a filled inside.
            const bool edge = x < 10 && y < 10 && (x == 0 || x == 9 || y == 0 || y == 9);
            EXPECT_EQ(window.pixel(x, y), edge ? white : black) << x << "," << y;
        }
    }
}

TEST_F(Primitives, LinesRunThroughPixelCentresFromTheOrigin) {
    const auto brush = solid(white);
    target.setArea({5, 5, 40, 40});
    // Line coordinates count from the area's origin: y = 3 + 5 = 8, and x runs from 5 to 15 in
    // window pixels.
    target.drawLine(0, 3, 10, 3, brush.get(), 1);
    // Row 8 of the window, no half-covered rows beside it.
    for (int x = 6; x < 15; ++x) EXPECT_EQ(window.pixel(x, 8), white) << x;
    EXPECT_EQ(window.touched(0, 7, 64, 8), 0);
    EXPECT_EQ(window.touched(0, 9, 64, 10), 0);
}

// A level or upright line covers exactly the pixels it names: no half-blended end or side.
struct LineCase {
    // The end points are relative to the area's origin, while the covered box below is in window
    // pixels with exclusive right and bottom bounds.
    int x1, y1, x2, y2, width;
    int left, top, right, bottom; // the pixels covered, in full
};

class CrispLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CrispLines, CoverWholePixelsOnly) {
    const LineCase& c = GetParam();
    TestWindow window(32, 32);
    Media::RenderTarget target(window.state);
    {
        Media::DrawScope draw(target);
        // The origin (2, 3) is uneven on purpose for tracing: the point (4, 1) means window pixel
        // (6, 4).
        target.setArea({2, 3, 28, 28});
        target.drawLine(c.x1, c.y1, c.x2, c.y2, solid(white).get(), c.width);
    }
    // The whole window is compared for exact colours, so one half-blended pixel beside or beyond
    // the line fails the case.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
            ASSERT_EQ(window.pixel(x, y), inside ? white : black) << x << "," << y;
        }
}

// An odd width is centred on a pixel's middle and an even one on the edge between pixels. For x =
// 4 + 2 = 6, width 1 covers 6.5 ± 0.5 = column 6, width 3 covers 6.5 ± 1.5 = columns 5 to 7, and
// width 2 covers 6 ± 1 = columns 5 and 6.
INSTANTIATE_TEST_SUITE_P(
    Widths, CrispLines,
    ::testing::Values(LineCase{4, 1, 4, 20, 1, 6, 4, 7, 23}, // upright, one pixel: column 6, rows 4 to 22
                      LineCase{0, 5, 20, 5, 1, 2, 8, 22, 9}, // level, one pixel
                      LineCase{4, 1, 4, 20, 2, 5, 4, 7, 23}, // width 2: the columns either side of the edge
                      LineCase{0, 5, 20, 5, 2, 2, 7, 22, 9}, LineCase{4, 1, 4, 20, 3, 5, 4, 8, 23},
                      LineCase{4, 20, 4, 1, 1, 6, 4, 7, 23})); // drawn upwards: the same pixels

TEST_F(Primitives, FillPathUsesTheFirstThreePointsOnly) {
    const auto brush = solid(white);
    // The first three points form a triangle bounded by x + y = 20. Pixel (2, 2) lies inside it;
    // (17, 17) and (10, 30), with sums of 34 and 40, lie well outside and could turn white only
    // through the later points.
    const std::vector<Media::PointF> points = {{0, 0}, {20, 0}, {0, 20}, {20, 20}, {10, 40}};
    target.fillPath(points, brush.get());
    EXPECT_EQ(window.pixel(2, 2), white);
    EXPECT_EQ(window.pixel(17, 17), black); // inside the square of four points
    EXPECT_EQ(window.pixel(10, 30), black); // inside the fifth point's part
    EXPECT_EQ(window.touched(0, 21, 64, 48), 0);
    // Fewer than three points draw nothing.
    target.fillPath(std::span(points).first(2), brush.get());
}

TEST_F(Primitives, DrawPathClosesBackToTheFirstPoint) {
    const auto brush = solid(white);
    const std::vector<Media::PointF> points = {{2.5f, 2.5f}, {30.5f, 2.5f}, {30.5f, 30.5f}};
    target.drawPath(points, brush.get(), 1);
    // The closing edge runs along the diagonal from (30.5, 30.5) back to (2.5, 2.5).
    EXPECT_NE(window.pixel(16, 16), black);
    EXPECT_EQ(window.pixel(20, 10), black); // inside the triangle: stroked, not filled
}

TEST_F(Primitives, TextWithWidthZeroReachesTheRightEdgeOfTheAreaAndNoFurther) {
    const auto format = Resource::TextFormat::create("DejaVu Sans", 20);
    const auto brush = solid(white);
    // Thirty wide letters at this size are far longer than the window, so the text reaches
    // whatever limit applies.
    const std::string text(30, 'W');
    {
        Media::DrawAreaScope area;
        target.beginDrawArea(area, 10, 5, 40, 35, true);
        // The box starts at the area's own corner, window pixel (10, 5). The third zero is the
        // width and stands for "up to the area's right edge", here column 40.
        target.drawText(text, format.get(), brush.get(), 0, 0, 0, 0);
    }
    EXPECT_GT(window.touched(34, 5, 40, 35), 0); // up to the last columns of the area
    EXPECT_EQ(window.touched(40, 0, 64, 48), 0); // nothing beyond it
    EXPECT_EQ(window.touched(0, 0, 10, 48), 0);
    // A given width ends the box there.
    TestWindow other(64, 48);
    Media::RenderTarget narrow(other.state);
    Media::DrawScope otherDraw(narrow);
    // A fresh window is used because the first already holds text. No area is set on it, so the
    // end at 10 + 12 = 22 comes from the width given and not from an area's clip.
    narrow.drawText(text, format.get(), brush.get(), 10, 5, 12, 0);
    EXPECT_GT(other.touched(10, 5, 22, 48), 0);
    EXPECT_EQ(other.touched(22, 0, 64, 48), 0);
}

TEST_F(Primitives, TheGradientRunsFromTheLeftEdgeToTheRightEdge) {
    const auto gradient = Resource::GradientBrush::create({1, 0, 0, 1}, {0, 0, 1, 1});
    target.setArea({4, 0, 60, 48});
    // 256 columns would leave every column within half a level of the ideal; 56 leave 2.3.
    target.fillGradientRectangle(2, 10, 58, 20, gradient.get());
    const auto channel = [&](int x, int shift) { return static_cast<int>((window.pixel(x, 15) >> shift) & 0xFF); };
    EXPECT_NEAR(channel(6, 16), 255, 3);
    EXPECT_NEAR(channel(6, 0), 0, 3);
    EXPECT_NEAR(channel(61, 16), 0, 3);
    EXPECT_NEAR(channel(61, 0), 255, 3);
    // The centre of column 33 is 27.5 of 56 columns along, so red is 255 * (1 - 0.49) = 130.
    // Mixing in linear light would give about 188 near the middle instead.
    EXPECT_NEAR(channel(33, 16), 128, 4); // stored values mixed as they are
    EXPECT_EQ(window.pixel(5, 15), black);
    EXPECT_EQ(window.pixel(62, 15), black);
    // No width: no direction, nothing drawn, no error.
    target.fillGradientRectangle(0, 30, 0, 40, gradient.get());
    // Cairo errors stick to the context, so a bad call for the empty rectangle would spoil every
    // later draw in the same window.
    EXPECT_EQ(cairo_status(target.context()), CAIRO_STATUS_SUCCESS);
}

TEST_F(Primitives, ABitmapIsScaledIntoItsRectangleAtItsOpacity) {
    Media::DrawObject<cairo_surface_t> bitmap(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 2));
    cairo_t* paint = cairo_create(bitmap.get());
    cairo_set_source_rgb(paint, 1, 1, 1);
    cairo_paint(paint);
    cairo_destroy(paint);
    target.drawBitmap(bitmap.get(), 5, 5, 15, 11, 1);
    EXPECT_EQ(window.touched(0, 0, 64, 48), 10 * 6);
    // The corners must be fully white too. Smooth scaling that mixed in the emptiness outside the
    // bitmap would darken the border pixels while the count above still held.
    EXPECT_EQ(window.pixel(5, 5), white);
    EXPECT_EQ(window.pixel(14, 10), white);
    target.drawBitmap(bitmap.get(), 20, 20, 24, 24, 0.5f);
    // White at half opacity over black is 127.5, which may be stored as 127 or 128.
    EXPECT_NEAR(static_cast<int>(window.pixel(21, 21) & 0xFF), 128, 1);
}

TEST_F(Primitives, StrokeStylesFollowTheirTable) {
    Resource::StrokeStyleList styles;
    const auto brush = solid(white);
    // Style 0: dashes and gaps of 3 stroke widths; with width 2 that is 6 pixels each.
    target.drawLine(0, 2, 40, 2, brush.get(), 2, styles[0]);
    // The dash covers x from 0 to 6, the gap 6 to 12 and the next dash 12 to 18. The probes at 3,
    // 9 and 15 sit in the middle of each, away from blended ends.
    EXPECT_EQ(window.pixel(3, 2), white);
    EXPECT_EQ(window.pixel(9, 2), black);
    EXPECT_EQ(window.pixel(15, 2), white);
    // Style 2 rounds the ends past the end points; the default style stops at them.
    target.drawLine(10, 20, 20, 20, brush.get(), 6, styles[Resource::StrokeStyleList::rounded]);
    target.drawLine(10, 35, 20, 35, brush.get(), 6);
    // A round cap has half the stroke width as its radius: 6 / 2 = 3, so the line starting at 10
    // reaches back to 7 and touches column 8.
    EXPECT_NE(window.pixel(8, 20), black);
    EXPECT_EQ(window.pixel(8, 35), black);
}

// ---- the saved strip

TEST(WindowTemporaryImage, TheSavedStripRestoresThePixelsUnderACursor) {
    TestWindow window(80, 60);
    Media::RenderTarget whole(window.state);
    {
        // Every column its own colour.
        Media::DrawScope draw(whole);
        for (int x = 0; x < 80; ++x) {
            // Green rises by 3 per column, from 0 to 237, and blue falls from 60 to 21. Both fit
            // in a byte, and a strip put back one column off would not match.
            const auto brush = solid(static_cast<std::uint32_t>(x * 3) << 8 | static_cast<std::uint32_t>(60 - x / 2));
            whole.fillRectangle(x, 0, x + 1, 60, brush.get());
        }
    }
    std::vector<std::uint32_t> before;
    // Stored row by row, which is why the comparison at the end indexes with y * 80 + x.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) before.push_back(window.pixel(x, y));

    Media::RenderTarget control(window.state);
    control.setArea({10, 5, 60, 40});
    Media::WindowTemporaryImage strip;
    // Saves 3 columns and 40 rows at the control's x = 20, window columns 30 to 32 and rows 5 to
    // 44. It must come before the red bar, since it copies the pixels as they are at this moment.
    strip.pushImage(control, 20, 3, 40);
    {
        Media::DrawScope draw(control);
        control.fillRectangle(20, 0, 23, 40, solid(red).get());
    }
    EXPECT_EQ(window.pixel(31, 20), red);
    const int presented = window.presented;
    strip.drawToWindow();
    // Called outside any draw, drawToWindow opens and ends its own, which presents once.
    EXPECT_EQ(window.presented, presented + 1);
    // The whole window is compared, so a strip that wrote outside its own three columns would be
    // noticed too.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) ASSERT_EQ(window.pixel(x, y), before[y * 80 + x]) << x << "," << y;
}

TEST(WindowTemporaryImage, NothingIsDrawnBackBeforeAPushOrAfterAnEmptyOne) {
    TestWindow window(10, 10);
    Media::RenderTarget control(window.state);
    Media::WindowTemporaryImage strip;
    strip.drawToWindow();
    // A width of 0 saves nothing. The present count staying at 0 shows that neither call to
    // drawToWindow even opened a draw.
    strip.pushImage(control, 0, 0, 10);
    strip.drawToWindow();
    EXPECT_EQ(window.presented, 0);
}

// ---- geometry in a work image's surface

TEST(RenderTargetDirect3D, TheFillGoesOverTheStrokeAndWithoutAStrokeOnlyFills) {
    struct Case {
        const char* name;
        bool strokeBrush;
        float strokeWidth;
        bool stroked;
    };
    const Case cases[] = {
        {"stroke and fill", true, 4, true},
        {"stroke width 0", true, 0, false},
        {"no stroke brush", false, 4, false},
    };
    const auto fill = solid(red);
    const auto stroke = solid(blue);
    for (const auto& c : cases) {
        Media::DrawObject<cairo_surface_t> image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 30, 30));
        cairo_t* context = cairo_create(image.get());
        // The context serves only to build the path. It is copied and then cleared, since a path
        // left in the context could be joined to the next drawing.
        cairo_rectangle(context, 0, 0, 10, 10);
        Media::DrawObject<cairo_path_t> geometry(cairo_copy_path(context));
        cairo_new_path(context);
        // The offset (5, 5) moves the rectangle to 5..15. A stroke of width 4 centred on its left
        // edge covers columns 3 to 6: column 3 is outside and stays blue, column 6 is inside and
        // is painted over by the fill drawn afterwards.
        Media::RenderTargetDirect3D(context).drawGeometry(
            geometry.get(), fill.get(), 5, 5, c.strokeBrush ? stroke.get() : nullptr, c.strokeWidth, nullptr);
        cairo_destroy(context);
        cairo_surface_flush(image.get());
        const auto pixel = [&](int x, int y) {
            const unsigned char* data = cairo_image_surface_get_data(image.get());
            return *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(image.get()) +
                                                           x * 4) &
                   0xFFFFFF;
        };
        EXPECT_EQ(pixel(3, 10), c.stroked ? blue : black) << c.name; // outside the rectangle moved to (5, 5)
        EXPECT_EQ(pixel(6, 10), red) << c.name; // the fill over the inner half of the stroke
        EXPECT_EQ(pixel(10, 10), red) << c.name;
    }
}

class WorkImageGeometry : public MediaTest::DrawTest {};

TEST_F(WorkImageGeometry, DrawsIntoTheSurfaceOfAWorkImage) {
    Media::ResourceBuffer image(20, 20);
    const float clear[4] = {0, 0, 0, 0};
    // The image starts fully transparent, so the comparison at the end also shows that drawing
    // leaves the alpha of untouched pixels at 0.
    image.clearRenderTarget(clear);
    const auto fill = solid(red);
    {
        auto surface = image.getSurface();
        cairo_t* context = surface->beginDraw();
        cairo_rectangle(context, 0, 0, 8, 8);
        Media::DrawObject<cairo_path_t> geometry(cairo_copy_path(context));
        cairo_new_path(context);
        // A width of 3 without a stroke brush draws no outline. The fill is the 8 x 8 square moved
        // by 4, pixels 4 to 11 both ways.
        Media::RenderTargetDirect3D(context).drawGeometry(geometry.get(), fill.get(), 4, 4, nullptr, 3, nullptr);
        surface->endDraw();
    }
    EXPECT_TRUE(MediaTest::matches(MediaTest::readImage(image), [](int x, int y) {
        const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
        return inside ? MediaTest::Rgba{1, 0, 0, 1} : MediaTest::Rgba{0, 0, 0, 0};
    }));
}

// ---- utilities

TEST(MoveByViewportOffset, AMouseMoveShiftsThePointInClipSpace) {
    const Media::Matrix4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Media::Vector4 out{};
    // The viewport is left, top, right, bottom. Clip space is 2 units wide, so 10 of 200 pixels is
    // 2 * 10 / 200 = 0.1. Mouse y grows downwards and clip y upwards, so 5 of 100 gives -0.1.
    Media::moveByViewportOffset(out, {0, 0, 0, 1}, identity, 10, 5, {0, 0, 200, 100});
    EXPECT_FLOAT_EQ(out[0], 0.1f);
    EXPECT_FLOAT_EQ(out[1], -0.1f);
    EXPECT_FLOAT_EQ(out[2], 0);
    EXPECT_FLOAT_EQ(out[3], 1);

    // Under a projection the clip-space move grows with w and is taken back through the inverse.
    const Media::Matrix4 projection = {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 2, 1}, {5, -4, -1, 0}}};
    const Media::Vector4 point = {1, 2, 4, 1};
    Media::moveByViewportOffset(out, point, projection, 20, -10, {100, 50, 500, 250});
    // Projects the old and the new point, so that the check is made in clip space, where the
    // expected move is simple, and not on the result of the inverse.
    const auto times = [&](const Media::Vector4& v) {
        Media::Vector4 p{};
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) p[c] += v[r] * projection[r][c];
        return p;
    };
    const auto before = times(point);
    const auto after = times(out);
    // w counts as at least 1. Here it is 4, so x must move by 2 * 20 * 4 / 400 = 0.4 and y by -2 *
    // -10 * 4 / 200 = 0.4, while depth and w stay as they were.
    const float w = std::max(std::fabs(before[3]), 1.0f);
    EXPECT_NEAR(after[0] - before[0], 2 * 20 * w / 400, 1e-5);
    EXPECT_NEAR(after[1] - before[1], -2 * -10 * w / 200, 1e-5);
    EXPECT_NEAR(after[2], before[2], 1e-5);
    EXPECT_NEAR(after[3], before[3], 1e-5);
}

TEST(MoveByViewportOffset, AMatrixWithoutInverseLeavesThePoint) {
    // The zero third row makes the determinant 0, so there is no way back from clip space. The
    // point must still be written to out, which starts as zeros.
    const Media::Matrix4 flat = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}};
    Media::Vector4 out{};
    Media::moveByViewportOffset(out, {1, 2, 3, 1}, flat, 10, 5, {0, 0, 200, 100});
    EXPECT_EQ(out, (Media::Vector4{1, 2, 3, 1}));
}

TEST(FindIf, TheFirstMatchOrNone) {
    int values[] = {1, 4, 6};
    const std::vector<int*> list = {&values[0], &values[1], &values[2]};
    // Both 4 and 6 are even, so the order of the list decides. The result is the stored pointer
    // itself, and null stands for no match, so a list holding null pointers could not be told
    // apart from a miss.
    EXPECT_EQ(Media::findIf(list, [](int* v) { return *v % 2 == 0; }), &values[1]);
    EXPECT_EQ(Media::findIf(list, [](int* v) { return *v > 10; }), nullptr);
}

} // namespace
