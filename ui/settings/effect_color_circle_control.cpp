/*
 * Draws a hue ring around a saturation/value square and turns mouse positions on it into a colour.
 * The geometry is computed once per move of the control and then shared by rendering, hit testing,
 * picking and painting, which keeps the picture and the mouse in agreement; a diameter of 0
 * switches all of them off. Hovering selects the part, a press turns it into the dragged part, and
 * each drag position goes through pickColor into the owner's kept hue, saturation and value. A
 * drag on a bound item is one undo step, opened by procLeftDown and committed by endDrag.
 */
#include "ui/settings/effect_color_circle_control.h"

#include "foundation/color.h"
#include "model/edit_service.h"
#include "model/undo_service.h"
#include "ui/settings/effect_color_setting_component.h"
#include "ui/settings/setting_support.h"
#include "ui/window/brush_set.h"
#include "ui/window/window_mouse_service.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace Component {
namespace {

// The tests use >=, so a point 8 pixels outside a part still hits it and one 9 pixels outside does
// not.
constexpr int hoverReach = 9;

// Halves up; the values are never negative.
std::uint8_t roundByte(float value) { return static_cast<std::uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f)); }

} // namespace

// A control of 202 x 150 gives d 148, r 18, n 75, q 36, bx 27 and by 1.
ColorCircleGeometry computeColorCircleGeometry(int width, int height) {
    ColorCircleGeometry g;
    g.d = std::max(0, std::min(width, height) - 2);
    g.r = g.d / 8;
    // The factor is one over the square root of two, which gives the side of the square inscribed
    // in the ring's inner circle. The 4 pixels less keep its corners off the ring: with d 148 and
    // r 18, 112 * 0.7071 is cut to 79 and leaves 75.
    g.n = std::max(0, static_cast<int>((g.d - 2 * g.r) * 0.70710677f) - 4);
    // A square of one pixel has no second row or column to spread saturation and value over.
    if (g.n < 2) return {};
    g.q = (g.d - g.n) / 2;
    g.bx = (width - g.d) / 2;
    g.by = (height - g.d) / 2;
    return g;
}

