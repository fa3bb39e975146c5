#pragma once
// The sources of still pictures: "画像ファイル" (an image file, or a numbered series of them played
// as frames) and "図形" (a built-in figure or an SVG file).
#include "effect/effect_item_color.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effects/builtin_effect.h"

namespace Effect {

class ImageLoad : public EffectBase {
public:
    ImageLoad();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemFile fileItem{&items, ItemType::File, "ファイル"};
    EffectItemNumber displayNumber{&items, "表示番号", 0, 0, 10000, 1}; // shown with numbered files only
    EffectItemCheck numberedFiles{&items, ItemType::Check, "連番ファイル"};
};

class FigureLoad : public EffectBase {
public:
    FigureLoad();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemFigureSelect figure{&items, "図形の種類", nullptr, ItemType::FigureSource};
    EffectItemNumber size{&items, "サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{&items, "縦横比", 0, -100, 100, 0.01};
    EffectItemNumber lineWidth{&items, "ライン幅", 4000, 0, 4000, 1};
    EffectItemColor color{&items, ItemType::Color, "色"};
    EffectItemCheck roundCorners{&items, ItemType::Check, "角を丸くする"};
    const EffectItemSelect::SharedList* figures = nullptr; // the shared figure list
};

} // namespace Effect
