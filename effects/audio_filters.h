#pragma once
// The audio filters of an object: "音量フェード", "モノラル化" and "音量調整". Each works on the
// block it is given and hands the same block back; none keeps state between blocks.
#include "effect/effect_item_number.h"
#include "effects/builtin_effect.h"

namespace Effect {

class AudioFadeFilter : public EffectBase {
public:
    AudioFadeFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    // Ramps the block from the gain at its first sample to the gain one frame later.
    AudioHandle filterAudio(AudioEffectContext& context, AudioHandle audio) override;

    EffectItemNumber fadeIn{&items, "イン", 0.5, 0, 10, 0.01}; // seconds
    EffectItemNumber fadeOut{&items, "アウト", 0.5, 0, 10, 0.01}; // seconds
};

class AudioMonoFilter : public EffectBase {
public:
    AudioMonoFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    // Both channels become cL x L + cR x R: a sum, so a centred mono signal comes out louder.
    AudioHandle filterAudio(AudioEffectContext& context, AudioHandle audio) override;

    // Percent; positive keeps more of the right channel, negative more of the left.
    EffectItemNumber ratio{&items, "比率", 0, -100, 100, 0.01};
};

// Multiplies the context's gains by volume x 0.01, then attenuates the left channel by a positive
// pan (percent) and the right one by a negative pan. Each percent is rounded to float first.
void applyVolumeAndPan(AudioEffectContext& context, double volume, double pan);

class AudioVolume : public EffectBase {
public:
    AudioVolume();
    std::shared_ptr<EffectBase> createInstance() override;
    // Changes only the context's gains, which the output stage applies when it mixes.
    AudioHandle filterAudio(AudioEffectContext& context, AudioHandle audio) override;

    EffectItemNumber volume{&items, "音量", 100, 0, 1000, 0.01}; // gain in percent
    // Percent; positive attenuates the left channel, negative the right.
    EffectItemNumber balance{&items, "左右", 0, -100, 100, 0.01};
};

} // namespace Effect
