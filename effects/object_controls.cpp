#include "effects/object_controls.h"

#include "effect/effect_service.h"

namespace Effect {

GroupControl::GroupControl() {
    writeEffectHeader(*this, "グループ制御", EffectRole::Control, EffectMedia::Video);
    setPositionItems(positionList, {&x, &y, &z});
    setIntegerRange(layerRange, 0, 0, 1000);
    label = "オブジェクト制御";
}

std::shared_ptr<EffectBase> GroupControl::createInstance() { return std::make_shared<GroupControl>(); }

EffectItemInteger& GroupControl::getLayerRange() { return layerRange; }

GroupAudioControl::GroupAudioControl() {
    writeEffectHeader(*this, "グループ制御(音声)", EffectRole::Control, EffectMedia::Audio);
    setIntegerRange(layerRange, 0, 0, 1000);
    label = "オブジェクト制御";
}

std::shared_ptr<EffectBase> GroupAudioControl::createInstance() { return std::make_shared<GroupAudioControl>(); }

EffectItemInteger& GroupAudioControl::getLayerRange() { return layerRange; }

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

PartEffect::PartEffect() {
    writeEffectHeader(*this, "部分フィルタ", EffectRole::Control, EffectMedia::Video);
    setPositionItems(positionList, {&x, &y});
    mask.fitScene = &fitScene;
    setDefaultCheck(fitScene, false);
    setDefaultCheck(invertMask, false);
}

std::shared_ptr<EffectBase> PartEffect::createInstance() { return std::make_shared<PartEffect>(); }

} // namespace Effect
