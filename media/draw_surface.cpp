/*
 * Lets a caller draw with Cairo into CPU memory and then composites the result over a GPU image.
 * beginDraw takes the drawing lock, makes the pixel buffer and opens a context on it; endDraw
 * closes the context, uploads the pixels to a temporary texture, draws that over the image and
 * releases buffer and lock. Both calls must come from one thread, because the mutex belongs to the
 * thread that locked it.
 */
#include "media/draw_surface.h"

#include "foundation/exception.h"
#include "media/builtin_quads.h"
#include "media/direct2d_service.h"
#include "media/resource_buffer.h"
#include "media/shader.h"

#include <cairo.h>

#include <cstring>

namespace Media {
namespace {

// Used when no 2D service runs (tests, tools).
std::recursive_mutex fallbackDrawMutex;

// The colours are premultiplied, so the source factor is One: 128 with alpha 128 over 200 gives
// 128 + 200 · 127/255, about 228.
const BlendState& sourceOver() {
    static const BlendState state = [] {
        BlendState blend;
        blend.enable = true;
        blend.sourceColor = Blend::One;
        blend.destinationColor = Blend::InvSrcAlpha;
        blend.sourceAlpha = Blend::One;
        blend.destinationAlpha = Blend::InvSrcAlpha;
        return blend;
    }();
    return state;
}

} // namespace

DrawSurface::DrawSurface(ResourceBuffer& target) : image_(target) {}

// Finds something to free when endDraw was not reached; the drawing is then dropped and the lock
// released with the members.
DrawSurface::~DrawSurface() {
    if (context_) {
        cairo_destroy(context_);
    }
    if (surface_) {
        cairo_surface_destroy(surface_);
    }
}

cairo_t* DrawSurface::beginDraw() {
    drawLock_ = std::unique_lock(Direct2DService::exists() ? Direct2DService::get().multithread : fallbackDrawMutex);
    pixels_ = ImageBuffer::create(DxgiFormat::B8G8R8A8Unorm, image_.width, image_.height);
    // Cairo draws straight into the buffer's memory, so pixels_ must live until the surface is
    // destroyed.
    surface_ =
        cairo_image_surface_create_for_data(pixels_->data.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(image_.width),
                                            static_cast<int>(image_.height), static_cast<int>(pixels_->pitch));
    context_ = cairo_create(surface_);
    // cairo_create returns a context even on failure and carries over a surface's error, so this
    // one check covers both calls.
    if (cairo_status(context_) != CAIRO_STATUS_SUCCESS) {
        throw System::buildLibraryErrorException("cairo_create", "Media::ResourceBuffer::getSurface",
                                                 cairo_status(context_),
                                                 cairo_status_to_string(cairo_status(context_)));
    }
    cairo_set_antialias(context_, CAIRO_ANTIALIAS_DEFAULT);
    return context_;
}

void DrawSurface::endDraw() {
    if (!context_) {
        return;
    }
    cairo_destroy(context_);
    context_ = nullptr;
    // Completes pending drawing in memory before the pixels are read for the upload.
    cairo_surface_flush(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    if (image_.hasTexture()) {
        Direct3DService& service = Direct3DService::get();
        // Taken while the drawing lock is held; code needing both must keep this order or risk a
        // deadlock.
        auto lock = service.lock();
        ResourceBuffer drawn(image_.width, image_.height, DxgiFormat::B8G8R8A8Unorm);
        drawn.upload(*pixels_, "Media::ResourceBuffer::getSurface");
        service.builtinQuads().surfaceComposite.draw(image_, drawn, &sourceOver());
    }
    pixels_.reset();
    drawLock_.unlock();
}

} // namespace Media