void renderColorCircle(Media::ImageBuffer& image, const ColorCircleGeometry& g, float hue, int angle) {
    const int d = g.d;
    if (d <= 0) return;
    const auto size = static_cast<std::uint32_t>(d);
    if (image.width != size || image.height != size || image.format != Media::DxgiFormat::R8G8B8A8Unorm) {
        image.format = Media::DxgiFormat::R8G8B8A8Unorm;
        image.getDefaultPitchSize(size, size, 0);
    }
    // The loops below write only the ring and the square, so all other pixels must be made
    // transparent here.
    for (std::uint32_t y = 0; y < size; ++y) std::fill_n(image.row(y), size * 4, std::uint8_t{0});
    const float half = d / 2.0f;
    const float inner = half - static_cast<float>(g.r);
    // One unit is a sector of 60 degrees. The base angle is subtracted because p falls clockwise
    // while the hue grows.
    const float offset = 6.0f - static_cast<float>(angle) / 60.0f;
    constexpr float pi = std::numbers::pi_v<float>;
    const float innerSquare = inner * inner;
    const float halfSquare = half * half;
    for (int i = 0; i < d; ++i) {
        std::uint8_t* row = image.row(static_cast<std::uint32_t>(i));
        const float dy = static_cast<float>(i) - half;
        for (int j = 0; j < d; ++j) {
            const float dx = static_cast<float>(j) - half;
            // The band test on squares first: only band pixels pay for the root and the angle.
            const float square = dx * dx + dy * dy;
            // The small slack keeps rounding of the squares from dropping a pixel on the edge; the
            // exact test follows on the root.
            if (square < innerSquare * 0.999f || square > halfSquare * 1.001f) continue;
            const float l = std::sqrt(square);
            if (l < inner || l > half || (dx == 0 && dy == 0)) continue;
            // At the top atan2 gives pi, so with base angle 0 p is 12: sector 0, fraction 0, pure
            // red. At the right p is 10.5, halfway through sector 4, which is hue 90.
            const float p = (std::atan2(dx, dy) + pi) * 3.0f / pi + offset;
            const float whole = std::floor(p);
            const int c = static_cast<int>((p - whole) * 255.0f + 0.5f);
            // A base angle outside 0..360 would make the sector negative: it always counts from 0.
            const int sector = ((static_cast<int>(whole) % 6) + 6) % 6;
            int red = 0, green = 0, blue = 0;
            // The sectors run against the hue: 0 goes from red to magenta, 4 from green to yellow
            // and 5 from yellow back to red.
            switch (sector) {
            case 0: red = 255, green = 0, blue = c; break;
            case 1: red = 255 - c, green = 0, blue = 255; break;
            case 2: red = 0, green = c, blue = 255; break;
            case 3: red = 0, green = 255, blue = 255 - c; break;
            case 4: red = c, green = 255, blue = 0; break;
            default: red = 255, green = 255 - c, blue = 0; break;
            }
            // The distance to the nearer edge of the band, capped at one pixel, serves as
            // coverage. Half a pixel gives 128, and a full red becomes 128 with alpha 128.
            const int w = static_cast<int>(std::min(l - inner, half - l) * 255.0f + 0.5f);
            int alpha = 255;
            if (w < 255) {
                red = red * w / 255;
                green = green * w / 255;
                blue = blue * w / 255;
                alpha = w;
            }
            std::uint8_t* pixel = row + 4 * j;
            pixel[0] = static_cast<std::uint8_t>(red);
            pixel[1] = static_cast<std::uint8_t>(green);
            pixel[2] = static_cast<std::uint8_t>(blue);
            pixel[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    const int n = g.n;
    // The steps below divide by n - 1.
    if (n < 2) return;
    const auto pure = System::hsvToRgb(hue, 1, 1);
    const float channels[3] = {pure.red, pure.green, pure.blue};
    for (int j = 0; j < n; ++j) {
        std::uint8_t* row = image.row(static_cast<std::uint32_t>(g.q + j));
        // The top row has the full value 255 and the bottom row 0; saturation runs from 0 at the
        // left to 1 at the right.
        const float value = static_cast<float>(n - j - 1) / static_cast<float>(n - 1) * 255.0f;
        for (int i = 0; i < n; ++i) {
            const float s = static_cast<float>(i) / static_cast<float>(n - 1);
            std::uint8_t* pixel = row + 4 * (g.q + i);
            // Saturation blends from white to the pure hue, and value scales the result. A channel
            // that is 0 in the pure hue gives 127.5 at value 255 and saturation 0.5, stored as
            // 128.
            for (int k = 0; k < 3; ++k) pixel[k] = roundByte(value * (1.0f + (channels[k] - 1.0f) * s));
            pixel[3] = 255;
        }
    }
}

int colorCircleHoverPart(const ColorCircleGeometry& g, int x, int y) {
    if (g.d <= 0) return 0;
    const int px = x - g.bx;
    const int py = y - g.by;
    const int distance =
        static_cast<int>(std::hypot(static_cast<double>(px - g.d / 2), static_cast<double>(py - g.d / 2)));
    // How far the point lies outside the ring, negative within it. With d 148 and r 18 the ring's
    // middle is at 65, so a distance of 75 gives 10 - 9 = 1.
    const int e = std::abs(distance - (g.d - g.r) / 2) - g.r / 2;
    // The same measure for the square: the largest overshoot over its four sides, negative inside.
    const int s = std::max({g.q - px, px - g.n - g.q, g.q - py, py - g.n - g.q});
    if (e >= hoverReach && s >= hoverReach) return 0;
    return e < s ? 1 : 2;
}

EffectColorCircleControl::EffectColorCircleControl(EffectColorSettingComponent& owner, Window::LayoutFrame& frame)
    : WindowControlRenderTarget(frame, 0, 0, 0, 0), window(owner) {}

void EffectColorCircleControl::procMove() {
    geometry = computeColorCircleGeometry(controlRect.width, controlRect.height);
    buildImage();
}

void EffectColorCircleControl::buildImage() {
    if (geometry.d <= 0) return;
    const auto size = static_cast<std::uint32_t>(geometry.d);
    // The base angle is not compared, so a change of it shows only after invalidate() has set
    // imageHue to -1.
    if (image.width == size && image.height == size && imageHue == window.keptHue) return;
    imageHue = window.keptHue;
    renderColorCircle(image, geometry, window.keptHue, window.circleAngle);
    ++renderCount;
}

void EffectColorCircleControl::setHover(int part) {
    if (part == hoverPart) return;
    hoverPart = part;
    procPaint();
}

void EffectColorCircleControl::procHover(int x, int y) {
    if (geometry.d <= 0) return;
    setHover(colorCircleHoverPart(geometry, x, y));
}

void EffectColorCircleControl::procLeave() { setHover(0); }

void EffectColorCircleControl::procLeftDown(int x, int y) {
    // The press relies on the part found by the last hover, and a second press during a drag is
    // ignored.
    if (dragPart != 0 || hoverPart == 0) return;
    dragPart = hoverPart;
    if (service) service->beginDrag(0, 0, &Window::MouseCursor::program130);
    // The step has to be open before pickColor applies the first colour, so that the press and all
    // following moves belong to it.
    if (window.target.item) {
        if (auto* undo = window.edit.undoService) {
            undo->beginStep();
            undo->addEffectUpdate(window.target.effect);
        }
    }
    pickColor(x, y);
}

void EffectColorCircleControl::procDrag(int x, int y) {
    if (dragPart != 0) pickColor(x, y);
}

void EffectColorCircleControl::procKeyRelease() { endDrag(); }

void EffectColorCircleControl::procCaptureEnd() { endDrag(); }

void EffectColorCircleControl::endDrag() {
    // Both the button release and the end of the capture arrive here; whichever comes second finds
    // dragPart 0 and does not commit again.
    if (dragPart == 0) return;
    dragPart = 0;
    if (window.target.item) {
        if (auto* undo = window.edit.undoService) undo->commit();
    }
    if (service) {
        // The pointer may have ended anywhere, so the hover is worked out anew from its last
        // position, brought into the control's coordinates.
        const int x = service->lastMoveX() - controlRect.x;
        const int y = service->lastMoveY() - controlRect.y;
        if (x >= 0 && y >= 0 && x < controlRect.width && y < controlRect.height)
            setHover(colorCircleHoverPart(geometry, x, y));
        else
            setHover(0);
    }
}

void EffectColorCircleControl::pickColor(int x, int y) {
    const auto& g = geometry;
    if (g.d <= 0) return;
    // Only the direction from the centre counts for the hue, so a drag may wander off the ring.
    if (dragPart == 1) {
        const int fx = x - g.bx - g.d / 2;
        const int fy = y - g.by - g.d / 2;
        // The centre has no direction; the hue stays as it was.
        if (fx == 0 && fy == 0) return;
        // The turn is measured clockwise from the top, as the ring is drawn. With base angle 0 a
        // point straight to the right gives 0.25 + 1, of which the fraction 0.25 is the hue;
        // straight to the left gives 0.75.
        const double turn = std::atan2(static_cast<double>(fx), static_cast<double>(-fy)) / (2 * std::numbers::pi) +
                            window.circleAngle / 360.0 + 1.0;
        window.keptHue = static_cast<float>(turn - std::floor(turn));
    } else if (dragPart == 2) {
        const float span = static_cast<float>(g.n - 1);
        // Positions beyond the square stick to its edge. With n 75 the span is 74, so 37 pixels
        // from the left edge is a saturation of 0.5.
        window.keptSaturation = std::clamp(static_cast<float>(x - g.bx - g.q) / span, 0.0f, 1.0f);
        window.keptValue = std::clamp(1.0f - static_cast<float>(y - g.by - g.q) / span, 0.0f, 1.0f);
    } else {
        return;
    }
    const auto rgb = System::hsvToRgb(window.keptHue, window.keptSaturation, window.keptValue);
    // The kept values are the user's: the current colour follows them without the 8-bit rule.
    window.state->kept[0] = {rgb.red, rgb.green, rgb.blue, 1.0f};
    window.applyColor();
}

void EffectColorCircleControl::procPaint() {
    if (!canPaintControl(*this)) return;
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    cairo_t* cr = context();
    if (!cr) return;
    fillRectangle(0, 0, controlRect.width, controlRect.height, Window::styleBrush(Window::BrushSet::grouping));
    const auto& g = geometry;
    if (g.d <= 0) return;
    // Picks up a hue changed since the last paint, for instance by pickColor; with the same size
    // and hue it returns at once.
    buildImage();
    cairo_save(cr);
    // From here on the geometry's values, which are relative to the control, can be passed to
    // cairo directly.
    cairo_translate(cr, originX(), originY());
    // The picture's bytes are premultiplied already; cairo wants them as native-endian ARGB.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, g.d, g.d);
    // Cairo requires a flush before its pixels are written directly and cairo_surface_mark_dirty
    // afterwards.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo chooses the row length, so rows are addressed by its stride and not by 4 * d.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < g.d; ++y) {
        const std::uint8_t* source = image.row(static_cast<std::uint32_t>(y));
        auto* target = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < g.d; ++x) {
            const std::uint8_t* p = source + 4 * x;
            // The image stores R, G, B, A bytes, so an opaque red of 255, 0, 0, 255 becomes
            // 0xFFFF0000.
            target[x] = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        }
    }
    cairo_surface_mark_dirty(surface);
    cairo_save(cr);
    cairo_set_source_surface(cr, surface, g.bx, g.by);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
    const double cx = g.bx + g.d / 2.0;
    const double cy = g.by + g.d / 2.0;
    if (hoverPart == 1) {
        cairo_set_source(cr, colorWindowBrush("AnchorHover"));
        cairo_set_line_width(cr, 1.5);
        // Without a new sub-path cairo would join the current point to the start of the arc with a
        // line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, g.d / 2.0, 0, 2 * std::numbers::pi);
        cairo_stroke(cr);
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, (g.d - 2 * g.r) / 2.0, 0, 2 * std::numbers::pi);
        cairo_stroke(cr);
    } else if (hoverPart == 2) {
        const double a = g.n / 2.0 + 0.5;
        cairo_set_source(cr, colorWindowBrush("AnchorHover"));
        cairo_set_line_width(cr, 1.2);
        cairo_rectangle(cr, cx - a, cy - a, 2 * a, 2 * a);
        cairo_stroke(cr);
    }
    // The hue marker across the ring.
    const double theta = (window.keptHue - window.circleAngle / 360.0) * 2 * std::numbers::pi;
    // The reverse of the calculation in pickColor: hue 0.25 with base angle 0 gives the direction
    // (1, 0), the right side of the ring.
    const double ux = std::sin(theta);
    const double uy = -std::cos(theta);
    const double distance = (g.d - g.r) / 2.0;
    // Half the marker's length, which leaves one pixel free at either edge of the ring.
    const double along = (g.r - 2) / 2.0;
    const double mx = cx + ux * distance;
    const double my = cy + uy * distance;
    const double side = 1.5;
    // The four corners of a narrow bar: "along" steps in the direction of the radius, "side" at a
    // right angle to it.
    cairo_move_to(cr, mx + ux * along + uy * side, my + uy * along - ux * side);
    cairo_line_to(cr, mx + ux * along - uy * side, my + uy * along + ux * side);
    cairo_line_to(cr, mx - ux * along - uy * side, my - uy * along + ux * side);
    cairo_line_to(cr, mx - ux * along + uy * side, my - uy * along - ux * side);
    cairo_close_path(cr);
    cairo_set_source(cr, colorWindowBrush("Anchor"));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // The saturation and value marker inside the square.
    const double sx = cx + (window.keptSaturation - 0.5) * g.n;
    const double sy = cy + (0.5 - window.keptValue) * g.n;
    cairo_new_sub_path(cr);
    cairo_arc(cr, sx, sy, 3.5, 0, 2 * std::numbers::pi);
    cairo_set_source(cr, colorWindowBrush("AnchorEdge"));
    cairo_set_line_width(cr, 4);
    // The path is kept, so the second, thinner stroke runs over the same circle and leaves the
    // first visible as a border.
    cairo_stroke_preserve(cr);
    cairo_set_source(cr, colorWindowBrush("Anchor"));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace Component
