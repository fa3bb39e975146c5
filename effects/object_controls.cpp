/*
 * Control objects that change how the objects they govern are placed, heard, timed or filtered.
 * Each reads its items for the context's frame and leaves the result where later steps find it:
 * the group controls in their inherited state, the time control by rewriting the context's time
 * and frame, and the part filter by drawing into the target frame. A nested group multiplies its
 * result with the enclosing group's, so the outer one has to run first. The part filter also needs
 * its shared shader record before it can draw.
 */
#include "effects/object_controls.h"

#include "effect/effect_service.h"
#include "effects/blur_filters.h"
#include "effects/default_effects.h"
#include "effects/filter_gpu.h"
#include "media/builtin_shader_set.h"
#include "media/direct3d_instance.h"
#include "media/render_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/object_list.h"
#include "render/placement.h"

#include <algorithm>
#include <cmath>

namespace Effect {

GroupControl::GroupControl() {
    writeEffectHeader(*this, "グループ制御", EffectRole::Control, EffectMedia::Video);
    kind = EffectKind::GroupControl;
    setPositionItems(positionList, {&x, &y, &z});
    setIntegerRange(layerRange, 0, 0, 1000);
    label = "オブジェクト制御";
}

std::shared_ptr<EffectBase> GroupControl::createInstance() { return std::make_shared<GroupControl>(); }

EffectItemInteger& GroupControl::getLayerRange() { return layerRange; }

void GroupControl::controlVideo(EffectContext& context) {
    const auto px = static_cast<float>(x.getValue(context)), py = static_cast<float>(y.getValue(context));
    const auto pz = static_cast<float>(z.getValue(context));
    const auto ax = static_cast<float>(rotationX.getValue(context));
    const auto ay = static_cast<float>(rotationY.getValue(context));
    const auto az = static_cast<float>(rotationZ.getValue(context));
    const double percent = zoom.getValue(context);
    const auto s = static_cast<float>(percent * 0.01);
    // The order of the factors matters: Z, Y and X rotation, then zoom, then the shift. With the
    // left factor acting first, a point is turned and scaled about the group's own origin before
    // it is moved; shifting earlier would swing the position around as well.
    Render::Matrix own = Render::multiply(Render::rotationZMatrix(az), Render::rotationYMatrix(ay));
    own = Render::multiply(own, Render::rotationXMatrix(ax));
    own = Render::multiply(own, Render::scalingMatrix(s, s, s));
    own = Render::multiply(own, Render::translationMatrix(px, py, pz));
    // Only a plain shift in the frame's plane lets the governed objects' anchors stay 2-D.
    const bool shiftOnly = percent == 100 && pz == 0 && ax == 0 && ay == 0 && az == 0;
    if (const auto* parent = Render::findGroupControlState(context.transform.groupControl.get())) {
        // The enclosing world goes on the right, so the inner placement happens within the outer
        // one. The view is taken over unchanged, which gives nested groups one common perspective,
        // and a single level that turns, zooms or moves in depth ends the shift-only case for
        // those inside it.
        world = Render::multiply(own, parent->world);
        view = parent->view;
        translationOnly = parent->translationOnly && shiftOnly;
        return;
    }
    world = own;
    ObjectTransformContext centre;
    // Depth is left out of the centre; it stays in the world matrix. Without a target frame the
    // size is passed as 0 by 0.
    centre.x = px;
    centre.y = py;
    const auto* frame = context.transform.target;
    view = Render::getScreenMatrix(centre, frame ? static_cast<int>(frame->width) : 0,
                                   frame ? static_cast<int>(frame->height) : 0);
    translationOnly = shiftOnly;
}

GroupAudioControl::GroupAudioControl() {
    writeEffectHeader(*this, "グループ制御(音声)", EffectRole::Control, EffectMedia::Audio);
    kind = EffectKind::GroupAudioControl;
    setIntegerRange(layerRange, 0, 0, 1000);
    label = "オブジェクト制御";
}

std::shared_ptr<EffectBase> GroupAudioControl::createInstance() { return std::make_shared<GroupAudioControl>(); }

EffectItemInteger& GroupAudioControl::getLayerRange() { return layerRange; }

void GroupAudioControl::controlAudio(AudioEffectContext& context) {
    const auto v = static_cast<float>(volume.getValue(context) * 0.01);
    const auto p = static_cast<float>(pan.getValue(context));
    // Pan lowers the far side and leaves the near one at full volume. Volume 50 and pan 40 give
    // 0.5 on the right and 0.5 * 60 * 0.01 = 0.3 on the left; pan 100 silences the left.
    leftGain = rightGain = v;
    if (p > 0) leftGain = v * (100 - p) * 0.01f;
    if (p < 0) rightGain = v * (p + 100) * 0.01f;
    // The enclosing group ran before this one in the same block.
    if (const auto* parent = Render::findGroupAudioControlState(context.groupAudioControl.get())) {
        leftGain *= parent->leftGain;
        rightGain *= parent->rightGain;
    }
}

TimeControl::TimeControl() {
    writeEffectHeader(*this, "時間制御(オブジェクト)", EffectRole::Control, EffectMedia::VideoAudio);
    kind = EffectKind::TimeControl;
    setIntegerRange(repeat, 1, 1, 100);
    setIntegerRange(frameSkip, 1, 1, 100);
    setIntegerRange(layerRange, 0, 0, 1000);
    label = "オブジェクト制御";
    menuKind = EffectMedia::ReplaceableControl;
}

std::shared_ptr<EffectBase> TimeControl::createInstance() { return std::make_shared<TimeControl>(); }

EffectItemInteger& TimeControl::getLayerRange() { return layerRange; }

void TimeControl::initDefault() {
    position.useMovement(linearSpeedMovement);
    // The second point must exist before index 1 can be set. The first argument below is the
    // value, the second the index.
    position.resizeValues(2);
    position.setPointValue(0, 0);
    position.setPointValue(100, 1);
}

double TimeControl::sourceTime(const EffectContextCommon& context, int step) const {
    const Edit::Object& object = *context.object;
    // Stored files may hold values outside the items' ranges; a step or repeat under 1 would
    // divide by zero or run backwards.
    step = std::max(step, 1);
    const long long times = std::max(repeat.value, 1);
    // Wider than int, because the product with the repeat count below could overflow on a long
    // object.
    const long long local = static_cast<long long>(context.frame) - object.start;
    // Rounds down to a multiple of the step: with step 3, the local frames 6, 7 and 8 all become
    // 6.
    const long long held = local - local % step;
    const long long length = static_cast<long long>(object.end) - object.start;
    // The end frame belongs to the object, so one pass has length + 1 frames. For an object from
    // 100 to 199 repeated twice, frame 149 gives 98 and frame 150 gives 100 % 100 = 0, where the
    // second pass begins.
    const auto elapsed = static_cast<int>(held * times % (length + 1));
    // Read at the wrapped frame rather than the context's, so the position runs through its whole
    // movement once per repeat.
    const double v = position.getValueAtFrame(context, object.start + elapsed);
    // The value is a percentage of the span: 50 on an object from 100 to 199 gives 149.5.
    return object.start + v * 0.01 * static_cast<double>(length);
}

void TimeControl::prefetchVideo(EffectContext& context) {
    // Must come before the assignments, since it reads the frame they overwrite. The time keeps
    // its fraction, while the frame drops it.
    const double t = sourceTime(context, frameSkip.value);
    context.time = t;
    context.frame = static_cast<int>(std::trunc(t));
}

void TimeControl::prefetchAudio(AudioEffectContext& context) {
    // Step 1 keeps the frame skip out of the sound, which would otherwise stand still between the
    // held frames.
    const double t = sourceTime(context, 1);
    context.time = t;
    context.frame = static_cast<int>(std::trunc(t));
    const Edit::Scene& scene = *context.scene;
    // Frames times scale over rate are seconds. At 48000 samples per second, rate 30 and scale 1,
    // a time of 45 gives sample 72000.
    context.sceneSample = std::llround(static_cast<double>(scene.audioRate) * t *
                                       static_cast<double>(scene.getScale()) / static_cast<double>(scene.getRate()));
}

PartEffect::PartEffect() {
    writeEffectHeader(*this, "部分フィルタ", EffectRole::Control, EffectMedia::Video);
    setPositionItems(positionList, {&x, &y});
    // The mask item reaches the check box through a pointer into this same object.
    mask.fitScene = &fitScene;
    setDefaultCheck(fitScene, false);
    setDefaultCheck(invertMask, false);
}

std::shared_ptr<EffectBase> PartEffect::createInstance() { return std::make_shared<PartEffect>(); }

namespace {

constexpr std::size_t borderSampler = 0; // linear, transparent outside
constexpr std::size_t filteredWhereMasked = 5; // source x second alpha + target x (1 - second alpha)
constexpr std::size_t filteredWhereNotMasked = 4;

} // namespace

void PartEffect::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    made->shader = loadFilterPixelShader("part_filter.frag");
    // The mask is sampled through the sampler at slot 0; the filtered image is only fetched.
    sampleWithSlotZero(*made->shader, 2);
    made->constants.create(nullptr, sizeof(Constants));
    resource_ = std::move(made);
}

