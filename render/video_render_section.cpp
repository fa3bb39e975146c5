#include "render/video_render_section.h"

#include "effect/output_shader_effect.h"
#include "foundation/log.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "model/layer_object_manager.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/control_state.h"
#include "render/object_list.h"
#include "render/placement.h"
#include "render/previous_object.h"
#include "render/render_worker_base.h"
#include "render/resource_cache.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace Render {
namespace {

Effect::EffectBase* firstEffect(const Edit::Object& object) {
    return object.effects.empty() ? nullptr : object.effects.front().get();
}

bool isKind(const Effect::EffectBase* effect, Effect::EffectKind kind) { return effect && effect->kind == kind; }

Effect::EffectBase* outputEffectOf(const Edit::Object& object) {
    return object.effects.size() < 2 ? nullptr : object.effects[1].get();
}

bool hasVideoOutput(const Edit::Object& object) {
    const auto* output = outputEffectOf(object);
    return output && Effect::carriesVideo(output->media);
}

constexpr float transparent[4] = {0, 0, 0, 0};

// An opaque one-colour source that lands unmoved on the whole frame, with no filters, the normal
// blend and full opacity, leaves exactly its colour in every pixel: the frame is cleared to it
// instead of drawn over, which saves a full-frame pass.
bool fillsFrameByClear(Effect::EffectContext& context, const Media::ResourceBuffer& image, const float fill[4]) {
    auto* target = context.transform.target;
    if (!target || context.offscreen || context.vertexList || context.transform.cameraControl ||
        context.transform.groupControl || context.object->clipping || hasVideoFilter(context))
        return false;
    if (image.width != target->width || image.height != target->height || fill[3] != 1.0f) return false;
    auto* output = outputEffectOf(*context.object);
    if (!isKind(output, Effect::EffectKind::StandardDrawing)) return false;
    const auto view = output->getOutputView(context);
    return view.x == 0 && view.y == 0 && view.z == 0 && view.rotationX == 0 && view.rotationY == 0 &&
           view.rotationZ == 0 && view.zoomX == 1 && view.zoomY == 1 && view.zoomZ == 1 && view.centerX == 0 &&
           view.centerY == 0 && view.centerZ == 0 && view.alpha == 1 && view.blendMode == 0;
}

// An object drawn again from its kept image through a standard output takes the colours its flat
// draw sampled on an earlier frame instead of sampling the image again (the same bytes): when its
// placement stays, and, for a draw made in the object's own pixel grid, when it moves by whole
// pixels. False when the draw is of another kind, which then draws as usual.
bool drawSampled(Effect::EffectContext& context, const std::string& chainKey, Media::ResourceBuffer& image,
                 SteadyImages& steady) {
    auto* target = context.transform.target;
    if (!target || context.offscreen || !context.object) return false;
    auto* still = steadyOutput(context);
    Effect::EffectBase* output = still;
    for (const auto& effect : context.object->effects)
        if (!output && effect && effect->role == Effect::EffectRole::Output) output = effect.get();
    if (!isKind(output, Effect::EffectKind::StandardDrawing)) return false;
    auto* drawing = dynamic_cast<Effect::OutputShaderEffect*>(output);
    if (!drawing) return false;
    const auto drawKey =
        still ? drawing->sampledDrawKey(context, *target, image) : drawing->ownGridKey(context, *target, image);
    if (!drawKey) return false;
    std::string key = chainKey;
    key += '\0';
    key += *drawKey;
    // One set of colours for each object of each scene.
    const std::string slot = std::to_string(reinterpret_cast<std::uintptr_t>(context.object.get())) + "/" +
                             std::to_string(context.scene ? context.scene->number : -1);
    auto colours = steady.findColours(slot, key);
    if (!colours) colours = steady.keepColours(slot, key, drawing->sampleObjectColours(context, *target, image));
    drawing->drawObjectSampled(context, *target, image, *colours);
    return true;
}

// Each part with its length first, so that no two lists of parts make the same key.
void appendPart(std::string& key, std::string_view part) {
    key += std::to_string(part.size());
    key += ':';
    key += part;
}

// Keeps the scene key open while the section runs, whatever ends it.
class OpenScene {
public:
    OpenScene(RenderWorkerBase& worker, int key) : worker_(worker), key_(key), opened_(worker.openScene(key)) {}
    ~OpenScene() {
        if (opened_) worker_.closeScene(key_);
    }
    OpenScene(const OpenScene&) = delete;
    OpenScene& operator=(const OpenScene&) = delete;
    bool opened() const { return opened_; }

private:
    RenderWorkerBase& worker_;
    int key_;
    bool opened_;
};

} // namespace

