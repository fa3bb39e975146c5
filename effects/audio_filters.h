#pragma once
// The audio filters of an object: "音量フェード", "モノラル化" and "音量調整".
#include "effect/effect_item_number.h"
#include "effects/builtin_effect.h"

namespace Effect {

class AudioFadeFilter : public EffectBase {
public:
    AudioFadeFilter();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber fadeIn{&items, "イン", 0.5, 0, 10, 0.01}; // seconds
    EffectItemNumber fadeOut{&items, "アウト", 0.5, 0, 10, 0.01}; // seconds
};

class AudioMonoFilter : public EffectBase {
public:
    AudioMonoFilter();
    std::shared_ptr<EffectBase> createInstance() override;

    // Percent; positive keeps more of the right channel, negative more of the left.
    EffectItemNumber ratio{&items, "比率", 0, -100, 100, 0.01};
};

class AudioVolume : public EffectBase {
public:
    AudioVolume();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber volume{&items, "音量", 100, 0, 1000, 0.01}; // gain in percent
    // Percent; positive attenuates the left channel, negative the right.
    EffectItemNumber balance{&items, "左右", 0, -100, 100, 0.01};
};

} // namespace Effect
