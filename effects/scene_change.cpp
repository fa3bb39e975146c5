/*
 * Blends the picture from just before an object's start into the frame being drawn, so that one
 * scene gives way to the next. prefetchVideo must run first, as it stores the rendered previous
 * picture in the context, where controlVideo looks it up. controlVideo then packs that picture,
 * the target, the progress and the item values into one parameter record. The value of "種類"
 * decides who draws: a routine from the built-in table, or wipe with a mask image. The shaders in
 * resource_ are held by shared pointer and can be taken over from a prototype.
 */
#include "effects/scene_change.h"

#include "effect/object_frames.h"
#include "effects/filter_gpu.h"
#include "effects/transition_image.h"
#include "foundation/log.h"
#include "media/direct3d_instance.h"
#include "media/render_buffer.h"
#include "media/resource/resource_service.h"
#include "media/resource_buffer.h"
#include "model/edit_section.h"
#include "model/object.h"
#include "render/render_video_worker.h"

#include <algorithm>
#include <string>

namespace Effect {
namespace {

constexpr const char* controlPlace = "Effect::SceneChange::controlVideo";
// Both numbers index blendStates of the filter draw resources, so they must keep matching the
// order of that array.
constexpr std::size_t wipeBlend = 4; // before x (1 - mask) + current x mask
constexpr std::size_t wipeReversedBlend = 5; // before x mask + current x (1 - mask)

} // namespace

void requestPreviousPicture(EffectContext& context) {
    auto* worker = Render::RenderVideoWorker::current();
    if (!worker || !context.scene || !context.object) return;
    // With a start of 100 this is 99; the difference passed below is then 1 at frame 100 and 6 at
    // frame 105.
    const int before = context.objectFrames().start - 1;
    context.sceneChangeSource =
        worker->renderSceneFrame(context.scene, before, context.frame - before, context.object->layer - 1);
}

// The returned pointer is borrowed: context.sceneChangeSource keeps the ownership, so it must stay
// set while the picture is in use.
Media::RenderBuffer* findPreviousPicture(EffectContext& context, const char* place) {
    if (!context.sceneChangeSource) {
        System::Log::warn(place, "no before frame buffer");
        return nullptr;
    }
    auto* frame = dynamic_cast<Render::RenderVideoWorker::RenderingBuffer*>(context.sceneChangeSource.get());
    if (!frame) {
        System::Log::warn(place, "invalid before frame buffer");
        return nullptr;
    }
    return frame;
}

float sceneChangeProgress(const EffectContextCommon& context) {
    if (!context.object) return 1.0f;
    const auto frames = context.objectFrames();
    // The + 1 on both sides counts frames inclusively: for an object on frames 10 to 19, frame 10
    // gives 1/10, frame 14 gives 5/10 and frame 19 gives 1.
    const float t =
        static_cast<float>(context.frame - frames.start + 1) / static_cast<float>(frames.end - frames.start + 1);
    return std::clamp(t, 0.0f, 1.0f);
}

// The values are what controlVideo and updateItemState decode, so the built-in table must hold
// exactly firstWipeValue rows; otherwise values would collide or leave a gap.
const OptionList& SceneChange::transitionList() {
    static const OptionList list = [] {
        OptionList built;
        int value = 0;
        for (const auto& row : transitions()) built.add(value++, row.name);
        for (const auto& [position, name] : transitionChoiceList().labels) built.add(firstWipeValue + position, *name);
        return built;
    }();
    return list;
}

SceneChange::SceneChange() {
    writeEffectHeader(*this, "シーンチェンジ", EffectRole::Control, EffectMedia::Video);
    transition.notifyChange = true;
    setDefaultCheck(vertical, false);
    setDefaultCheck(reverse, false);
    setDefaultCheck(keepAspect, true);
    label = "シーンチェンジ";
    menuKind = EffectMedia::ReplaceableControl;
}

std::shared_ptr<EffectBase> SceneChange::createInstance() { return std::make_shared<SceneChange>(); }

void SceneChange::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    // KIND is the array index, so it has to follow the order of MoveShader: 0 slice, 1 offset, 2
    // random line.
    for (std::size_t shader = 0; shader < made->shaders.size(); ++shader)
        made->shaders[shader] =
            loadFilterPixelShader("scene_change.frag", "#define KIND " + std::to_string(shader) + "\n");
    resource_ = std::move(made);
}