// The section's leading objects that draw from kept images (a clear to one colour, a flat draw
// through a still standard output) wait here until a task needs the frame. Their frame depends
// only on the target's shape and each draw's key: when the same draws led the scene's last frame,
// the frame they leave is a copy of the one kept then (one pass instead of a clear and draws).
// Object thread only; the tasks hold it, as they may run after the section has gone.
struct VideoRenderSection::SteadyPrefix {
    struct Draw {
        Effect::EffectContext context;
        std::shared_ptr<Media::ResourceBuffer> image;
        std::string chainKey;
        bool cleared = false; // to the fill, else drawn (from kept colours where it can)
        std::array<float, 4> fill{};
    };

    std::shared_ptr<Media::RenderBuffer> target;
    SteadyImages* steady = nullptr;
    std::string slot;
    bool open = true; // no task but held draws has touched the target yet
    std::string key;
    std::vector<std::size_t> ends; // the key's length after each held draw
    std::vector<Draw> held;
    bool drawsBeyondClear = false;

    // Holds the object's draw from its kept image (its context as the draw needs it) when the
    // draw is a clear or a flat draw through a still standard output; false, holding nothing,
    // otherwise.
    bool hold(const Effect::EffectContext& context, const std::string& chainKey,
              const std::shared_ptr<Media::ResourceBuffer>& image, const float* solidFill);
    // Brings the target up to date with the held draws and lets no more wait; under the GPU lock.
    void settle();
};

bool VideoRenderSection::SteadyPrefix::hold(const Effect::EffectContext& objectContext, const std::string& chainKey,
                                            const std::shared_ptr<Media::ResourceBuffer>& image,
                                            const float* solidFill) {
    if (!open || !target->hasTexture() || target->samples != 1) return false;
    if (objectContext.transform.target != target.get() || objectContext.offscreen || objectContext.vertexList ||
        objectContext.transform.cameraControl || objectContext.transform.groupControl || objectContext.object->clipping)
        return false;
    Draw draw{objectContext, image, chainKey, false, {}};
    auto& context = draw.context;
    std::string drawKey;
    if (solidFill && fillsFrameByClear(context, *image, solidFill)) {
        draw.cleared = true;
        std::copy(solidFill, solidFill + 4, draw.fill.begin());
        drawKey = "clear:";
        drawKey.append(reinterpret_cast<const char*>(draw.fill.data()), sizeof(draw.fill));
    } else {
        auto* output = steadyOutput(context);
        auto* drawing = isKind(output, Effect::EffectKind::StandardDrawing)
                            ? dynamic_cast<Effect::OutputShaderEffect*>(output)
                            : nullptr;
        const auto result = drawing ? drawing->flatDrawKey(context, *target, *image) : std::nullopt;
        if (!result) return false;
        drawKey = "draw:" + chainKey;
        drawKey += '\0';
        drawKey += *result;
        drawsBeyondClear = true;
    }
    if (held.empty())
        key = std::to_string(target->width) + "x" + std::to_string(target->height) + "/" +
              std::to_string(static_cast<int>(Media::toNumber(target->format)));
    appendPart(key, drawKey);
    ends.push_back(key.size());
    held.push_back(std::move(draw));
    return true;
}

