/*
 * Prepares the audio of one scene frame by walking the scene's layers from 0 upward and posting
 * tasks to the worker. The walk runs entirely in the constructor: time and group controls change
 * the shared context_ for the layers after them, and each object or ordinary control gets its own
 * copy of that context, prefetched at once and then moved into a task. The tasks read the objects'
 * audio, process it and put it out towards the shared block. A per-thread set of scene numbers,
 * held for the length of the walk, stops a scene from being entered again through its own
 * prefetches.
 */
#include "render/audio_render_section.h"

#include "effect/effect_base.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "media/audio_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/control_state.h"
#include "render/object_list.h"
#include "render/placement.h"
#include "render/render_worker_base.h"
#include "render/video_render_section.h"

#include <cmath>
#include <optional>
#include <unordered_set>

namespace Render {
namespace {

constexpr const char* sectionPlace = "Render::RenderWorkerBase::RenderSection::RenderSection";

// The largest float sample count whose bytes fit a 32-bit capacity rounded up to 32.
constexpr std::int64_t largestSampleCount = 0xFFFFFFE0ll / 4;

// Null for an object without effects; walkLayers skips such objects, so the visit and post methods
// use the result unchecked.
Effect::EffectBase* firstEffect(const Edit::Object& object) {
    return object.effects.empty() ? nullptr : object.effects.front().get();
}

bool isKind(const Effect::EffectBase* effect, Effect::EffectKind kind) { return effect && effect->kind == kind; }

// Looks at the second effect of the list and no other: an object with a single effect has no audio
// output here.
bool hasAudioOutput(const Edit::Object& object) {
    const auto* output = object.effects.size() < 2 ? nullptr : object.effects[1].get();
    return output && Effect::carriesAudio(output->media);
}

// The scene keys of the audio sections open in this thread's calling chain. A section opened
// while another one of the same thread is open (a scene source rendering its scene from a
// prefetch) joins that chain's set; an outermost section starts a new one. So a scene that
// contains itself is refused inside one request, while two requests rendering the same scene at
// once (the audio worker, and a video worker for a waveform) do not refuse each other.
thread_local std::unordered_set<int>* chainKeys = nullptr;

// Holds a scene's key for the length of a scope. Nested instances must end before the outermost
// one, because chainKeys points into its owned_ set; copying is disabled for the same reason.
class OpenSceneKey {
public:
    explicit OpenSceneKey(int key) : key_(key) {
        if (chainKeys) {
            opened_ = chainKeys->insert(key).second;
            return;
        }
        owned_.emplace(8);
        owned_->max_load_factor(1.0f);
        owned_->insert(key);
        opened_ = true;
        chainKeys = &*owned_; // only once nothing can throw any more
    }
    ~OpenSceneKey() {
        // A refused duplicate must not erase the key, which still belongs to the outer section. If
        // scene 3 is met again inside scene 3, the inner guard leaves the entry alone.
        if (opened_) chainKeys->erase(key_);
        if (owned_) chainKeys = nullptr;
    }
    OpenSceneKey(const OpenSceneKey&) = delete;
    OpenSceneKey& operator=(const OpenSceneKey&) = delete;

