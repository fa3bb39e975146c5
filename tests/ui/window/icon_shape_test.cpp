/*
 * Compares drawn icons with the geometry that describes them. For each icon and button area, a
 * signed depth in pixels is computed at the pixel centres from the triangle, rectangle and
 * strokes, after toPixels() has scaled their fractions to the area. The alpha that drawIcon() left
 * in a cairo surface must then be full from one pixel inside and zero from one pixel outside; the
 * band between is not checked. Expectation and drawing share one IconShape, so it is the drawing
 * that is tested here, not the shape data.
 */
#include "ui/window/icon_shape.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace {

using Window::Icon;
using Window::IconPoint;
using Window::IconShape;

struct Area {
    double left, top, right, bottom;
};

struct Point {
    double x, y;
};

// Maps fractions of the area to pixels, x by its width and y by its height: in the area 6,3 to
// 70,35 the point 0.5,0.5 becomes 38,19.
Point toPixels(const Area& area, const IconPoint& p) {
    return {area.left + p.x * (area.right - area.left), area.top + p.y * (area.bottom - area.top)};
}

// How far p lies inside the convex polygon (negative: outside), in pixels.
template <std::size_t N>
double depthInside(const std::array<Point, N>& corners, Point p) {
    // Twice the signed area by the shoelace sum. Only its sign is used: it tells which way round
    // the corners run, so callers may list them in either direction.
    double area2 = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const Point a = corners[i], b = corners[(i + 1) % N];
        area2 += a.x * b.y - b.x * a.y;
    }
    double depth = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < N; ++i) {
        const Point a = corners[i], b = corners[(i + 1) % N];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // Cross product over edge length is the signed distance from the edge's line, and the
        // smallest one is the depth: in a square from 0,0 to 4,4 the point 1,2 has distances 1, 3,
        // 2 and 2, so depth 1. Neighbouring corners must differ, since the length is a divisor.
        // Outside near a corner the result can be closer to zero than the true distance, which
        // only widens the unchecked band.
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        depth = std::min(depth, (area2 > 0 ? cross : -cross) / length);
    }
    return depth;
}

double segmentDistance(Point a, Point b, Point p) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // The projection is clamped to the segment, so past an end the distance is taken to the end
    // point: from 0,0 to 4,0 the point 7,4 gives t = 1.75, clamped to 1, and distance 5. A segment
    // of no length counts as a point.
    const double t = length2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// How far a pixel centre lies inside the drawn shapes: positive inside the nearest shape that holds
// it, negative outside all of them.
double depthInIcon(const IconShape& shape, const Area& area, Point p) {
    // The largest depth over all parts makes them a union. Starting at minus infinity, a shape
    // without parts would count as outside everywhere.
    double depth = -std::numeric_limits<double>::infinity();
    if (shape.triangle) {
        const auto& t = *shape.triangle;
        depth = std::max(depth, depthInside<3>({toPixels(area, t[0]), toPixels(area, t[1]), toPixels(area, t[2])}, p));
    }
    if (shape.rectangle) {
        const auto& r = *shape.rectangle;
        const Point a = toPixels(area, {r.left, r.top}), b = toPixels(area, {r.right, r.bottom});
        // The corners go around the rectangle, since depthInside() takes consecutive ones as
        // edges.
        depth = std::max(depth, depthInside<4>({a, Point{b.x, a.y}, b, Point{a.x, b.y}}, p));
    }
    const double height = area.bottom - area.top;
    for (const auto& line : shape.lines) {
        // Stroke widths are fractions of the height alone, so a wide button gets strokes as thick
        // as a square one of the same height: 0.1 of 32 gives a radius of 1.6. Measuring from the
        // segment treats stroke ends as round.
        const double radius = line.width * height / 2;
        depth = std::max(depth, radius - segmentDistance(toPixels(area, line.from), toPixels(area, line.to), p));
    }
    return depth;
}

// Owns an image surface, which cairo creates fully transparent, so pixels that drawing leaves
// alone read as alpha 0.
struct Surface {
    explicit Surface(int width, int height) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}
    ~Surface() { cairo_surface_destroy(surface); }
    int alpha(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Rows are found by the stride, which cairo may make longer than the width needs. ARGB32
        // pixels are native 32-bit words, so the shift finds alpha on either byte order.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface));
        return static_cast<int>(row[x] >> 24);
    }
    cairo_surface_t* surface;
};

TEST(IconShape, EachIconFillsItsShapesAndLeavesTheRestClear) {
    const std::pair<Icon, const char*> icons[] = {
        {Icon::BarAndLeftArrow, "bar and left arrow"},
        {Icon::RightArrowAndBar, "right arrow and bar"},
        {Icon::DoubleLeft, "double left"},
        {Icon::DoubleRight, "double right"},
        {Icon::Play, "play"},
        {Icon::Pause, "pause"},
        {Icon::Stop, "stop"},
        {Icon::StepBack, "step back"},
        {Icon::StepForward, "step forward"},
        {Icon::Down, "down"},
        {Icon::Up, "up"},
        {Icon::Left, "left"},
        {Icon::ArrowLeft, "arrow left"},
        {Icon::ArrowRight, "arrow right"},
        {Icon::ArrowUp, "arrow up"},
        {Icon::Folder, "folder"},
        {Icon::Cross, "cross"},
        {Icon::List, "list"},
        {Icon::Plus, "plus"},
        {Icon::MinusWide, "minus (wide)"},
        {Icon::PlusWide, "plus (wide)"},
    };
    // An icon added to the count without a row above stops the build instead of going untested.
    static_assert(std::size(icons) == Window::iconCount);
    // A square button, and a wide one placed off the origin: strokes follow the height.
    const std::pair<Area, std::pair<int, int>> places[] = {{{0, 0, 32, 32}, {32, 32}}, {{6, 3, 70, 35}, {80, 40}}};
    // The brush is opaque, so a fully covered pixel must have alpha 255.
    std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)> brush(cairo_pattern_create_rgb(1, 1, 1),
                                                                             cairo_pattern_destroy);
    for (const auto& [icon, name] : icons) {
        const IconShape& shape = Window::iconShape(icon);
        for (const auto& [area, size] : places) {
            Surface pixels(size.first, size.second);
            cairo_t* context = cairo_create(pixels.surface);
            Window::drawIcon(context, shape, area.left, area.top, area.right, area.bottom, brush.get());
            cairo_destroy(context);
            // cairo requires a flush before the surface's memory is read directly.
            cairo_surface_flush(pixels.surface);
            int filled = 0;
            for (int y = 0; y < size.second; ++y) {
                for (int x = 0; x < size.first; ++x) {
                    // A pixel square reaches 0.71 from its centre: a margin of one pixel keeps
                    // antialiased edges out of the check.
                    const double depth = depthInIcon(shape, area, {x + 0.5, y + 0.5});
                    const std::string where = std::string(name) + " at " + std::to_string(x) + "," + std::to_string(y) +
                                              " on " + std::to_string(size.first);
                    if (depth >= 1) {
                        EXPECT_EQ(pixels.alpha(x, y), 255) << where;
                        ++filled;
                    } else if (depth <= -1) {
                        EXPECT_EQ(pixels.alpha(x, y), 0) << where;
                    }
                }
            }
            // Guards against an empty pass: strokes too thin to hold a centre one pixel deep would
            // leave the opaque check unused.
            EXPECT_GT(filled, 0) << name;
        }
    }
}

} // namespace
