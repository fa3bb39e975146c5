#include "effects/camera_control.h"

namespace Effect {

CameraControl::CameraControl() {
    writeEffectHeader(*this, "カメラ制御", EffectRole::Control, EffectMedia::Video);
    setPositionItems(positionList, {&x, &y, &z});
    EffectItemNumber::linkItems(targetList, {&targetX, &targetY, &targetZ});
    targetLayer.zeroLabel = "---";
    fieldOfView.zeroLabel = "既定値";
    setIntegerRange(layerRange, 0, 0, 1000);
    label = "オブジェクト制御";
    menuKind = EffectMedia::Camera;
}

std::shared_ptr<EffectBase> CameraControl::createInstance() { return std::make_shared<CameraControl>(); }

EffectItemInteger& CameraControl::getLayerRange() { return layerRange; }

} // namespace Effect
