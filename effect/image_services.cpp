#include "effect/image_services.h"

#include "foundation/hook.h"
#include "media/resource_buffer.h"

#include <utility>

namespace Effect {
namespace {

// Installed on the main thread at start-up before any render thread runs; read-only afterwards.
System::Hook<ImageCaches*> installedCaches{
    {"Effect::setImageCaches", "image and movie-frame caches", "no picture or scene frame is loaded"}};
System::Hook<TemporaryImageLookup> temporaryImageLookup{
    {"Effect::setTemporaryImageLookup", "render engine", "no temporary image is found"}};
System::Hook<FigureRenderer> figureRenderer{{"Effect::setFigureRenderer", "figure list", "no figure is drawn"}};

} // namespace

void setImageCaches(ImageCaches* caches) { installedCaches.set(caches); }

ImageCaches* imageCaches() { return installedCaches.get(); }

void setTemporaryImageLookup(TemporaryImageLookup lookup) { temporaryImageLookup.set(lookup); }

bool hasTemporaryImageLookup() { return temporaryImageLookup.filled(); }

std::shared_ptr<Media::ResourceBuffer> findTemporaryImage(Render::ResourceCache* cache, const std::string& name) {
    const auto lookup = temporaryImageLookup.get();
    if (!cache || !lookup) return nullptr;
    return lookup(*cache, name);
}

void setFigureRenderer(FigureRenderer renderer) { figureRenderer.set(std::move(renderer)); }

bool hasFigureRenderer() { return figureRenderer.filled(); }

std::unique_ptr<Media::ResourceBuffer> renderFigure(int figure, int width, int height) {
    const auto render = figureRenderer.get();
    return render ? render(figure, width, height) : nullptr;
}

std::string makeSceneFileName(int number) { return "*" + std::to_string(number); }

} // namespace Effect
