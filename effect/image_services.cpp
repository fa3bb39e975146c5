#include "effect/image_services.h"

#include "media/resource_buffer.h"

#include <utility>

namespace Effect {
namespace {

// Installed on the main thread at start-up before any render thread runs; read-only afterwards.
ImageCaches* installedCaches = nullptr;
TemporaryImageLookup temporaryImageLookup = nullptr;
FigureRenderer figureRenderer;

} // namespace

void setImageCaches(ImageCaches* caches) { installedCaches = caches; }

ImageCaches* imageCaches() { return installedCaches; }

void setTemporaryImageLookup(TemporaryImageLookup lookup) { temporaryImageLookup = lookup; }

bool hasTemporaryImageLookup() { return temporaryImageLookup != nullptr; }

std::shared_ptr<Media::ResourceBuffer> findTemporaryImage(Render::ResourceCache* cache, const std::string& name) {
    if (!cache || !temporaryImageLookup) return nullptr;
    return temporaryImageLookup(*cache, name);
}

void setFigureRenderer(FigureRenderer renderer) { figureRenderer = std::move(renderer); }

bool hasFigureRenderer() { return static_cast<bool>(figureRenderer); }

std::unique_ptr<Media::ResourceBuffer> renderFigure(int figure, int width, int height) {
    return figureRenderer ? figureRenderer(figure, width, height) : nullptr;
}

std::string makeSceneFileName(int number) { return "*" + std::to_string(number); }

} // namespace Effect
