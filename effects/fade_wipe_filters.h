#pragma once
// The transition filters of one object: "フェード" (fades in and out) and "ワイプ" (wipes in and
// out through a transition mask).
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effects/builtin_effect.h"

namespace Effect {

class FadeFilter : public EffectBase {
public:
    FadeFilter();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber fadeIn{&items, "イン", 0.5, 0, 10, 0.01}; // seconds
    EffectItemNumber fadeOut{&items, "アウト", 0.5, 0, 10, 0.01}; // seconds
};

class WipeFilter : public EffectBase {
public:
    WipeFilter();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber wipeIn{&items, "イン", 0.5, 0, 10, 0.01};
    EffectItemNumber wipeOut{&items, "アウト", 0.5, 0, 10, 0.01};
    EffectItemNumber blur{&items, "ぼかし", 2, 0, 100, 1};
    EffectItemSelect kind{&items, "ワイプの種類", 0, transitionChoiceList()}; // 0 "ワイプ(円)"
    EffectItemCheck keepAspect{&items, ItemType::Check, "縦横比固定"};
    EffectItemCheck reverseIn{&items, ItemType::Check, "反転(イン)"};
    EffectItemCheck reverseOut{&items, ItemType::Check, "反転(アウト)"};
};

} // namespace Effect
