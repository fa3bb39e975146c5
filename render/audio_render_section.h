#pragma once
// One scene at one frame into a stereo block of float samples: walks the layers on the calling
// thread (the audio coordinating thread, or the thread of a prefetch that needs a scene's sound),
// decides how each audible object takes part (source, group audio control, time control, other
// control) and queues the effect-chain work on the worker's object thread. Returns when the last
// task is queued; the caller waits for the object thread.
#include "effect/effect_context.h"
#include "render/control_state.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Edit {
class Object;
class Scene;
} // namespace Edit
namespace Media {
class AudioBuffer;
}

namespace Render {

class RenderWorkerBase;

// The first audio sample of a frame: audio rate x frame x scale / rate, in double, rounded half
// away from zero. Frames that hold a fraction of a sample more take turns holding one more.
std::int64_t firstSampleOfFrame(const Edit::Scene& scene, std::int64_t frame);

// The samples of the context's frame, for audio sources and waveforms.
struct FrameAudioRange {
    std::int64_t offset = 0; // the frame's first sample counted from the object's first frame
    int rate = 0; // samples per second
    std::int64_t start = 0; // the frame's first sample in the scene
    int count = 0; // samples in the frame
};
// The context's frame and object (without an object the offset counts from frame 0); none of it
// without a scene.
FrameAudioRange getFrameAudioRange(const Effect::EffectContextCommon& context);

// A sample count as the audio buffers take it: out of memory when it is negative or its float
// samples would not fit a 32-bit capacity, instead of wrapping into a short buffer.
int checkedSampleCount(std::int64_t count, const char* place);

// True while this thread runs an object task of an audio section. A scene block still pending then
// can only be delivered by a later task of this same thread, so waiting for it would never end.
bool inAudioObjectTask();
// True, with the warning line of a recursive scene, when the scene's audio is being rendered
// further up this thread's calling chain, so that asking for its sound again would make it
// contain itself.
bool refuseRecursiveSceneAudio(int number);

// Set by any object task of a section that raises, for callers that hand the result on only when
// it is whole.
using SectionFailure = std::shared_ptr<std::atomic<bool>>;

class AudioRenderSection {
public:
    // The block becomes 2 channels of the frame's samples, silent, then takes the mix of every
    // audible object. The section's tasks keep the block alive.
    AudioRenderSection(RenderWorkerBase& worker, Edit::Scene& scene, int frame,
                       std::shared_ptr<Media::AudioBuffer> block, SectionFailure failure = {});

private:
    struct GroupEntry {
        std::shared_ptr<Edit::Object> control;
        int reach;
    };

    void walkLayers();
    void visitControl(const std::shared_ptr<Edit::Object>& object);
    void restoreRequestTime();
    void postObject(const std::shared_ptr<Edit::Object>& object);
    void postControl(const std::shared_ptr<Edit::Object>& object);
    // Queues a task whose failure the section's caller learns of.
    void queue(std::function<void()> task);

    RenderWorkerBase& worker_;
    Edit::Scene& scene_;
    const int frame_;
    std::shared_ptr<Media::AudioBuffer> block_;
    SectionFailure failure_;
    // This walk's own gains of the group audio controls; another walk of the scene may run at once.
    std::shared_ptr<ControlWalk> gains_ = std::make_shared<ControlWalk>();
    Effect::AudioEffectContext context_;
    std::vector<GroupEntry> groupStack_;
    std::shared_ptr<Edit::Object> timeControl_;
    int timeControlLast_ = 0;
};

} // namespace Render
