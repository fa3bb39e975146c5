#include "io/render_output_source.h"

#include "foundation/service.h"
#include "media/render_buffer.h"
#include "model/edit_service.h"
#include "model/scene.h"
#include "render/render_service.h"

namespace Plugin {
namespace {

using EditServiceInstance = System::Service<Edit::EditService>;

} // namespace

OutputScene RenderOutputSource::currentScene() {
    OutputScene values;
    if (!EditServiceInstance::exists()) return values;
    const auto scene = EditServiceInstance::get().getCurrentScene();
    if (!scene) return values;
    values.width = scene->width;
    values.height = scene->height;
    values.rate = scene->getRate();
    values.scale = scene->getScale();
    values.audioRate = scene->audioRate;
    values.lastFrame = scene->getLastFrame();
    values.frameRangeStart = scene->frameRangeStart;
    values.frameRangeEnd = scene->frameRangeEnd;
    values.cursorFrame = scene->cursorFrame;
    return values;
}

void RenderOutputSource::requestFrame(int frame, Media::DxgiFormat format, bool straightAlpha, FrameCallback callback) {
    if (!Render::RenderService::exists()) return;
    Render::RenderService::get().video.requestRenderingFrame(
        Render::RenderTaskType::Output, frame,
        [format, straightAlpha, callback = std::move(callback)](int rendered, Media::RenderBuffer& buffer,
                                                                Anchor::AnchorList&) {
            callback(rendered, buffer.createImageBuffer(format, straightAlpha));
        });
}

void RenderOutputSource::requestAudio(int frame, AudioCallback callback) {
    if (!Render::RenderService::exists()) return;
    Render::RenderService::get().audio.requestRenderingAudio(
        Render::RenderTaskType::Output, frame,
        [callback = std::move(callback)](int rendered, Media::AudioBuffer& block) { callback(rendered, block); });
}

void RenderOutputSource::waitFrames() {
    if (Render::RenderService::exists()) Render::RenderService::get().video.coordinatingThread().waitTasks();
}

void RenderOutputSource::waitAudio() {
    if (Render::RenderService::exists()) Render::RenderService::get().audio.coordinatingThread().waitTasks();
}

void RenderOutputSource::stopPlayback() {
    if (!EditServiceInstance::exists()) return;
    if (const auto& stop = EditServiceInstance::get().hooks.stopPlayback) stop();
}

} // namespace Plugin