void VideoRenderSection::SteadyPrefix::settle() {
    if (!open) return;
    open = false;
    if (held.empty()) return;
    constexpr const char* place = "Render::VideoRenderSection::SteadyPrefix::settle";
    auto draws = std::move(held);
    held.clear();
    auto& frame = *target;
    auto kept = steady->findComposite(slot);
    std::size_t from = 0;
    if (kept.frame && key.starts_with(kept.key)) {
        const auto end = std::find(ends.begin(), ends.end(), kept.key.size());
        if (end != ends.end()) {
            frame.overwriteWith(*kept.frame, place);
            from = static_cast<std::size_t>(end - ends.begin()) + 1;
        }
    }
    for (std::size_t i = from; i < draws.size(); ++i) {
        auto& draw = draws[i];
        if (draw.cleared)
            frame.clear(draw.fill.data());
        else if (!drawSampled(draw.context, draw.chainKey, *draw.image, *steady))
            drawObjectImage(draw.context, draw.image.get());
    }
    // A clear alone costs less than the copy that would stand for it.
    if (from == draws.size() || !drawsBeyondClear) return;
    if (kept.frame && kept.frame->width == frame.width && kept.frame->height == frame.height &&
        kept.frame->format == frame.format) {
        kept.frame->overwriteWith(frame, place);
        steady->rekeyComposite(slot, key);
        return;
    }
    auto copy = std::make_unique<Media::RenderBuffer>();
    copy->format = frame.format;
    copy->samples = 1;
    copy->createTextureToOverwrite(frame.width, frame.height);
    copy->overwriteWith(frame, place);
    steady->keepComposite(slot, key, std::move(copy));
}

struct VideoRenderSection::ClipGroup {
    // The clipping objects draw their shapes into the buffer; only its alpha counts.
    std::shared_ptr<Media::RenderBuffer> buffer;
    // The frame as it was before the group's first clipping object, made by the first task.
    std::unique_ptr<Media::ResourceBuffer> backdrop;
};

int getControlReach(const Edit::Object& object) {
    const int range = object.getLayerRangeValue();
    return object.layer + (range == 0 ? Edit::unlimitedLayerRange : range);
}

VideoRenderSection::VideoRenderSection(RenderWorkerBase& worker, VideoWorkerState& state,
                                       const VideoSectionRequest& request)
    : worker_(worker), state_(state), request_(request) {
    // The controls this thread reads and writes while it walks the layers are this walk's.
    const ControlWalk::Scope walk(controls_.get());
    auto& scene = *request_.scene;
    context_.facts = effectFacts();
    context_.scene = &scene;
    context_.frame = request_.frame;
    context_.time = request_.frame;
    context_.frameOffset = request_.frameOffset;
    context_.extra = {0, 1, 0};
    context_.transform.target = request_.target.get();
    context_.anchorList = request_.anchorList;
    context_.resourceCache = request_.cache.get();

    const int key = scene.number + (request_.subRender ? subRenderSceneKey : 0);
    prefix_ = std::make_shared<SteadyPrefix>();
    prefix_->target = request_.target;
    prefix_->steady = &state_.steadyImages;
    // A scene change may render the same scene to two depths in one frame: each keeps its own.
    prefix_->slot = std::to_string(key) + "/" + std::to_string(request_.lastLayer);

    const int width = scene.width;
    const int height = scene.height;
    // A frame of its own, not a scene drawn inside another's frame: kept colours of objects the
    // last frame did not draw go.
    if (worker_.openSceneCount() == 0) worker_.postObjectTask([&state = state_] { state.steadyImages.beginFrame(); });
    // The frame's making comes before any draw, held or not: it is the clear start the held
    // draws' key stands on.
    worker_.postObjectTask([target = request_.target, width, height] {
        auto gpu = Media::Direct3DService::get().lock();
        const auto w = static_cast<std::uint32_t>(width);
        const auto h = static_cast<std::uint32_t>(height);
        // A newly made image is clear already (a kept texture is zeroed on its first use, so a
        // first object that clears the frame to its colour makes the only clear); only an image
        // kept from an earlier render is cleared here.
        const bool drawnBefore = target->hasTexture() && target->width == w && target->height == h;
        target->createTexture2D(w, h);
        if (drawnBefore) target->clear(transparent);
        // The camera effects add the frame's lights anew.
        target->lights.clear();
    });

    OpenScene open(worker_, key);
    if (!open.opened()) {
        System::Log::warn("Render::RenderWorkerBase::RenderSection::RenderSection", "recursive scene. index=%d num=%d",
                          key, worker_.openSceneCount());
        return;
    }
    if (worker_.openSceneCount() > RenderWorkerBase::maxSceneNesting) {
        RenderWorkerBase::warnSceneNesting(scene.number, worker_.openSceneCount());
        return;
    }
    walkLayers();
    flushCameraBatch();
    composeClipGroup();
    // Settles the frame: the callers' own tasks after this one read it.
    postTask([&state = state_, target = request_.target, cache = request_.cache] { state.previousImage.reset(); });
}