void SceneChange::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<SceneChange*>(&prototype)) resource_ = same->resource_;
}

void SceneChange::prefetchVideo(EffectContext& context) { requestPreviousPicture(context); }

void SceneChange::controlVideo(EffectContext& context) {
    auto* source = findPreviousPicture(context, controlPlace);
    if (!source || !context.transform.target) return;
    auto& shared = requireRecord(resource_, controlPlace);
    auto before = source->createResourceBuffer(true);
    SceneChangeParams params{*this,
                             shared,
                             *before,
                             *context.transform.target,
                             sceneChangeProgress(context),
                             roundToInt(angle.getValue(context)),
                             roundToInt(divisions.getValue(context)),
                             roundToInt(blur.getValue(context)),
                             vertical.value,
                             reverse.value,
                             keepAspect.value,
                             context.facts.placements(controlPlace),
                             context.facts.images};
    const auto& table = transitions();
    const int value = transition.value;
    // A value outside the table goes on to wipe with firstWipeValue subtracted: 13 becomes entry
    // 0, 15 entry 2. A negative value stays negative and is rejected there.
    if (value >= 0 && value < static_cast<int>(table.size())) {
        const auto& row = table[static_cast<std::size_t>(value)];
        if (row.func)
            row.func(params, row);
        else
            System::Log::warn(controlPlace, "no scene change func");
        return;
    }
    wipe(params, value - firstWipeValue);
}

void SceneChange::wipe(SceneChangeParams& params, int position) {
    constexpr const char* place = "Effect::SceneChange::wipe";
    const auto& entries = Resource::ResourceService::get().transitions.entries;
    auto& target = params.target;
    // Reversing takes two changes together: the mask is made for the remaining progress, and the
    // blend swaps the roles of the mask. At progress 0.25 the mask is made for 0.75 and weights
    // the previous picture instead of the current one, so the transition still ends on the current
    // picture.
    const float progress = params.reverse ? 1 - params.progress : params.progress;
    ImageHandle mask;
    if (position >= 0 && position < static_cast<int>(entries.size()))
        mask = Resource::createTransitionImage(entries[static_cast<std::size_t>(position)],
                                               static_cast<int>(target.width), static_cast<int>(target.height),
                                               progress, params.blur, params.keepAspect, params.images);
    if (!mask) {
        System::Log::warn(place, "no scene change mask");
        return;
    }
    auto& resources = filterDrawResources(place);
    resources.shaders.image(Shader::TwoSources)
        .drawTwoSources(target, params.before, *mask,
                        resources.blendStates[params.reverse ? wipeReversedBlend : wipeBlend]);
}

bool SceneChange::editEvent(EditEvent& event) {
    if (event.kind != EditEventKind::ItemChanged) return false;
    // Another transition shows other items.
    if (event.section) Edit::setEffectChangeFlags(*event.section);
    return true;
}

void SceneChange::updateItemState() {
    const auto& table = transitions();
    // The unsigned cast turns a negative value into a huge one, so a single comparison sends it to
    // WipeFlags too.
    const auto value = static_cast<unsigned>(transition.value);
    const int flags = value < table.size() ? table[value].flags : WipeFlags;
    reverse.visible = (flags & ShowsReverse) != 0;
    angle.visible = (flags & ShowsAngle) != 0;
    divisions.visible = (flags & ShowsDivisions) != 0;
    blur.visible = (flags & ShowsBlur) != 0;
    keepAspect.visible = (flags & ShowsKeepAspect) != 0;
    vertical.visible = (flags & ShowsVertical) != 0;
}

} // namespace Effect
