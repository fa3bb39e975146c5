#pragma once
// The basic transform filters: "座標", "拡大率", "透明度", "回転", "領域拡張" and "反転".
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/move_xyz_anchor_effect.h"
#include "effects/builtin_effect.h"

namespace Effect {

class BasicMove : public MoveXYZAnchorEffect {
public:
    BasicMove();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber x{&items, "X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{&items, "Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{&items, "Z", 0, -100000, 100000, 0.01};
    EffectItemNumber::LinkedItems positionList;
};

class BasicScale : public EffectBase {
public:
    BasicScale();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber scale{&items, "拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber x{&items, "X", 100, 0, 10000, 0.001};
    EffectItemNumber y{&items, "Y", 100, 0, 10000, 0.001};
    EffectItemNumber z{&items, "Z", 100, 0, 10000, 0.001};
};

class BasicAlpha : public EffectBase {
public:
    BasicAlpha();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber transparency{&items, "透明度", 0, 0, 100, 0.01};
};

class BasicAngle : public EffectBase {
public:
    BasicAngle();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber x{&items, "X", 0, -3600, 3600, 0.01};
    EffectItemNumber y{&items, "Y", 0, -3600, 3600, 0.01};
    EffectItemNumber z{&items, "Z", 0, -3600, 3600, 0.01};
};

class BasicExpand : public EffectBase {
public:
    BasicExpand();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber top{&items, "上", 0, 0, 4000, 1};
    EffectItemNumber bottom{&items, "下", 0, 0, 4000, 1};
    EffectItemNumber left{&items, "左", 0, 0, 4000, 1};
    EffectItemNumber right{&items, "右", 0, 0, 4000, 1};
    EffectItemCheck fill{&items, ItemType::Check, "塗りつぶし"}; // repeat the edge pixels
};

class BasicInvert : public EffectBase {
public:
    BasicInvert();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemCheck flipVertical{&items, ItemType::Check, "上下反転"};
    EffectItemCheck flipHorizontal{&items, ItemType::Check, "左右反転"};
    EffectItemCheck invertLuminance{&items, ItemType::Check, "輝度反転"};
    EffectItemCheck invertHue{&items, ItemType::Check, "色相反転"};
    EffectItemCheck invertTransparency{&items, ItemType::Check, "透明度反転"};
};

} // namespace Effect
