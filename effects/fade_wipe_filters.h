#pragma once
// The transition filters of one object: "フェード" (fades in and out) and "ワイプ" (wipes in and
// out through a transition mask).
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effects/builtin_effect.h"

namespace Effect {

// How far an object has come in at the context's time (0 to 1, 1 outside both spans), from its
// fade-in and fade-out lengths in seconds; `outward` when the fade-out span applies.
struct FadeTiming {
    double progress = 1;
    bool outward = false;
};
FadeTiming computeFadeTiming(const EffectContextCommon& context, double in, double out);

class FadeFilter : public EffectBase {
public:
    FadeFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    // Scales the context's alpha; the image passes unchanged.
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber fadeIn{&items, "イン", 0.5, 0, 10, 0.01}; // seconds
    EffectItemNumber fadeOut{&items, "アウト", 0.5, 0, 10, 0.01}; // seconds
};

class WipeFilter : public EffectBase {
public:
    WipeFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    // Cuts the image by the wipe's mask in place; no GPU work outside the two spans.
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber wipeIn{&items, "イン", 0.5, 0, 10, 0.01};
    EffectItemNumber wipeOut{&items, "アウト", 0.5, 0, 10, 0.01};
    EffectItemNumber blur{&items, "ぼかし", 2, 0, 100, 1};
    EffectItemSelect wipeType{&items, "ワイプの種類", 0, transitionChoiceList()}; // 0 "ワイプ(円)"
    EffectItemCheck keepAspect{&items, ItemType::Check, "縦横比固定"};
    EffectItemCheck reverseIn{&items, ItemType::Check, "反転(イン)"};
    EffectItemCheck reverseOut{&items, ItemType::Check, "反転(アウト)"};
};

} // namespace Effect
