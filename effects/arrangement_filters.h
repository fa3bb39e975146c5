#pragma once
// The arrangement filters: "オフスクリーン描画" (the object drawn into a frame-sized picture),
// "画像ループ" and "オブジェクト分割". None draws with shaders of its own.
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/output_shader_effect.h"
#include "effects/builtin_effect.h"

namespace Effect {

// Later filters see the whole frame at the identity placement, and the output draws it flat.
class TempDraw : public EffectBase, public OutputShaderEffect {
public:
    TempDraw();
    std::shared_ptr<EffectBase> createInstance() override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;
};

// One wrapped quad repeats the picture in a grid; with "個別オブジェクト" each cell is drawn as an
// object of its own and the filter returns no image.
class ImageLoop : public EffectBase, public OutputShaderEffect {
public:
    ImageLoop();
    std::shared_ptr<EffectBase> createInstance() override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber columns{&items, "横回数", 1, 1, 100, 1};
    EffectItemNumber rows{&items, "縦回数", 1, 1, 100, 1};
    EffectItemNumber offsetX{&items, "オフセットX", 0, -10000, 10000, 0.001}; // in image widths
    EffectItemNumber offsetY{&items, "オフセットY", 0, -10000, 10000, 0.001}; // in image heights
    EffectItemCheck individual{&items, ItemType::Check, "個別オブジェクト"};

private:
    // The source drawn into a new width x height image through the wrap sampler, texture
    // coordinates from (u, v) at the top left to (u + repeatX, v + repeatY) at the bottom right.
    ImageHandle drawRepeated(Media::ResourceBuffer& source, long long width, long long height, float repeatX,
                             float repeatY, float u, float v);
};

// Cuts the picture into a grid of pieces, each run through the later filters and drawn as an
// object of its own; the filter returns no image.
class ObjectDivide : public EffectBase {
public:
    ObjectDivide();
    std::shared_ptr<EffectBase> createInstance() override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber columns{&items, "横分割数", 10, 1, 100, 1};
    EffectItemNumber rows{&items, "縦分割数", 10, 1, 100, 1};

private:
    // The pieces straight to the output when no later filter changes them.
    void drawUnfilteredPieces(EffectContext& context, const Media::ResourceBuffer& image, long long nx, long long ny);
};

} // namespace Effect
