#pragma once
// One scene at one frame into a frame buffer: walks the layers on the coordinating thread, decides
// how each visible object takes part (drawn, clipping, control, time control, group control, camera
// control) and queues the effect-chain work on the object thread. Returns when the last task is queued;
// the caller waits for the object thread.
#include "effect/effect_base.h"
#include "effect/effect_context.h"
#include "render/control_state.h"
#include "render/previous_object.h"
#include "render/steady_images.h"

#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

namespace Edit {
class Object;
class Scene;
} // namespace Edit
namespace Media {
class RenderBuffer;
}

namespace Render {

class RenderWorkerBase;
class ResourceCache;

// What the video worker keeps between the object tasks of its requests.
struct VideoWorkerState {
    // The last object image drawn, read by the previous-object source; object thread only.
    PreviousImage previousImage;
    // The images of objects that look the same on every frame, drawn again without their chain,
    // and the frames that a scene's leading steady draws leave.
    SteadyImages steadyImages;
};

struct VideoSectionRequest {
    Edit::Scene* scene = nullptr;
    int frame = 0;
    std::shared_ptr<Media::RenderBuffer> target;
    std::shared_ptr<ResourceCache> cache;
    Anchor::AnchorList* anchorList = nullptr; // preview requests only
    int frameOffset = 0;
    int lastLayer = INT_MAX;
    bool subRender = false;
    // The clipping objects' shapes tinted over the frame, only when the request gathers anchors.
    bool visibleClippingObject = true;
    std::array<float, 4> clippingMask{}; // premultiplied
};

// Scene keys of sub-renders are apart from those of normal renders, so that a sub-render of a
// scene may run inside a normal render of it, but not inside another sub-render of it.
inline constexpr int subRenderSceneKey = 1000000000;

class VideoRenderSection {
public:
    VideoRenderSection(RenderWorkerBase& worker, VideoWorkerState& state, const VideoSectionRequest& request);

private:
    struct BatchEntry {
        Effect::EffectContext context;
        std::shared_ptr<Edit::Object> object;
        float depth = 1000000000.0f;
    };
    struct GroupEntry {
        std::shared_ptr<Edit::Object> control;
        int reach;
    };

    // The clip buffer and backdrop of the open clip group, shared by the tasks that use them.
    struct ClipGroup;
    struct SteadyPrefix;

    void walkLayers();
    void visitControl(const std::shared_ptr<Edit::Object>& object);
    void visitClippingObject(const std::shared_ptr<Edit::Object>& object);
    void settleClipGroupEnd(const Edit::Object& object);
    void composeClipGroup();
    void restoreRequestTime();
    void postDrawnObject(Effect::EffectContext context);
    void postControl(const std::shared_ptr<Edit::Object>& object);
    void flushCameraBatch();
    void queueObjectTask(Effect::EffectContext context);
    void queueControlTask(Effect::EffectContext context);
    // Every task of the section that touches the frame goes through here (the object draws
    // through queueObjectTask), so that the steady draws held back land before it.
    void postTask(std::function<void()> task);

    RenderWorkerBase& worker_;
    VideoWorkerState& state_;
    VideoSectionRequest request_;
    Effect::EffectContext context_;
    std::vector<GroupEntry> groupStack_;
    std::vector<BatchEntry> cameraBatch_;
    int cameraReach_ = 0;
    std::shared_ptr<Edit::Object> timeControl_;
    int timeControlLast_ = 0;
    std::shared_ptr<ClipGroup> clip_;
    int clipLast_ = 0; // the clip group's last layer; 0 until the first object after its clipping objects
    std::shared_ptr<SteadyPrefix> prefix_;
    // What this walk's group controls write for the objects they govern: another walk of the
    // scene (another worker, a scene change's earlier frame) may run at once.
    std::shared_ptr<ControlWalk> controls_ = std::make_shared<ControlWalk>();
};

// The last layer a control object governs: its layer plus its layer range, 0 meaning every
// following layer.
int getControlReach(const Edit::Object& object);

} // namespace Render
