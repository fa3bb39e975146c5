#pragma once
// The audio render worker: renders a scene's audio on its coordinating thread ("RenderAudioWorker")
// with the audio effect chains on its object thread ("RenderObjectWorkerAudio", at most 10 queued
// tasks). Its requests follow the rules that it shares with the video worker (RenderWorkerBase):
// a preview drops the queued previews, failures are shown once, waiting callers are always
// answered, and whatever ends a request waits for its object tasks first.
#include "render/render_worker_base.h"

namespace Edit {
class SectionOwner;
}

namespace Render {

class RenderAudioWorker : public RenderWorkerBase {
public:
    // sections: the owner of the project lock (the edit service), whose current scene a request
    // renders.
    explicit RenderAudioWorker(Edit::SectionOwner& sections, Hooks hooks = {});
    ~RenderAudioWorker() override;

private:
    Edit::SectionOwner& sections_;
};

} // namespace Render
