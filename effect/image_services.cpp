/*
 * Holds one process-wide figure drawing callback behind a hook and forwards each request to it.
 */
#include "effect/image_services.h"

#include "foundation/hook.h"
#include "media/resource_buffer.h"

#include <utility>

namespace Effect {
namespace {

System::Hook<FigureRenderer> figureRenderer{{"Effect::setFigureRenderer", "figure list", "no figure is drawn"}};

} // namespace

void setFigureRenderer(FigureRenderer renderer) { figureRenderer.set(std::move(renderer)); }

bool hasFigureRenderer() { return figureRenderer.filled(); }

std::unique_ptr<Media::ResourceBuffer> renderFigure(int figure, int width, int height) {
    // Fetched once, so the test and the call use the same callable; without one the caller gets a
    // null pointer.
    const auto render = figureRenderer.get();
    return render ? render(figure, width, height) : nullptr;
}

std::string makeSceneFileName(int number) { return "*" + std::to_string(number); }

} // namespace Effect
