#pragma once
// "カメラ制御": views the objects of the following layers through a camera in 3-D.
#include "effect/effect_item_layer_object.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/move_effect.h"
#include "effect/output_shader_effect.h"
#include "effects/builtin_effect.h"

namespace Effect {

// A camera: one in each camera control and one in each scene as its free view.
struct CameraParam {
    float eye[4] = {0.0f, 0.0f, -1024.0f, 1.0f};
    float target[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    float tilt = 0.0f; // degrees about the viewing axis
    float distance = 1024.0f; // viewing distance in pixels
};

class CameraControl : public MoveEffect, public OutputShaderEffect {
public:
    CameraControl();
    std::shared_ptr<EffectBase> createInstance() override;
    EffectItemInteger& getLayerRange() override;

    EffectItemNumber x{&items, "X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{&items, "Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{&items, "Z", -1024, -100000, 100000, 0.01};
    EffectItemNumber targetX{&items, "目標X", 0, -100000, 100000, 0.01};
    EffectItemNumber targetY{&items, "目標Y", 0, -100000, 100000, 0.01};
    EffectItemNumber targetZ{&items, "目標Z", 0, -100000, 100000, 0.01};
    EffectItemLayerObject targetLayer{&items, "目標レイヤー", 0, 0, 1000, 1}; // 0: none
    EffectItemNumber tilt{&items, "傾き", 0, -3600, 3600, 0.01};
    EffectItemNumber fieldOfView{&items, "視野角", 0, 0, 120, 0.01}; // 0: the default view
    EffectItemLayerRange layerRange{&items, ItemType::LayerRange, "対象レイヤー数"};
    EffectItemNumber::LinkedItems positionList;
    EffectItemNumber::LinkedItems targetList;
    CameraParam camera;
};

} // namespace Effect
