/*
 * Draws text, lines, rectangles, bitmaps and polygons through Cairo on a surface that several
 * views can share. Drawing starts with beginDraw or beginDrawArea, which open the shared context
 * or join the open one; the primitives then add the view's origin to their coordinates, and they
 * return without drawing when no context is open. The nesting counter decides which end destroys
 * the context, flushes the surface and presents. Errors gathered by Cairo during the draw surface
 * at that outermost end. The rest saves and puts back a strip of the window, draws geometry into a
 * separate context and moves a 3D point by a pixel distance.
 */
#include "media/render_target.h"

#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "media/resource/text_layout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace Media {
namespace {

// Flat leaves the switch and takes the final return, so a value outside the enumeration also gives
// a butt cap instead of running off the end of the function.
cairo_line_cap_t capOf(CapStyle cap) {
    switch (cap) {
    case CapStyle::Square: return CAIRO_LINE_CAP_SQUARE;
    case CapStyle::Round: return CAIRO_LINE_CAP_ROUND;
    case CapStyle::Flat: break;
    }
    return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t joinOf(LineJoin join) {
    switch (join) {
    case LineJoin::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    case LineJoin::Round: return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::Miter: break;
    }
    return CAIRO_LINE_JOIN_MITER;
}

// Shown in the error box; nothing may leave the end of a draw.
void reportDrawError() noexcept {
    try {
        System::showErrorDialog(System::exceptionText());
    } catch (...) {}
}

// Needs at least one point, since the first is read unchecked; drawPath and fillPath test the
// count before they call. The old path is dropped first, so leftovers from earlier drawing are not
// stroked or filled along with this one.
void setPolygon(cairo_t* context, std::span<const PointF> points, double x, double y) {
    cairo_new_path(context);
    cairo_move_to(context, points[0].x + x, points[0].y + y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(context, points[i].x + x, points[i].y + y);
    cairo_close_path(context);
}

} // namespace

// Sets width, cap, join, miter limit and dashes on every call, so nothing of the previous stroke's
// style carries over to the next.
void applyStrokeStyle(cairo_t* context, double width, const StrokeStyle* style) {
    static const StrokeStyle plain;
    const StrokeStyle& s = style ? *style : plain;
    cairo_set_line_width(context, width);
    cairo_set_line_cap(context, capOf(s.cap));
    cairo_set_line_join(context, joinOf(s.join));
    // The default limit of 10 half widths becomes 5 for Cairo.
    cairo_set_miter_limit(context, s.miterLimit / 2.0);
    std::vector<double> dashes;
    if (s.dash == DashStyle::Dash) dashes = {2, 2};
    if (s.dash == DashStyle::Custom) dashes.assign(s.dashes.begin(), s.dashes.end());
    // Cairo refuses negative lengths and patterns of nothing but zeros: those stroke solid.
    const bool usable = std::none_of(dashes.begin(), dashes.end(), [](double d) { return !(d >= 0); }) &&
                        std::any_of(dashes.begin(), dashes.end(), [](double d) { return d > 0; }) && width > 0;
    // An empty list has no positive length, so solid lines and an empty custom pattern also end
    // here. The test is written as not (d >= 0) so that it rejects NaN as well as negative
    // lengths.
    if (!usable) dashes.clear();
    // Cairo wants dash lengths in user units, not stroke widths: the pattern {2, 2} at width 3
    // becomes 6 on and 6 off.
    for (double& length : dashes) length *= width;
    cairo_set_dash(context, dashes.data(), static_cast<int>(dashes.size()), 0);
}

// The scope holds a plain pointer to its target, so the target must still exist when the scope
// closes.
DrawAreaScope::~DrawAreaScope() { RenderTarget::endDrawArea(*this); }

RenderTarget::RenderTarget(WindowDrawState& state) : state_(&state) {
    // Only an image surface can be asked for its size here. With another kind of surface, or none,
    // the area stays empty until setArea is called.
    if (state.surface && cairo_surface_get_type(state.surface) == CAIRO_SURFACE_TYPE_IMAGE) {
        setArea({0, 0, cairo_image_surface_get_width(state.surface), cairo_image_surface_get_height(state.surface)});
    }
}

void RenderTarget::setArea(const PixelRect& area) {
    area_ = area;
    originX_ = area.x;
    originY_ = area.y;
}

void RenderTarget::beginDraw() {
    // Thrown before the counter changes, so a failed begin must not be matched by an end.
    if (!state_ || !state_->surface) {
        throw System::buildMessageException("Media::RenderTarget::beginDraw", "render target not set.");
    }
    if (state_->nesting == 0) {
        state_->context = cairo_create(state_->surface);
        // The new serial lets endDrawArea tell this context from an earlier one, even if both
        // happen to have the same address.
        ++state_->contextSerial;
    }
    ++state_->nesting;
}

void RenderTarget::endDraw() noexcept {
    // An end without an open draw does nothing, so the counter cannot fall below 0.
    if (!state_ || state_->nesting == 0) return;
    if (--state_->nesting > 0) return;
    cairo_t* context = state_->context;
    // Cleared before presenting: with the counter at 0 and no context, a draw begun from inside
    // the callback opens a fresh one.
    state_->context = nullptr;
    // Cairo keeps the first error in the context and ignores later drawing calls, so one check at
    // the end covers the whole draw. It must be read before the context is destroyed.
    const cairo_status_t status = cairo_status(context);
    cairo_destroy(context);
    cairo_surface_flush(state_->surface);
    try {
        // Presenting comes before the status check, so whatever was drawn before an error is still
        // handed over. An exception from the callback lands in the same handler.
        if (state_->present) state_->present();
        if (status != CAIRO_STATUS_SUCCESS) {
            throw System::buildLibraryErrorException("target->EndDraw", "Media::RenderTarget::endDraw", status,
                                                     cairo_status_to_string(status));
        }
    } catch (...) {
        reportDrawError();
    }
}

void RenderTarget::beginDrawArea(DrawAreaScope& scope, int left, int top, int right, int bottom, bool absolute) {
    // A scope that is still open is closed first, which makes it reusable. Only after beginDraw
    // has succeeded is the target stored, so if that throws the scope stays closed and its
    // destructor has nothing to undo.
    endDrawArea(scope);
    beginDraw();
    scope.target_ = this;
    scope.area_ = area_;
    scope.originX_ = originX_;
    scope.originY_ = originY_;
    scope.clipped_ = false;
    const int width = right - left;
    const int height = bottom - top;
    if (absolute) {
        setArea({left, top, width, height});
        // No clip is pushed here, but the scope is open all the same: closing it still puts the
        // area and origin back and ends the nested draw.
        if (area_ == scope.area_) return;
    } else {
        // With the current area at (100, 50), the bounds (10, 20)-(60, 40) give an area at (110,
        // 70), 50 wide and 20 high.
        setArea({left + area_.x, top + area_.y, width, height});
    }
    cairo_t* context = state_->context;
    // Matched by the cairo_restore in endDrawArea. Nested scopes must therefore close in reverse
    // order, because a restore pops the most recent save.
    cairo_save(context);
    const cairo_antialias_t antialias = cairo_get_antialias(context);
    cairo_set_antialias(context, CAIRO_ANTIALIAS_NONE);
    // An inverted rectangle is clamped to nothing and so clips everything away.
    cairo_rectangle(context, area_.x, area_.y, std::max(0, width), std::max(0, height));
    cairo_clip(context);
    // Only the clip edge is to be hard; drawing inside it keeps the smoothing that was set before.
    cairo_set_antialias(context, antialias);
    scope.clipped_ = true;
    scope.clippedContext_ = state_->contextSerial;
}

void RenderTarget::endDrawArea(DrawAreaScope& scope) noexcept {
    RenderTarget* target = scope.target_;
    if (!target) return;
    // Cleared before the rest, so an explicit end followed by the destructor closes the draw once.
    scope.target_ = nullptr;
    WindowDrawState* state = target->state_;
    // A context reopened on a resized surface holds no clip of this scope.
    if (scope.clipped_ && state->context && state->contextSerial == scope.clippedContext_) {
        cairo_restore(state->context);
    }
    scope.clipped_ = false;
    target->area_ = scope.area_;
    target->originX_ = scope.originX_;
    target->originY_ = scope.originY_;
    // Comes last because it may destroy the context, and the clip has to be popped while that
    // still exists.
    target->endDraw();
}

void RenderTarget::drawText(std::string_view text, const PangoFontDescription* format, cairo_pattern_t* brush, int x,
                            int y, int width, int height) {
    cairo_t* context = this->context();
    if (!context || !format || !brush) return;
    const int left = originX_ + x;
    const int top = originY_ + y;
    // With the area at x 100 and 200 wide, a text at x 10 and width 0 runs from 110 to 300. A
    // start beyond that edge leaves an empty box, and nothing is drawn.
    const int right = width == 0 ? area_.x + area_.width : left + width;
    const int bottom = height == 0 ? area_.y + area_.height : top + height;
    if (right <= left || bottom <= top) return;
    // The whole text is its part before a terminating zero.
    text = text.substr(0, text.find('\0'));
    const auto layout = Resource::TextLayout::create(format, text);
    cairo_save(context);
    cairo_rectangle(context, left, top, right - left, bottom - top);
    cairo_clip(context);
    cairo_set_source(context, brush);
    // Pango places the top-left corner of the layout at the current point; the clip above cuts off
    // what does not fit in the box.
    cairo_move_to(context, left, top);
    pango_cairo_show_layout(context, layout.get());
    cairo_restore(context);
}

void RenderTarget::drawRectangle(int left, int top, int right, int bottom, cairo_pattern_t* brush, int strokeWidth,
                                 const StrokeStyle* style) {
    cairo_t* context = this->context();
    if (!context || !brush) return;
    // Bounds 10 to 20 are stroked from 10.5 to 19.5, so a 1-pixel line covers exactly 10 to 20.
    const double x = left + 0.5 + originX_;
    const double y = top + 0.5 + originY_;
    cairo_new_path(context);
    cairo_rectangle(context, x, y, (right - 0.5 + originX_) - x, (bottom - 0.5 + originY_) - y);
    cairo_set_source(context, brush);
    applyStrokeStyle(context, strokeWidth, style);
    cairo_stroke(context);
}

void RenderTarget::drawLine(int x1, int y1, int x2, int y2, cairo_pattern_t* brush, int strokeWidth,
                            const StrokeStyle* style) {
    cairo_t* context = this->context();
    if (!context || !brush) return;
    // Whole pixels only: odd widths through pixel centres, even widths along pixel edges, and the
    // ends of a level or upright line on pixel edges.
    const double across = strokeWidth % 2 != 0 ? 0.5 : 0.0;
    // A level line at y 5 with width 1 is moved to 5.5 and fills pixel row 5; with width 2 it
    // stays at 5 and fills rows 4 and 5. Its x is not moved, so its ends stay sharp. A slanted
    // line of odd width is moved on both axes.
    const double offsetX = x1 == x2 || y1 != y2 ? across : 0.0;
    const double offsetY = y1 == y2 || x1 != x2 ? across : 0.0;
    cairo_new_path(context);
    cairo_move_to(context, x1 + offsetX + originX_, y1 + offsetY + originY_);
    cairo_line_to(context, x2 + offsetX + originX_, y2 + offsetY + originY_);
    cairo_set_source(context, brush);
    applyStrokeStyle(context, strokeWidth, style);
    cairo_stroke(context);
}

void RenderTarget::fillRectangle(int left, int top, int right, int bottom, cairo_pattern_t* brush) {
    cairo_t* context = this->context();
    if (!context || !brush) return;
    cairo_new_path(context);
    // The right and bottom edges are exclusive: 10 to 20 fills ten whole pixels, with no
    // half-pixel shift as for strokes.
    cairo_rectangle(context, left + originX_, top + originY_, right - left, bottom - top);
    cairo_set_source(context, brush);
    cairo_fill(context);
}

void RenderTarget::fillGradientRectangle(int left, int top, int right, int bottom, cairo_pattern_t* gradient) {
    cairo_t* context = this->context();
    // Without a width the gradient has no direction.
    if (!context || !gradient || right == left) return;
    // The gradient runs from 0 to 1 along x in its own space: map the left edge to 0, the right to 1.
    cairo_matrix_t matrix;
    // A pattern matrix leads from drawing coordinates to the pattern's own. With the left edge at
    // 100 and a width of 50, x 125 becomes (125 - 100) / 50 = 0.5. The matrix stays on the brush
    // but is replaced on each call, so one brush can serve rectangles of different sizes.
    cairo_matrix_init_scale(&matrix, 1.0 / (right - left), 1);
    cairo_matrix_translate(&matrix, -(left + originX_), 0);
    cairo_pattern_set_matrix(gradient, &matrix);
    fillRectangle(left, top, right, bottom, gradient);
}

void RenderTarget::drawBitmap(cairo_surface_t* bitmap, int left, int top, int right, int bottom, float opacity) {
    cairo_t* context = this->context();
    if (!context || !bitmap || right <= left || bottom <= top) return;
    if (cairo_surface_get_type(bitmap) != CAIRO_SURFACE_TYPE_IMAGE) return;
    const int width = cairo_image_surface_get_width(bitmap);
    const int height = cairo_image_surface_get_height(bitmap);
    if (width <= 0 || height <= 0) return;
    cairo_save(context);
    cairo_new_path(context);
    cairo_rectangle(context, left + originX_, top + originY_, right - left, bottom - top);
    // The paint below covers the whole clip and the padded source has no end, so this clip is what
    // bounds the bitmap. It is set before the scaling, while coordinates are still window pixels.
    cairo_clip(context);
    cairo_translate(context, left + originX_, top + originY_);
    cairo_scale(context, static_cast<double>(right - left) / width, static_cast<double>(bottom - top) / height);
    cairo_set_source_surface(context, bitmap, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_BILINEAR);
    // Padding repeats the border pixels, so that bilinear filtering does not blend the edges with
    // transparency. Filter and extend belong to the source pattern and must be set after it is
    // installed.
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(context, opacity);
    cairo_restore(context);
}

void RenderTarget::drawPath(std::span<const PointF> points, cairo_pattern_t* brush, float strokeWidth,
                            const StrokeStyle* style) {
    cairo_t* context = this->context();
    if (!context || !brush || points.empty()) return;
    setPolygon(context, points, originX_, originY_);
    cairo_set_source(context, brush);
    applyStrokeStyle(context, strokeWidth, style);
    cairo_stroke(context);
}

void RenderTarget::fillPath(std::span<const PointF> points, cairo_pattern_t* brush) {
    cairo_t* context = this->context();
    if (!context || !brush || points.size() < 3) return;
    setPolygon(context, points.first(3), originX_, originY_);
    cairo_set_source(context, brush);
    cairo_fill(context);
}

void WindowTemporaryImage::pushImage(RenderTarget& control, int x, int width, int height) {
    constexpr const char* place = "Media::WindowTemporaryImage::pushImage";
    WindowDrawState* state = control.drawState();
    if (!state || !state->surface) throw System::buildMessageException(place, "render target not set.");
    if (width <= 0 || height <= 0) {
        // Nothing to keep: drawing back puts nothing back.
        bitmap_.release();
        control_ = nullptr;
        return;
    }
    // The copy is reused while the size stays the same. A new one is checked before it replaces
    // the old, so a failed allocation leaves the earlier copy in place.
    if (!bitmap_.get() || width != width_ || height != height_) {
        const cairo_format_t format = cairo_surface_get_type(state->surface) == CAIRO_SURFACE_TYPE_IMAGE
                                          ? cairo_image_surface_get_format(state->surface)
                                          : CAIRO_FORMAT_RGB24;
        DrawObject<cairo_surface_t> bitmap(cairo_surface_create_similar_image(state->surface, format, width, height));
        if (const cairo_status_t status = cairo_surface_status(bitmap.get()); status != CAIRO_STATUS_SUCCESS) {
            throw System::buildLibraryErrorException("render->target->CreateBitmap", place, status,
                                                     cairo_status_to_string(status));
        }
        bitmap_.reset(std::move(bitmap));
    }
    // Kept as a plain pointer and used again by drawToWindow, so the control must outlive the
    // saved strip.
    control_ = &control;
    x_ = x;
    y_ = 0;
    width_ = width;
    height_ = height;
    // Completes pending drawing on the window surface before its pixels are read.
    cairo_surface_flush(state->surface);
    cairo_t* copy = cairo_create(bitmap_.get());
    // Replaces the pixels, alpha included, so nothing of an earlier strip shows through in a
    // reused bitmap.
    cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
    // With the control at x 100 and a strip at 30, the shift of -130 brings window column 130 to
    // column 0 of the copy.
    cairo_set_source_surface(copy, state->surface, -(control.area().x + x), -control.area().y);
    cairo_paint(copy);
    const cairo_status_t status = cairo_status(copy);
    cairo_destroy(copy);
    cairo_surface_flush(bitmap_.get());
    if (status != CAIRO_STATUS_SUCCESS) {
        throw System::buildLibraryErrorException("image->CopyFromRenderTarget", place, status,
                                                 cairo_status_to_string(status));
    }
}

void WindowTemporaryImage::drawToWindow() {
    cairo_surface_t* bitmap = bitmap_.get();
    if (!control_ || !bitmap) return;
    // Joins a draw that is already open, or else opens one that presents at the end of this
    // method.
    DrawScope draw(*control_);
    cairo_t* context = control_->context();
    const int left = control_->area().x + x_;
    const int top = control_->area().y + y_;
    cairo_save(context);
    cairo_new_path(context);
    cairo_rectangle(context, left, top, width_, height_);
    cairo_set_source_surface(context, bitmap, left, top);
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_NEAREST);
    cairo_fill(context);
    cairo_restore(context);
}

void RenderTargetDirect3D::drawGeometry(const cairo_path_t* geometry, cairo_pattern_t* fill, float x, float y,
                                        cairo_pattern_t* stroke, float strokeWidth, const StrokeStyle* style) {
    if (!context_ || !geometry) return;
    cairo_save(context_);
    // Moves the brushes along with the geometry, since their patterns are set after the
    // translation.
    cairo_translate(context_, x, y);
    cairo_new_path(context_);
    cairo_append_path(context_, geometry);
    if (stroke && strokeWidth > 0) {
        cairo_set_source(context_, stroke);
        applyStrokeStyle(context_, strokeWidth, style);
        // The path is kept for the fill, which then covers the inner half of the stroke: with an
        // opaque fill, a closed shape stroked at width 4 shows 2 outside its edge.
        cairo_stroke_preserve(context_);
    }
    if (fill) {
        cairo_set_source(context_, fill);
        cairo_fill_preserve(context_);
    }
    // The path is not part of what cairo_restore brings back, so it is cleared by hand or it would
    // join the next drawing.
    cairo_new_path(context_);
    cairo_restore(context_);
}

namespace {

using Matrix4d = std::array<std::array<double, 4>, 4>;

// Gauss-Jordan with partial pivoting; false when the matrix has no inverse.
bool invert(const Matrix4& matrix, Matrix4d& inverse) {
    Matrix4d a;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = matrix[r][c];
            inverse[r][c] = r == c ? 1 : 0;
        }
    }
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int r = column + 1; r < 4; ++r) {
            if (std::fabs(a[r][column]) > std::fabs(a[pivot][column])) pivot = r;
        }
        // Written so that NaN also counts as having no inverse. On false, the output may be half
        // worked and must not be used.
        if (!(std::fabs(a[pivot][column]) > 1e-12)) return false;
        std::swap(a[pivot], a[column]);
        std::swap(inverse[pivot], inverse[column]);
        const double scale = 1 / a[column][column];
        for (int c = 0; c < 4; ++c) {
            a[column][c] *= scale;
            inverse[column][c] *= scale;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == column) continue;
            // Copied first, because the loop below turns this very element into 0 while the rest
            // of the row still needs it.
            const double factor = a[r][column];
            for (int c = 0; c < 4; ++c) {
                a[r][c] -= factor * a[column][c];
                inverse[r][c] -= factor * inverse[column][c];
            }
        }
    }
    return true;
}

} // namespace