void VideoRenderSection::postTask(std::function<void()> task) {
    worker_.postObjectTask([prefix = prefix_, controls = controls_, task = std::move(task)] {
        const ControlWalk::Scope walk(controls.get());
        auto gpu = Media::Direct3DService::get().lock();
        prefix->settle();
        task();
    });
}

void VideoRenderSection::restoreRequestTime() {
    context_.frame = request_.frame;
    context_.time = request_.frame;
}

void VideoRenderSection::walkLayers() {
    auto& scene = *request_.scene;
    const int last = std::min(scene.getLastLayer(), request_.lastLayer);
    for (int layer = 0; layer <= last; ++layer) {
        auto object = scene.findLayerObject(layer, context_.frame, Effect::EffectMedia::Video);
        if (!object) continue;
        context_.layer = layer;

        if (timeControl_ && timeControlLast_ != 0 && timeControlLast_ < layer) {
            restoreRequestTime();
            timeControl_.reset();
        }
        bool popped = false;
        while (!groupStack_.empty() && groupStack_.back().reach < layer) {
            groupStack_.pop_back();
            popped = true;
        }
        if (popped) context_.transform.groupControl = groupStack_.empty() ? nullptr : groupStack_.back().control;
        if (context_.transform.cameraControl && cameraReach_ < layer) flushCameraBatch();
        if (clipLast_ != 0 && clipLast_ < layer) composeClipGroup();

        const auto* head = firstEffect(*object);
        if (!head) continue;
        if (head->role == Effect::EffectRole::Control) {
            settleClipGroupEnd(*object);
            visitControl(object);
        } else if (head->role == Effect::EffectRole::Input && hasVideoOutput(*object)) {
            if (object->clipping) {
                visitClippingObject(object);
                continue;
            }
            settleClipGroupEnd(*object);
            if (context_.transform.cameraControl) {
                BatchEntry entry{context_, object};
                entry.context.setObject(object);
                cameraBatch_.push_back(std::move(entry));
            } else {
                Effect::EffectContext context = context_;
                context.setObject(object);
                postDrawnObject(std::move(context));
            }
        }
    }
}

void VideoRenderSection::visitControl(const std::shared_ptr<Edit::Object>& object) {
    auto* head = firstEffect(*object);
    if (isKind(head, Effect::EffectKind::GroupControl)) {
        if (auto* group = findGroupControlState(object.get()))
            group->enclosingLayer = context_.transform.groupControl ? context_.transform.groupControl->layer : -1;
        postControl(object);
        context_.transform.groupControl = object;
        groupStack_.push_back({object, getControlReach(*object)});
    } else if (isKind(head, Effect::EffectKind::CameraControl)) {
        flushCameraBatch();
        postControl(object);
        context_.transform.cameraControl = object;
        cameraReach_ = getControlReach(*object);
    } else if (isKind(head, Effect::EffectKind::TimeControl)) {
        if (timeControl_) restoreRequestTime();
        context_.setObject(object);
        // Rewrites the context's frame and time for the layers it governs.
        head->prefetchVideo(context_);
        timeControl_ = object;
        timeControlLast_ = object->hasLayerRange ? getControlReach(*object) : object->layer;
    } else {
        postControl(object);
    }
}

