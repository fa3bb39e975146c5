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

DrawSurface::DrawSurface(ResourceBuffer& target) : image(target) {}

DrawSurface::~DrawSurface() {
    if (context) {
        cairo_destroy(context);
    }
    if (surface) {
        cairo_surface_destroy(surface);
    }
}

cairo_t* DrawSurface::beginDraw() {
    drawLock = std::unique_lock(Direct2DService::exists() ? Direct2DService::Get().multithread : fallbackDrawMutex);
    pixels = ImageBuffer::create(DxgiFormat::B8G8R8A8Unorm, image.width, image.height);
    surface = cairo_image_surface_create_for_data(pixels->data.data(), CAIRO_FORMAT_ARGB32,
                                                  static_cast<int>(image.width), static_cast<int>(image.height),
                                                  static_cast<int>(pixels->pitch));
    context = cairo_create(surface);
    if (cairo_status(context) != CAIRO_STATUS_SUCCESS) {
        throw System::buildLibraryErrorException("cairo_create", "Media::ResourceBuffer::getSurface",
                                                 cairo_status(context), cairo_status_to_string(cairo_status(context)));
    }
    cairo_set_antialias(context, CAIRO_ANTIALIAS_DEFAULT);
    return context;
}

void DrawSurface::endDraw() {
    if (!context) {
        return;
    }
    cairo_destroy(context);
    context = nullptr;
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    surface = nullptr;
    if (image.hasTexture()) {
        Direct3DService& service = Direct3DService::Get();
        auto lock = service.lock();
        ResourceBuffer drawn(image.width, image.height, DxgiFormat::B8G8R8A8Unorm);
        drawn.upload(*pixels, "Media::ResourceBuffer::getSurface");
        service.builtinQuads().surfaceComposite.draw(image, drawn, &sourceOver());
    }
    pixels.reset();
    drawLock.unlock();
}

} // namespace Media
