#pragma once
// The audio render worker: renders a scene's audio on its coordinating thread ("RenderAudioWorker")
// with the audio effect chains on its object thread ("RenderObjectWorkerAudio", at most 10 queued
// tasks). Its requests follow the rules that it shares with the video worker (RenderWorkerBase):
// a preview drops the queued previews, failures are shown once, waiting callers are always
// answered, and whatever ends a request waits for its object tasks first.
#include "render/audio_rendering_buffer.h"
#include "render/render_worker_base.h"

#include <functional>
#include <memory>

namespace Edit {
class Scene;
class SectionOwner;
} // namespace Edit
namespace Media {
class AudioBuffer;
}

namespace Render {

class RenderAudioWorker : public RenderWorkerBase {
public:
    using RenderingBuffer = AudioRenderingBuffer;
    // Called on the coordinating thread with the frame number and its mixed block, which lives
    // only for the call.
    using AudioCallback = std::function<void(int frame, Media::AudioBuffer& block)>;
    // Receives a scene's block of one second, or empty when it could not be made.
    using BlockCallback = std::function<void(std::shared_ptr<Media::AudioBuffer> block)>;

    // sections: the owner of the project lock (the edit service), whose current scene a request
    // renders.
    explicit RenderAudioWorker(Edit::SectionOwner& sections, Seams seams = {});
    ~RenderAudioWorker() override;

    // Renders the current scene's audio at the frame on the coordinating thread and calls back
    // there. Returns at once. A preview drops the queued previews; a failed render calls nothing
    // back.
    void requestRenderingAudio(RenderTaskType type, int frame, AudioCallback callback);
    // Renders the scene's audio at the frame for a caller inside a video request, which holds the
    // project lock until its wait is over: walks the layers on the calling thread, without a read
    // section of its own, and returns once the effect chains are queued on the object thread. The
    // buffer's event is set once the block is final, and always is: on any failure (a prefetch or
    // an effect chain failed, the tasks were dropped, or the worker stopped) the block is left
    // without samples. Raises when the event cannot be made.
    std::shared_ptr<RenderingBuffer> requestSceneAudio(Edit::Scene* scene, int frame);
    // On the calling thread (a prefetch that needs a scene as a sound source): renders the stereo
    // block of one second of the scene, blockIndex x audio rate onwards, silent past the scene's
    // end, and calls back on the object thread. The callback always comes, exactly once: empty
    // when the block cannot be made whole (a section or object task failed, the sample position
    // did not add up, the tasks were dropped or the worker stopped). A failure of the calling
    // thread's part is passed on after that.
    void createSceneAudioBlock(Edit::Scene* scene, int blockIndex, BlockCallback callback);

private:
    void renderAudio(int frame, const AudioCallback& callback);

    Edit::SectionOwner& sections_;
};

} // namespace Render
