#pragma once
// Drawing with Cairo and Pango into a work image. The drawing goes into a transparent Cairo image
// surface of the image's size; ending the draw lays it over the image (premultiplied source-over)
// on the GPU. The draw scope holds the drawing lock of the 2D service, so worker threads take
// turns.
#include "media/image_buffer.h"

#include <memory>
#include <mutex>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace Media {

class ResourceBuffer;

class DrawSurface {
public:
    explicit DrawSurface(ResourceBuffer& image);
    ~DrawSurface();
    DrawSurface(const DrawSurface&) = delete;
    DrawSurface& operator=(const DrawSurface&) = delete;

    // Opens the draw scope; the context is valid until endDraw.
    cairo_t* beginDraw();
    // Closes the scope and lays the drawing over the image.
    void endDraw();

private:
    ResourceBuffer& image_;
    std::shared_ptr<ImageBuffer> pixels_; // B8G8R8A8, premultiplied: Cairo's ARGB32 in memory
    cairo_surface_t* surface_ = nullptr;
    cairo_t* context_ = nullptr;
    std::unique_lock<std::recursive_mutex> drawLock_;
};

} // namespace Media
