#pragma once
// The clipping filters: "クリッピング" crops the edges, "斜めクリッピング" keeps one side of a line or
// a band, "扇クリッピング" removes a sector and "マスク" multiplies the image by a figure, an image
// file or a scene.
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/move_xy_anchor_effect.h"
#include "effects/builtin_effect.h"

namespace Effect {

class ClipFilter : public EffectBase {
public:
    ClipFilter();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber top{&items, "上", 0, 0, 4000, 1}; // pixels cut
    EffectItemNumber bottom{&items, "下", 0, 0, 4000, 1};
    EffectItemNumber left{&items, "左", 0, 0, 4000, 1};
    EffectItemNumber right{&items, "右", 0, 0, 4000, 1};
    EffectItemCheck moveCenter{&items, ItemType::Check, "中心の位置を変更"};
};

class LineClipFilter : public MoveXYAnchorEffect {
public:
    struct alignas(16) Constants {
        float offset[2];
        float direction[2];
        float length;
        float range;
    };
    static_assert(sizeof(Constants) == 32);

    LineClipFilter();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber centerX{&items, "中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{&items, "中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumber angle{&items, "角度", 0, -3600, 3600, 0.01};
    EffectItemNumber blur{&items, "ぼかし", 1, 0, 2000, 1};
    EffectItemNumber width{&items, "幅", 0, -2000, 2000, 1}; // of the band; 0 a single line
    EffectItemNumber::LinkedItems positionList;
};

class AngleClipFilter : public MoveXYAnchorEffect {
public:
    struct alignas(16) Constants {
        float offset[2];
        float directionS[2];
        float directionE[2];
        float directionL[2];
        float range;
        float limit;
    };
    static_assert(sizeof(Constants) == 48);

    AngleClipFilter();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber centerX{&items, "中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{&items, "中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumber baseAngle{&items, "基準角", 0, -3600, 3600, 0.01};
    EffectItemNumber rangeAngle{&items, "範囲角", 90, -360, 360, 0.01};
    EffectItemNumber blur{&items, "ぼかし", 1, 0, 2000, 1};
    EffectItemCheck centered{&items, ItemType::Check, "基準角を中央にする"};
    EffectItemNumber::LinkedItems positionList;
};

class MaskFilter : public MoveXYAnchorEffect {
public:
    struct alignas(16) Constants {
        float offset[2];
        float inverseMaskSize[2];
        float angleS;
        float angleC;
    };
    static_assert(sizeof(Constants) == 32);

    MaskFilter();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber x{&items, "X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{&items, "Y", 0, -5000, 5000, 0.1};
    EffectItemNumber rotation{&items, "回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{&items, "サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{&items, "縦横比", 0, -100, 100, 0.01};
    EffectItemNumber blur{&items, "ぼかし", 0, 0, 1000, 1};
    EffectItemMaskSelect mask{&items, "マスクの種類"};
    EffectItemCheck fitScene{&items, ItemType::Check, "シーンの長さを合わせる"};
    EffectItemCheck invertMask{&items, ItemType::Check, "マスクの反転"};
    EffectItemCheck fitSize{&items, ItemType::Check, "元のサイズに合わせる"};
    EffectItemNumber::LinkedItems positionList;
};

} // namespace Effect
