#include "effects/object_controls.h"

#include "effect/effect_service.h"
#include "media/render_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/placement.h"

#include <algorithm>
#include <cmath>

namespace Effect {

GroupControl::GroupControl() {
    writeEffectHeader(*this, "グループ制御", EffectRole::Control, EffectMedia::Video);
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
    Render::Matrix own = Render::multiply(Render::rotationZMatrix(az), Render::rotationYMatrix(ay));
    own = Render::multiply(own, Render::rotationXMatrix(ax));
    own = Render::multiply(own, Render::scalingMatrix(s, s, s));
    own = Render::multiply(own, Render::translationMatrix(px, py, pz));
    // Only a plain shift in the frame's plane lets the governed objects' anchors stay 2-D.
    const bool shiftOnly = percent == 100 && pz == 0 && ax == 0 && ay == 0 && az == 0;
    if (const auto* parent = Render::findGroupControlState(context.transform.groupControl.get())) {
        world = Render::multiply(own, parent->world);
        view = parent->view;
        translationOnly = parent->translationOnly && shiftOnly;
        return;
    }
    world = own;
    ObjectTransformContext centre;
    centre.x = px;
    centre.y = py;
    const auto* frame = context.transform.target;
    view = Render::getScreenMatrix(centre, frame ? static_cast<int>(frame->width) : 0,
                                   frame ? static_cast<int>(frame->height) : 0);
    translationOnly = shiftOnly;
}

GroupAudioControl::GroupAudioControl() {
    writeEffectHeader(*this, "グループ制御(音声)", EffectRole::Control, EffectMedia::Audio);
    setIntegerRange(layerRange, 0, 0, 1000);
    label = "オブジェクト制御";
}

std::shared_ptr<EffectBase> GroupAudioControl::createInstance() { return std::make_shared<GroupAudioControl>(); }

EffectItemInteger& GroupAudioControl::getLayerRange() { return layerRange; }

void GroupAudioControl::controlAudio(AudioEffectContext& context) {
    const auto v = static_cast<float>(volume.getValue(context) * 0.01);
    const auto p = static_cast<float>(pan.getValue(context));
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
    setIntegerRange(repeat, 1, 1, 100);
    setIntegerRange(frameSkip, 1, 1, 100);
    setIntegerRange(layerRange, 0, 0, 1000);
    label = "オブジェクト制御";
    menuKind = EffectMedia::ReplaceableControl;
}

std::shared_ptr<EffectBase> TimeControl::createInstance() { return std::make_shared<TimeControl>(); }

EffectItemInteger& TimeControl::getLayerRange() { return layerRange; }

void TimeControl::initDefault() {
    position.movement = linearSpeedMovement;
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
    const long long local = static_cast<long long>(context.frame) - object.start;
    const long long held = local - local % step;
    const long long length = static_cast<long long>(object.end) - object.start;
    const auto elapsed = static_cast<int>(held * times % (length + 1));
    const double v = position.getValueAtFrame(context, object.start + elapsed);
    return object.start + v * 0.01 * static_cast<double>(length);
}

void TimeControl::prefetchVideo(EffectContext& context) {
    const double t = sourceTime(context, frameSkip.value);
    context.time = t;
    context.frame = static_cast<int>(std::trunc(t));
}

void TimeControl::prefetchAudio(AudioEffectContext& context) {
    const double t = sourceTime(context, 1);
    context.time = t;
    context.frame = static_cast<int>(std::trunc(t));
    const Edit::Scene& scene = *context.scene;
    context.sceneSample = std::llround(static_cast<double>(scene.audioRate) * t * static_cast<double>(scene.getScale()) /
                                       static_cast<double>(scene.getRate()));
}

PartEffect::PartEffect() {
    writeEffectHeader(*this, "部分フィルタ", EffectRole::Control, EffectMedia::Video);
    setPositionItems(positionList, {&x, &y});
    mask.fitScene = &fitScene;
    setDefaultCheck(fitScene, false);
    setDefaultCheck(invertMask, false);
}

std::shared_ptr<EffectBase> PartEffect::createInstance() { return std::make_shared<PartEffect>(); }

} // namespace Effect
