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
    return output && (output->media == Effect::EffectMedia::Video || output->media == Effect::EffectMedia::VideoAudio);
}

constexpr float transparent[4] = {0, 0, 0, 0};

// An opaque one-colour source that lands unmoved on the whole frame, with no filters, the normal
// blend and full opacity, leaves exactly its colour in every pixel: the frame is cleared to it
// instead of drawn over, which saves a full-frame pass.
bool fillsFrameByClear(Effect::EffectContext& context, const Media::ResourceBuffer& image, const float fill[4]) {
    auto* target = context.transform.target;
    if (!target || context.offscreen || context.vertexList || context.transform.cameraControl ||
        context.transform.groupControl || context.object->clipping || context.hasVideoFilter())
        return false;
    if (image.width != target->width || image.height != target->height || fill[3] != 1.0f) return false;
    auto* output = outputEffectOf(*context.object);
    if (!isKind(output, Effect::EffectKind::StandardDrawing)) return false;
    const auto view = output->getOutputView(context);
    return view.x == 0 && view.y == 0 && view.z == 0 && view.rotationX == 0 && view.rotationY == 0 &&
           view.rotationZ == 0 && view.zoomX == 1 && view.zoomY == 1 && view.zoomZ == 1 && view.centerX == 0 &&
           view.centerY == 0 && view.centerZ == 0 && view.alpha == 1 && view.blendMode == 0;
}

// An object drawn again from its kept image through a standard output whose placement stays
// takes the colours its flat draw sampled on an earlier frame instead of sampling the image again
// (the same bytes); false when the draw is of another kind, which then draws as usual.
bool drawSampled(Effect::EffectContext& context, const std::string& chainKey, Media::ResourceBuffer& image,
                 SteadyImages& steady) {
    auto* target = context.transform.target;
    auto* output = steadyOutput(context);
    if (!target || context.offscreen || !isKind(output, Effect::EffectKind::StandardDrawing)) return false;
    auto* drawing = dynamic_cast<Effect::OutputShaderEffect*>(output);
    if (!drawing) return false;
    const auto drawKey = drawing->sampledDrawKey(context, *target, image);
    if (!drawKey) return false;
    std::string key = chainKey;
    key += '\0';
    key += *drawKey;
    auto colours = steady.findColours(key);
    if (!colours) colours = steady.keepColours(key, drawing->sampleObjectColours(context, *target, image));
    drawing->drawObjectSampled(context, *target, image, *colours);
    return true;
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

    const int width = scene.width;
    const int height = scene.height;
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

    const int key = scene.number + (request_.subRender ? subRenderSceneKey : 0);
    OpenScene open(worker_, key);
    if (!open.opened()) {
        System::Log::warn("Render::RenderWorkerBase::RenderSection::RenderSection", "recursive scene. index=%d num=%d",
                          key, worker_.openSceneCount());
        return;
    }
    walkLayers();
    flushCameraBatch();
    composeClipGroup();
    worker_.postObjectTask([&state = state_] {
        auto gpu = Media::Direct3DService::get().lock();
        state.previousImage.reset();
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
        worker_.postObjectTask([clip = clip_, target = request_.target] {
            auto gpu = Media::Direct3DService::get().lock();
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
    worker_.postObjectTask([clip = std::move(clip_), target = request_.target, tint, mask = request_.clippingMask] {
        auto gpu = Media::Direct3DService::get().lock();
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
    // The task keeps the frame, the cache and the clip buffer alive; the request waits for it in
    // any case.
    worker_.postObjectTask([context = std::move(context), target = request_.target, cache = request_.cache,
                            clip = clip_, &state = state_]() mutable {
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
        Effect::ImageHandle image = kept ? nullptr : head->inputVideo(context);
        // An object without an image leaves none for the next one either.
        state.previousImage.reset();
        if (!kept && !image) return;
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
    worker_.postObjectTask(
        [context = std::move(context), target = request_.target, cache = request_.cache, &state = state_]() mutable {
            auto gpu = Media::Direct3DService::get().lock();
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
