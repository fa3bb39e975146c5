#include "ui/window/window_render_target.h"

#include "foundation/exception.h"

#include <cairo.h>

#include <algorithm>

namespace Window {

WindowRenderTarget::WindowRenderTarget() { resize(1, 1); }

WindowRenderTarget::~WindowRenderTarget() {
    if (context_) cairo_destroy(context_);
    if (surface_) cairo_surface_destroy(surface_);
}

void WindowRenderTarget::resize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (surface_ && width == width_ && height == height_) return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        const cairo_status_t status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        throw System::buildLibraryErrorException("cairo_image_surface_create", "Window::WindowRenderTarget::resize",
                                                 status, cairo_status_to_string(status));
    }
    // A draw that is open keeps going on the new surface.
    if (context_) {
        cairo_destroy(context_);
        context_ = cairo_create(surface);
    }
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = surface;
    width_ = width;
    height_ = height;
    if (areas_.empty()) {
        areaWidth_ = width_;
        areaHeight_ = height_;
    }
}

void WindowRenderTarget::beginDraw() {
    if (depth_++ == 0) {
        context_ = cairo_create(surface_);
        originX_ = originY_ = 0;
        areaWidth_ = width_;
        areaHeight_ = height_;
    }
}

void WindowRenderTarget::endDraw() {
    if (depth_ == 0) return;
    if (--depth_ > 0) return;
    const cairo_status_t status = cairo_status(context_);
    cairo_destroy(context_);
    context_ = nullptr;
    areas_.clear();
    cairo_surface_flush(surface_);
    if (present_) present_();
    if (status != CAIRO_STATUS_SUCCESS)
        throw System::buildLibraryErrorException("cairo_destroy", "Window::WindowRenderTarget::endDraw", status,
                                                 cairo_status_to_string(status));
}

void WindowRenderTarget::beginDrawArea(int left, int top, int right, int bottom, bool absolute) {
    beginDraw();
    areas_.push_back({originX_, originY_, areaWidth_, areaHeight_});
    if (!absolute) {
        left += originX_;
        right += originX_;
        top += originY_;
        bottom += originY_;
    }
    originX_ = left;
    originY_ = top;
    areaWidth_ = std::max(0, right - left);
    areaHeight_ = std::max(0, bottom - top);
    cairo_save(context_);
    cairo_identity_matrix(context_);
    cairo_rectangle(context_, left, top, areaWidth_, areaHeight_);
    cairo_clip(context_);
}

void WindowRenderTarget::endDrawArea() {
    if (areas_.empty()) return;
    cairo_restore(context_);
    const SavedArea saved = areas_.back();
    areas_.pop_back();
    originX_ = saved.originX;
    originY_ = saved.originY;
    areaWidth_ = saved.width;
    areaHeight_ = saved.height;
    endDraw();
}

void WindowRenderTarget::fillRectangle(int left, int top, int right, int bottom, const Colour& colour) {
    if (!context_) return;
    cairo_set_source_rgba(context_, colour.red, colour.green, colour.blue, colour.alpha);
    cairo_rectangle(context_, originX_ + left, originY_ + top, right - left, bottom - top);
    cairo_fill(context_);
}

void WindowRenderTarget::drawRectangle(int left, int top, int right, int bottom, const Colour& colour,
                                       double strokeWidth) {
    if (!context_) return;
    const double half = strokeWidth / 2;
    cairo_set_source_rgba(context_, colour.red, colour.green, colour.blue, colour.alpha);
    cairo_set_line_width(context_, strokeWidth);
    cairo_rectangle(context_, originX_ + left + half, originY_ + top + half, right - left - strokeWidth,
                    bottom - top - strokeWidth);
    cairo_stroke(context_);
}

} // namespace Window