void moveByViewportOffset(Vector4& out, const Vector4& point, const Matrix4& matrix, float dx, float dy,
                          const ViewportRect& viewport) {
    Matrix4d inverse;
    if (!invert(matrix, inverse)) {
        out = point;
        return;
    }
    // The point is fully taken into p before out is written, so out and point may be the same
    // object.
    std::array<double, 4> p{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) p[c] += static_cast<double>(point[r]) * matrix[r][c];
    }
    // Clip coordinates are divided by the fourth component later, so the shift is multiplied by
    // its size to match the pixels; it counts as at least 1.
    const double t = std::max(std::fabs(p[3]), 1.0);
    const double width = std::max(static_cast<double>(viewport.right) - viewport.left, 1.0);
    const double height = std::max(static_cast<double>(viewport.bottom) - viewport.top, 1.0);
    // Clip space is 2 wide across the viewport: 10 pixels in a width of 800 with t = 4 add 2 * 10
    // * 4 / 800 = 0.1. The y term is negative because pixels count downwards and clip space
    // upwards.
    p[0] += 2 * dx * t / width;
    p[1] += -2 * dy * t / height;
    for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int r = 0; r < 4; ++r) sum += p[r] * inverse[r][c];
        out[c] = static_cast<float>(sum);
    }
}

} // namespace Media