void PartEffect::shareResource(EffectBase& prototype) {
    // Instances hold the same record through the shared pointer. A prototype of another class
    // leaves the present one in place.
    if (auto* same = dynamic_cast<PartEffect*>(&prototype)) resource_ = same->resource_;
}

void PartEffect::prefetchVideo(EffectContext& context) { mask.prepareFigure(context); }

ObjectTransformContext PartEffect::getOutputView(EffectContext& context) {
    ObjectTransformContext view = context.transform;
    // Position and centre are cleared in a copy; the other fields of the transform pass through,
    // and the context keeps its own values.
    view.x = view.y = view.z = 0;
    view.centerX = view.centerY = view.centerZ = 0;
    return view;
}

void PartEffect::createAnchors(EffectContext& context, const std::shared_ptr<EffectBase>& self, int width, int height) {
    if (!wholeFrame()) MoveXYAnchorEffect::createAnchors(context, self, width, height);
}

void PartEffect::controlVideo(EffectContext& context) {
    constexpr const char* place = "Effect::PartEffect::controlVideo";
    // Both are dropped before the frame's image is processed below, so neither is still in the
    // context while the filters run.
    context.transform.cameraControl.reset();
    context.transform.groupControl.reset();
    Media::RenderBuffer* frame = context.transform.target;
    if (!frame) return;
    auto& shared = requireRecord(resource_, place);
    auto& resources = filterDrawResources(place);

    Render::collectFollowingFilterObjects(context, EffectMedia::Video);
    // The filters work on a separate image made from the frame, so the frame can stay the target
    // that the result is blended into.
    ImageHandle result = Render::processObjectImage(context, frame->createResourceBuffer(true));
    if (!result) return;

    const auto& placement = context.transform;
    const double tw = frame->width, th = frame->height;
    // The result may be larger than the frame. At 1960 against 1920 pixels, with centre and
    // position 0, the offset is 20, so frame pixel 0 reads result pixel 20.
    const std::int32_t offset[2] = {
        roundToInt((result->width - tw) * 0.5 + placement.centerX - placement.x),
        roundToInt((result->height - th) * 0.5 + placement.centerY - placement.y),
    };
    const double angle = rotation.getValue(context) * 3.14159265358979323846 / 180;
    const int side = roundToInt(size.getValue(context));
    const double k = aspect.getValue(context) * 0.01;
    const bool inverted = invertMask.value;
    // The filtered image replaces the frame, shifted by the offset.
    const auto drawWhole = [&] {
        resources.shaders.setConstants(Shader::OffsetConstants{{offset[0], offset[1]}});
        resources.shaders.image(Shader::OffsetCopy).drawToRenderBuffer(*frame, *result, nullptr, nullptr);
    };
    // The area is the entire frame, so its inverse is empty and the frame stays as it was.
    if (wholeFrame()) {
        if (!inverted) drawWhole();
        return;
    }
    // An area without extent. At an aspect of 1 or -1 a drawn side would be 0 and its reciprocal
    // below infinite. Inverted, the outside of nothing is the whole frame.
    if (side <= 0 || k <= -1 || k >= 1) {
        if (inverted) drawWhole();
        return;
    }
    ImageHandle maskImage = maskAsPicture(mask.getMaskImage(context, side, side), place);
    if (!maskImage) return;
    // Fits the longer side of the mask picture to the wanted size. Taken before the blur, so that
    // a border added by it widens the drawn area instead of shrinking the figure.
    const double f = side / static_cast<double>(std::max(maskImage->width, maskImage->height));
    if (const int b = roundToInt(blur.getValue(context)); b > 0)
        maskImage = EffectService::get().getDefaultEffect<BokashiFilter>()->blur(std::move(maskImage), b, 0, 0);
    double drawnWidth = maskImage->width * f, drawnHeight = maskImage->height * f;
    // One side shrinks and the other keeps its length: 0.25 turns a drawn width of 200 into 150,
    // and -0.25 does the same to the height.
    if (k > 0) drawnWidth *= 1 - k;
    if (k < 0) drawnHeight *= 1 + k;
    // Adding the mask offset to a frame pixel measures it from the area's centre: for a width of
    // 1920 and X 100 it is -1060, so pixel 1060 becomes 0.
    const Constants block{
        {offset[0], offset[1]},
        {static_cast<float>(-0.5 * tw - x.getValue(context)), static_cast<float>(-0.5 * th - y.getValue(context))},
        {static_cast<float>(1 / drawnWidth), static_cast<float>(1 / drawnHeight)},
        static_cast<float>(std::sin(angle)),
        static_cast<float>(std::cos(angle)),
    };
    {
        auto lock = Media::Direct3DService::get().lock();
        shared.constants.update(&block);
        shared.constants.bind(0);
    }
    bindSampler(borderSampler);
    // Inversion lies in the blend state alone. With mask alpha 0.25 the usual state takes a
    // quarter of the filtered image and three quarters of the frame.
    shared.shader->drawTwoSources(*frame, *result, *maskImage,
                                  resources.blendStates[inverted ? filteredWhereNotMasked : filteredWhereMasked]);
}

} // namespace Effect
