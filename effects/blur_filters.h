#pragma once
// The blur filters: "ぼかし", "レンズブラー", "放射ブラー", "方向ブラー" and "境界ぼかし". The blur and
// the radial blur are also the routines that other effects borrow from the registry prototypes.
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effects/builtin_effect.h"

namespace Effect {

class BokashiFilter : public EffectBase {
public:
    // Shared by the box passes of the pixel and the compute shaders.
    struct alignas(16) Constants {
        int width;
        int height;
        int range;
        float divive;
    };
    static_assert(sizeof(Constants) == 16);

    BokashiFilter();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber range{&items, "範囲", 5, 0, 1000, 1}; // blur radius in pixels
    EffectItemNumber aspect{&items, "縦横比", 0, -100, 100, 0.01};
    EffectItemNumber lightStrength{&items, "光の強さ", 0, 0, 60, 0.1};
    EffectItemCheck fixedSize{&items, ItemType::Check, "サイズ固定"};
};

class BokehFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        float offset[2];
        float step[2];
        float ratio[2];
        int sampleNum;
    };
    static_assert(sizeof(Constants) == 32);

    BokehFilter();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber range{&items, "範囲", 5, 0, 1000, 1};
    EffectItemNumber lightStrength{&items, "光の強さ", 32, 0, 60, 0.1};
    EffectItemSelect shape{&items, "形状", 1, figureChoiceList()}; // an entry of the figure list, 1 "円"
    EffectItemCheck fixedSize{&items, ItemType::Check, "サイズ固定"};
};

class BlurFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        int sampleNum;
        float sampleStep;
        float center[2];
        float offset[2];
    };
    static_assert(sizeof(Constants) == 32);

    BlurFilter();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber range{&items, "範囲", 20, 0, 80, 0.01}; // percent of the distance to the centre
    EffectItemNumber x{&items, "X", 0, -2000, 2000, 0.1};
    EffectItemNumber y{&items, "Y", 0, -2000, 2000, 0.1};
    EffectItemCheck fixedSize{&items, ItemType::Check, "サイズ固定"};
};

class BlurDirectionFilter : public EffectBase {
public:
    struct alignas(16) Constants {
        float offset[2];
        float step[2];
        float stepRatio;
        int sampleNum;
    };
    static_assert(sizeof(Constants) == 32);

    BlurDirectionFilter();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber range{&items, "範囲", 20, 0, 1000, 1}; // blur length in pixels
    EffectItemNumber angle{&items, "角度", 50, -3600, 3600, 0.01};
    EffectItemCheck fixedSize{&items, ItemType::Check, "サイズ固定"};
};

class BorderBlurFilter : public EffectBase {
public:
    // Its layout of the built-in shader set's shared 16-byte buffer.
    struct alignas(16) SharedConstants {
        int range[2];
        float divive[2];
    };
    static_assert(sizeof(SharedConstants) == 16);

    BorderBlurFilter();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber range{&items, "範囲", 5, 0, 1000, 1};
    EffectItemNumber aspect{&items, "縦横比", 0, -100, 100, 0.01};
    EffectItemCheck blurAlpha{&items, ItemType::Check, "透明度の境界をぼかす"};
};

} // namespace Effect