void VideoRenderSection::visitClippingObject(const std::shared_ptr<Edit::Object>& object) {
    if (!clip_) {
        auto& service = Media::Direct3DService::get();
        clip_ = std::make_shared<ClipGroup>();
        clip_->buffer = std::make_shared<Media::RenderBuffer>();
        clip_->buffer->format = service.maskFormat;
        clip_->buffer->samples = 1;
        clipLast_ = 0;
        postTask([clip = clip_, target = request_.target] {
            clip->backdrop = target->createResourceBuffer(true);
            clip->buffer->createTexture2D(target->width, target->height);
            clip->buffer->clear(transparent);
        });
    }
    Effect::EffectContext context = context_;
    context.setObject(object);
    context.transform.target = clip_->buffer.get();
    postDrawnObject(std::move(context));
    context_.clippingSwitchPending = false;
}

void VideoRenderSection::settleClipGroupEnd(const Edit::Object& object) {
    // The first object after the clipping objects ends the group: a control with its whole reach.
    if (clip_ && clipLast_ == 0) clipLast_ = object.hasLayerRange ? getControlReach(object) : object.layer;
}

void VideoRenderSection::composeClipGroup() {
    if (!clip_) return;
    const bool tint = context_.anchorList && request_.visibleClippingObject;
    postTask([clip = std::move(clip_), target = request_.target, tint, mask = request_.clippingMask] {
        if (!clip->backdrop || !target->hasTexture() || !clip->buffer->hasTexture()) return;
        auto& resources = Media::DrawResources::get();
        // frame = backdrop x (1 - clip alpha) + frame x clip alpha: what was drawn since the group
        // began stays inside the clipping shapes, outside them the frame returns to the backdrop.
        resources.shaders.image(Shader::TwoSources)
            .drawTwoViews(*target, clip->backdrop->createShaderResourceView(), clip->buffer->createShaderResourceView(),
                          resources.blendStates[4]);
        if (!tint) return;
        resources.shaders.setConstants(Shader::ColorConstants{{mask[0], mask[1], mask[2], mask[3]}});
        resources.shaders.image(Shader::TintAlpha)
            .drawView(*target, clip->buffer->createShaderResourceView(), resources.blendStates[0]);
    });
    clip_.reset();
    clipLast_ = 0;
}

void VideoRenderSection::postDrawnObject(Effect::EffectContext context) {
    collectFollowingFilterObjects(context, Effect::EffectMedia::Video);
    collectGroupControls(context);
    prefetchObjectList(context);
    queueObjectTask(std::move(context));
}

void VideoRenderSection::postControl(const std::shared_ptr<Edit::Object>& object) {
    Effect::EffectContext context = context_;
    context.setObject(object);
    context.objectList.reset();
    firstEffect(*object)->prefetchVideo(context);
    queueControlTask(std::move(context));
}

