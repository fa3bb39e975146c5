#pragma once
// The arrangement filters: "オフスクリーン描画" (the object drawn into a frame-sized picture),
// "画像ループ" and "オブジェクト分割". None draws with shaders of its own.
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/output_shader_effect.h"
#include "effects/builtin_effect.h"

namespace Effect {

class TempDraw : public EffectBase, public OutputShaderEffect {
public:
    TempDraw();
    std::shared_ptr<EffectBase> createInstance() override;
};

class ImageLoop : public EffectBase, public OutputShaderEffect {
public:
    ImageLoop();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber columns{&items, "横回数", 1, 1, 100, 1};
    EffectItemNumber rows{&items, "縦回数", 1, 1, 100, 1};
    EffectItemNumber offsetX{&items, "オフセットX", 0, -10000, 10000, 0.001}; // in image widths
    EffectItemNumber offsetY{&items, "オフセットY", 0, -10000, 10000, 0.001}; // in image heights
    EffectItemCheck individual{&items, ItemType::Check, "個別オブジェクト"};
};

class ObjectDivide : public EffectBase {
public:
    ObjectDivide();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber columns{&items, "横分割数", 10, 1, 100, 1};
    EffectItemNumber rows{&items, "縦分割数", 10, 1, 100, 1};
};

} // namespace Effect
