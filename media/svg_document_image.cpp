// SvgDocument::createImage: the part of the SVG documents that draws into work images, apart from
// the tree reader so that the reader builds without the GPU (the fuzz build).
#include "foundation/exception.h"
#include "foundation/log.h"
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "media/svg_document.h"

namespace Media {
namespace {

constexpr std::string_view imagePlace = "Media::SvgDocument::createImage";

// System exceptions logged their ERROR line when they were built; others are logged here.
void logFailure() {
    try {
        throw;
    } catch (const System::Exception&) {
    } catch (const std::exception& error) {
        System::Log::error(imagePlace, "%s", error.what());
    } catch (...) {
        System::Log::error(imagePlace, "unknown exception");
    }
}

} // namespace

std::unique_ptr<ResourceBuffer> SvgDocument::createImage(const std::string& path, std::uint32_t width,
                                                         std::uint32_t height, const System::ColorRGBA& color,
                                                         DxgiFormat format) {
    // Read and prepared before the drawing lock is taken: other threads draw meanwhile.
    std::unique_ptr<SvgDocument> document;
    try {
        document = std::make_unique<SvgDocument>(path);
        if (document->monochrome()) setColor(document->root(), color);
        if (document->hasSize()) document->setSize(static_cast<float>(width), static_cast<float>(height));
    } catch (...) {
        logFailure();
        return nullptr;
    }
    if (format == DxgiFormat::Unknown) format = Direct3DService::get().pixelFormat;
    auto image = std::make_unique<ResourceBuffer>(width, height, format);
    const float clear[4] = {0, 0, 0, 0};
    image->clearRenderTarget(clear);
    if (width == 0 || height == 0) return image;
    auto surface = image->getSurface();
    cairo_t* cairo = surface->beginDraw();
    try {
        document->draw(cairo, width, height);
    } catch (...) {
        surface->endDraw();
        logFailure();
        return nullptr;
    }
    surface->endDraw();
    return image;
}

} // namespace Media