void VideoRenderSection::queueObjectTask(Effect::EffectContext context) {
    // A draw inside a clip group or under a time control does not wait among the leading steady
    // draws.
    const bool mayWait = !clip_ && !timeControl_;
    // The task keeps the frame, the cache and the clip buffer alive; the request waits for it in
    // any case.
    worker_.postObjectTask([context = std::move(context), target = request_.target, cache = request_.cache,
                            clip = clip_, prefix = prefix_, controls = controls_, mayWait, &state = state_]() mutable {
        const ControlWalk::Scope walk(controls.get());
        auto gpu = Media::Direct3DService::get().lock();
        if (context.object->clipping) context.transform.cameraControl.reset();
        const PreviousObjectScope previous(state.previousImage);
        auto* head = firstEffect(*context.object);
        float fill[4] = {0, 0, 0, 0};
        const bool solid = head->solidFrameFill(context, fill);
        // An object that looks the same on every frame is drawn from the image its chain gave
        // on an earlier frame.
        const auto key = steadyChainKey(context);
        const ChainPlacement before = ChainPlacement::of(context);
        std::shared_ptr<Media::ResourceBuffer> kept = key ? state.steadyImages.find(*key, context) : nullptr;
        const bool hit = kept != nullptr;
        const bool held = hit && mayWait && prefix->hold(context, *key, kept, solid ? fill : nullptr);
        // Anything else may read or write the frame: the draws held so far land first.
        if (!held) prefix->settle();
        Effect::ImageHandle image = kept ? nullptr : head->inputVideo(context);
        // An object without an image leaves none for the next one either.
        state.previousImage.reset();
        if (!kept && !image) return;
        if (!held) {
            const bool cleared = solid && fillsFrameByClear(context, kept ? *kept : *image, fill);
            if (!kept && !cleared) {
                image = processObjectImage(context, std::move(image));
                if (!image) return;
            }
            if (!kept && key) kept = state.steadyImages.keep(*key, std::move(image), before, context);
            Media::ResourceBuffer* drawn = kept ? kept.get() : image.get();
            if (cleared)
                context.transform.target->clear(fill);
            else if (!(hit && drawSampled(context, *key, *drawn, state.steadyImages)))
                drawObjectImage(context, drawn);
        }
        const Media::ResourceBuffer* drawn = kept ? kept.get() : image.get();
        if (!context.offscreen) {
            const int width = static_cast<int>(drawn->width);
            const int height = static_cast<int>(drawn->height);
            addFilterAnchors(context, width, height);
            addOutputAnchors(context, width, height);
        }
        if (kept)
            state.previousImage.kept = std::move(kept);
        else
            state.previousImage.owned = std::move(image);
    });
}

void VideoRenderSection::queueControlTask(Effect::EffectContext context) {
    postTask(
        [context = std::move(context), target = request_.target, cache = request_.cache, &state = state_]() mutable {
            state.previousImage.reset();
            auto* head = firstEffect(*context.object);
            head->controlVideo(context);
            if (context.anchorList) {
                context.anchorsDone = true;
                head->publishAnchors(context, 0, 0);
            }
        });
}

void VideoRenderSection::flushCameraBatch() {
    if (!context_.transform.cameraControl) return;
    // The depth order needs this frame's view, which the camera's first control task builds on the
    // object thread: let it finish instead of reading the matrix while it is written.
    if (!cameraBatch_.empty()) worker_.objectThread().waitTasks();
    std::vector<BatchEntry> sorted;
    std::vector<BatchEntry> plain;
    for (auto& entry : cameraBatch_) {
        const auto& object = *entry.object;
        auto* output = outputEffectOf(object);
        if (object.camera && !object.clipping &&
            output && // Objects drawn through the basic output keep out of the camera's depth order.
            !isKind(output, Effect::EffectKind::BasicOutput)) {
            const auto placement = output->getOutputView(entry.context);
            const auto matrix = multiply(getObjectWorldMatrix(placement), getViewProjectionMatrix(placement));
            const auto origin = transformPoint({0, 0, 0, 1}, matrix);
            entry.depth = origin[2] > 0 ? origin[2] / origin[3] : origin[2];
            if (placement.alpha < 1.0f || placement.blendMode != 0) entry.depth += -10000.0f;
            sorted.push_back(std::move(entry));
        } else {
            entry.depth = 0;
            entry.context.transform.cameraControl.reset();
            plain.push_back(std::move(entry));
        }
    }
    cameraBatch_.clear();
    // Equal depths keep their layer order, so that a frame renders the same every time.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BatchEntry& a, const BatchEntry& b) { return a.depth > b.depth; });
    for (auto& entry : sorted) postDrawnObject(std::move(entry.context));
    postControl(context_.transform.cameraControl);
    context_.transform.cameraControl.reset();
    context_.cameraAnchorsPending = false;
    for (auto& entry : plain) postDrawnObject(std::move(entry.context));
}

} // namespace Render
