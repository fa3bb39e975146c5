#include "render/render_audio_worker.h"

namespace Render {

RenderAudioWorker::RenderAudioWorker(Edit::SectionOwner& sections, Hooks hooks)
    : RenderWorkerBase("RenderAudioWorker", "RenderObjectWorkerAudio", 10, std::move(hooks)), sections_(sections) {}

RenderAudioWorker::~RenderAudioWorker() {
    // The threads end before the state their tasks use.
    stop();
}

} // namespace Render
