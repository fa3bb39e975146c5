/*
 * Holds the window's image surface and swaps it on a resize without ending a draw that is open.
 * The constructor hands the shared draw state to the base class and makes a 1 by 1 surface, so
 * `surface()` has something to give before the first layout.
 */
#include "ui/window/window_render_target.h"

#include "foundation/exception.h"
#include "media/resource/brush.h"

#include <cairo.h>

#include <algorithm>

namespace Window {

Media::Brush solidBrush(const Colour& colour) {
    return Resource::ColorBrush::create({static_cast<float>(colour.red), static_cast<float>(colour.green),
                                         static_cast<float>(colour.blue), static_cast<float>(colour.alpha)});
}

WindowRenderTarget::WindowRenderTarget() {
    setDrawState(&state_);
    resize(1, 1);
}

WindowRenderTarget::~WindowRenderTarget() {
    if (state_.context) cairo_destroy(state_.context);
    if (state_.surface) cairo_surface_destroy(state_.surface);
}

void WindowRenderTarget::resize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (state_.surface && width == width_ && height == height_) return;
    // The new surface is made and checked before the old one is touched, so a failure throws and
    // leaves the old one in use.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        const cairo_status_t status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        throw System::buildLibraryErrorException("cairo_image_surface_create", "Window::WindowRenderTarget::resize",
                                                 status, cairo_status_to_string(status));
    }
    // A context stays bound to the surface it was made for, so an open draw gets a new one; the
    // serial's increment marks the replacement.
    if (state_.context) {
        cairo_destroy(state_.context);
        state_.context = cairo_create(surface);
        ++state_.contextSerial;
    }
    if (state_.surface) cairo_surface_destroy(state_.surface);
    state_.surface = surface;
    width_ = width;
    height_ = height;
    // The whole window, unless a draw area is open on it (its end restores the area it saved).
    if (state_.nesting == 0) setArea({0, 0, width_, height_});
}

} // namespace Window