    bool opened() const { return opened_; }
    int openCount() const { return static_cast<int>(chainKeys->size()); }

private:
    int key_;
    bool opened_ = false;
    std::optional<std::unordered_set<int>> owned_; // the outermost section's set
};

// Set for the thread by the guard in queue, whose destructor clears it even when the task throws.
thread_local bool runningObjectTask = false;

void warnRecursiveScene(int number, int openCount) {
    System::Log::warn(sectionPlace, "recursive scene. index=%d num=%d", number, openCount);
}

} // namespace

bool inAudioObjectTask() { return runningObjectTask; }

// Only asks and does not open the key; answers false when no section is open on this thread.
bool refuseRecursiveSceneAudio(int number) {
    if (!chainKeys || !chainKeys->contains(number)) return false;
    warnRecursiveScene(number, static_cast<int>(chainKeys->size()));
    return true;
}

// Each frame is rounded from the scene's start, so errors do not add up. At 44100 Hz with rate
// 30000 and scale 1001, frame 1 starts at 1471 (from 1471.47) and frame 2 at 2943 (from 2942.94),
// which gives frame 1 a length of 1472 samples.
std::int64_t firstSampleOfFrame(const Edit::Scene& scene, std::int64_t frame) {
    const double sample = static_cast<double>(scene.audioRate) * static_cast<double>(frame) *
                          static_cast<double>(scene.getScale()) / static_cast<double>(scene.getRate());
    // Beyond this, llround is undefined; such a frame's count is refused as too large anyway.
    constexpr double limit = 4611686018427387904.0; // 2^62
    // 0 / 0 ends here, for example frame 0 of a scene whose rate is 0.
    if (std::isnan(sample)) return 0;
    if (sample >= limit) return static_cast<std::int64_t>(limit);
    if (sample <= -limit) return -static_cast<std::int64_t>(limit);
    return std::llround(sample);
}

FrameAudioRange getFrameAudioRange(const Effect::EffectContextCommon& context) {
    FrameAudioRange range;
    if (!context.scene) return range;
    const auto& scene = *context.scene;
    range.rate = scene.audioRate;
    range.start = firstSampleOfFrame(scene, context.frame);
    // Samples since the object's start; without an object it equals range.start.
    range.offset = range.start - (context.object ? firstSampleOfFrame(scene, context.object->start) : 0);
    // The count is the distance to the next frame's first sample, so neighbouring frames meet
    // without gap or overlap. The frame is widened before the addition so that the largest int
    // does not overflow.
    range.count = checkedSampleCount(firstSampleOfFrame(scene, std::int64_t(context.frame) + 1) - range.start,
                                     "Render::getFrameAudioRange");
    return range;
}

int checkedSampleCount(std::int64_t count, const char* place) {
    if (count < 0 || count > largestSampleCount)
        throw System::buildErrorCodeException(place, System::ErrorCode::OutOfMemory);
    // The cast loses nothing: the limit is 1073741816, which fits an int.
    return static_cast<int>(count);
}

AudioRenderSection::AudioRenderSection(RenderWorkerBase& worker, Edit::Scene& scene, int frame,
                                       std::shared_ptr<Media::AudioBuffer> block, SectionFailure failure)
    : worker_(worker), scene_(scene), frame_(frame), block_(std::move(block)), failure_(std::move(failure)) {
    context_.facts = effectFacts();
    context_.scene = &scene_;
    context_.frame = frame_;
    context_.time = frame_;
    context_.frameOffset = 0;
    context_.extra = {0, 1, 0};
    // A raw pointer: tasks that carry a copy of this context also capture block_, which keeps the
    // buffer alive.
    context_.mix = block_.get();
    context_.sceneSample = firstSampleOfFrame(scene_, frame_);
    context_.sampleCount =
        checkedSampleCount(firstSampleOfFrame(scene_, std::int64_t(frame_) + 1) - context_.sceneSample, sectionPlace);

    // Queued ahead of the recursion check, so a refused scene still gets a block of the right
    // length, filled with silence.
    queue([block = block_, count = context_.sampleCount] {
        block->resize(count, 2);
        block->clear();
    });

    OpenSceneKey open(scene_.number);
    if (!open.opened()) {
        warnRecursiveScene(scene_.number, open.openCount());
        return;
    }
    walkLayers();
}

// Captures copies of the members and not the section itself, so a task does not depend on the
// section still existing.
void AudioRenderSection::queue(std::function<void()> task) {
    worker_.postObjectTask([task = std::move(task), failure = failure_, gains = gains_] {
        struct Running {
            Running() { runningObjectTask = true; }
            ~Running() { runningObjectTask = false; }
        } running;
        // The group audio gains this walk's controls write and its objects read.
        const GroupAudioWalk::Scope walk(gains.get());
        try {
            task();
        } catch (...) {
            // The flag may be absent; it is set before the exception leaves the task.
            if (failure) failure->store(true);
            throw; // the worker logs it
        }
    });
}

void AudioRenderSection::restoreRequestTime() {
    context_.frame = frame_;
    context_.time = frame_;
    context_.sceneSample = firstSampleOfFrame(scene_, frame_);
}

void AudioRenderSection::walkLayers() {
    const int last = scene_.getLastLayer();
    for (int layer = 0; layer <= last; ++layer) {
        auto object = scene_.findLayerObject(layer, context_.frame, Effect::EffectMedia::Audio);
        if (!object) continue;
        context_.layer = layer;

        // A last layer of 0 skips this check: the control then stays in force until another time
        // control replaces it or the walk ends.
        if (timeControl_ && timeControlLast_ != 0 && timeControlLast_ < layer) {
            restoreRequestTime();
            timeControl_.reset();
        }
        bool popped = false;
        // Groups nest, so the innermost is on top. With one group reaching layer 8 and another
        // inside it reaching 5, layer 6 drops the inner one and the outer one governs again.
        while (!groupStack_.empty() && groupStack_.back().reach < layer) {
            groupStack_.pop_back();
            popped = true;
        }
        if (popped) context_.groupAudioControl = groupStack_.empty() ? nullptr : groupStack_.back().control;

        const auto* head = firstEffect(*object);
        if (!head) continue;
        if (head->role == Effect::EffectRole::Control)
            visitControl(object);
        else if (head->role == Effect::EffectRole::Input && hasAudioOutput(*object))
            postObject(object);
    }
}

void AudioRenderSection::visitControl(const std::shared_ptr<Edit::Object>& object) {
    auto* head = firstEffect(*object);
    if (isKind(head, Effect::EffectKind::GroupAudioControl)) {
        // Must come before context_.groupAudioControl is replaced below, or the group would name
        // itself as its encloser. -1 means no enclosing group.
        if (auto* group = findGroupAudioControlState(object.get()))
            group->enclosingLayer = context_.groupAudioControl ? context_.groupAudioControl->layer : -1;
        postControl(object);
        context_.groupAudioControl = object;
        groupStack_.push_back({object, getControlReach(*object)});
    } else if (isKind(head, Effect::EffectKind::TimeControl)) {
        // A new time control starts from the requested time, so two of them do not compound.
        if (timeControl_) restoreRequestTime();
        context_.setObject(object);
        // Rewrites the context's frame, time and first sample for the layers it governs.
        head->prefetchAudio(context_);
        timeControl_ = object;
        timeControlLast_ = object->hasLayerRange ? getControlReach(*object) : object->layer;
    } else {
        postControl(object);
    }
}

void AudioRenderSection::postObject(const std::shared_ptr<Edit::Object>& object) {
    // A copy, because the walk goes on changing context_ for later layers while this task waits.
    Effect::AudioEffectContext context = context_;
    context.setObject(object);
    // At 44100 Hz and 30 frames per second, an object starting at frame 30 and rendered at frame
    // 45 gets 66150 - 44100 = 22050.
    context.objectSample = context.sceneSample - firstSampleOfFrame(scene_, object->start);
    collectFollowingFilterObjects(context, Effect::EffectMedia::Audio);
    collectGroupAudioControls(context);
    // Done during the walk, while this scene's key is still held, so that a scene source leading
    // back here is recognised.
    prefetchAudioObjectList(context);
    // The block is captured only to keep context.mix valid.
    queue([context = std::move(context), block = block_]() mutable {
        auto audio = firstEffect(*context.object)->inputAudio(context);
        if (!audio || audio->getSampleCount() == 0) return;
        audio = processObjectAudio(context, std::move(audio));
        if (audio) outputObjectAudio(context, *audio);
    });
}

void AudioRenderSection::postControl(const std::shared_ptr<Edit::Object>& object) {
    Effect::AudioEffectContext context = context_;
    context.setObject(object);
    context.objectList.reset();
    context.objectSample = context.sceneSample - firstSampleOfFrame(scene_, object->start);
    // The prefetch runs now, on the walking thread; controlAudio follows in the task with the same
    // context copy.
    firstEffect(*object)->prefetchAudio(context);
    queue([context = std::move(context), block = block_]() mutable {
        firstEffect(*context.object)->controlAudio(context);
    });
}

} // namespace Render
