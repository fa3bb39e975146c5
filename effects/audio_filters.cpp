#include "effects/audio_filters.h"

#include "effect/object_frames.h"
#include "effect/scene_facts.h"
#include "media/audio_buffer.h"

#include <emmintrin.h>

#include <algorithm>

namespace Effect {

namespace {
constexpr const char* category = "音声効果";

// Percent items become factors rounded to float.
float percent(const EffectItemNumber& item, const EffectContextCommon& context) {
    return static_cast<float>(item.getValue(context) * 0.01);
}

// The sample loops run over whole groups of 8 (count is a multiple of 8), 4 lanes at a time; the
// arrays always have room for whole groups, and the spare samples past the block's end carry no
// meaning.
int groupedCount(int count) { return (count + 7) / 8 * 8; }

// Sample i becomes x x (g0 + i x step). The gain comes from the exact index rather than from a
// running sum, so that it does not drift across a long block.
void applyRamp(float* samples, int count, float g0, float step) {
    const __m128 base = _mm_set1_ps(g0);
    const __m128 slope = _mm_set1_ps(step);
    __m128 index = _mm_setr_ps(0, 1, 2, 3);
    for (int i = 0; i < count; i += 4) {
        __m128 gain = _mm_add_ps(base, _mm_mul_ps(index, slope));
        _mm_store_ps(samples + i, _mm_mul_ps(_mm_load_ps(samples + i), gain));
        index = _mm_add_ps(index, _mm_set1_ps(4));
    }
}

void mixToMono(float* left, float* right, int count, float leftFactor, float rightFactor) {
    const __m128 cL = _mm_set1_ps(leftFactor);
    const __m128 cR = _mm_set1_ps(rightFactor);
    for (int i = 0; i < count; i += 4) {
        __m128 m = _mm_add_ps(_mm_mul_ps(cL, _mm_load_ps(left + i)), _mm_mul_ps(cR, _mm_load_ps(right + i)));
        _mm_store_ps(left + i, m);
        _mm_store_ps(right + i, m);
    }
}

void scaleSamples(float* samples, int count, float factor) {
    const __m128 f = _mm_set1_ps(factor);
    for (int i = 0; i < count; i += 4) _mm_store_ps(samples + i, _mm_mul_ps(_mm_load_ps(samples + i), f));
}

} // namespace

AudioFadeFilter::AudioFadeFilter() {
    writeEffectHeader(*this, "音量フェード", EffectRole::Filter, EffectMedia::Audio);
    label = category;
}

std::shared_ptr<EffectBase> AudioFadeFilter::createInstance() { return std::make_shared<AudioFadeFilter>(); }

AudioHandle AudioFadeFilter::filterAudio(AudioEffectContext& context, AudioHandle audio) {
    if (!audio || !context.scene || !context.object) return audio;
    const int count = audio->getSampleCount();
    if (count <= 0) return audio;

    // Seconds, in double until the per-sample gains.
    const double in = static_cast<float>(fadeIn.getValue(context));
    const double out = static_cast<float>(fadeOut.getValue(context));
    const auto facts = context.sceneFacts();
    const auto frames = context.objectFrames();
    const double frame = double(facts.scale) / facts.rate;
    const double elapsed = (context.time - frames.start) * facts.scale / facts.rate;
    // Measured to the start of the last frame, which a fade-out therefore leaves silent.
    const double remaining = double(frames.end - frames.start) * facts.scale / facts.rate - elapsed;

    // The gains at the block's first sample and one frame later.
    double g0 = 1.0, g1 = 1.0;
    if (in > 0 && in > elapsed) {
        g0 = std::clamp(elapsed / in, 0.0, 1.0);
        g1 = std::clamp((elapsed + frame) / in, 0.0, 1.0);
    }
    if (out > 0 && out > remaining) {
        g0 = std::min(g0, std::clamp(remaining / out, 0.0, 1.0));
        g1 = std::min(g1, std::clamp((remaining - frame) / out, 0.0, 1.0));
    }
    if (g0 == 1.0 && g1 == 1.0) return audio;

    // The block is treated as one frame long.
    const float step = static_cast<float>((g1 - g0) / count);
    const int grouped = groupedCount(count);
    applyRamp(audio->getChannelBuffer(0), grouped, static_cast<float>(g0), step);
    if (audio->getChannelCount() == 2) applyRamp(audio->getChannelBuffer(1), grouped, static_cast<float>(g0), step);
    return audio;
}

AudioMonoFilter::AudioMonoFilter() {
    writeEffectHeader(*this, "モノラル化", EffectRole::Filter, EffectMedia::Audio);
    label = category;
}

std::shared_ptr<EffectBase> AudioMonoFilter::createInstance() { return std::make_shared<AudioMonoFilter>(); }

AudioHandle AudioMonoFilter::filterAudio(AudioEffectContext& context, AudioHandle audio) {
    if (!audio) return audio;
    const float k = percent(ratio, context);
    const float leftFactor = k > 0 ? 1.0f - k : 1.0f;
    const float rightFactor = k < 0 ? 1.0f + k : 1.0f;
    const int count = groupedCount(audio->getSampleCount());
    if (count == 0) return audio;
    if (audio->getChannelCount() == 2)
        mixToMono(audio->getChannelBuffer(0), audio->getChannelBuffer(1), count, leftFactor, rightFactor);
    else // the one channel stands for both: L = R = x
        scaleSamples(audio->getChannelBuffer(0), count, leftFactor + rightFactor);
    return audio;
}

AudioVolume::AudioVolume() {
    writeEffectHeader(*this, "音量調整", EffectRole::Filter, EffectMedia::Audio);
    label = category;
}

std::shared_ptr<EffectBase> AudioVolume::createInstance() { return std::make_shared<AudioVolume>(); }

AudioHandle AudioVolume::filterAudio(AudioEffectContext& context, AudioHandle audio) {
    applyVolumeAndPan(context, volume.getValue(context), balance.getValue(context));
    return audio;
}

void applyVolumeAndPan(AudioEffectContext& context, double volume, double pan) {
    const float volumeFactor = static_cast<float>(volume * 0.01);
    context.leftGain *= volumeFactor;
    context.rightGain *= volumeFactor;
    const float panFactor = static_cast<float>(pan * 0.01);
    if (panFactor > 0)
        context.leftGain *= 1.0f - panFactor;
    else if (panFactor < 0)
        context.rightGain *= 1.0f + panFactor;
}

} // namespace Effect
