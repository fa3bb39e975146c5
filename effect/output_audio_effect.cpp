#include "effect/output_audio_effect.h"

#include "effect/placement_services.h"
#include "media/audio_buffer.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

// Blocks of 8 with fused multiply-adds, on processors that have them (chosen once at run time).
__attribute__((target("avx2,fma"))) void mixBlocksFused(float* __restrict out, const float* __restrict in, float gain,
                                                        int whole) {
    const __m256 factor = _mm256_set1_ps(gain);
    for (int i = 0; i < whole; i += 8)
        _mm256_storeu_ps(out + i, _mm256_fmadd_ps(factor, _mm256_loadu_ps(in + i), _mm256_loadu_ps(out + i)));
}

// The same as a multiply and an add, which the compiler turns into vector instructions of the
// baseline instruction set (the two buffers never overlap, which lets it).
void mixBlocks(float* __restrict out, const float* __restrict in, float gain, int whole) {
    for (int i = 0; i < whole; i += 8)
        for (int k = 0; k < 8; ++k) out[i + k] += gain * in[i + k];
}

const bool fusedMultiplyAdd = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");

} // namespace

void mixSamples(float* __restrict out, const float* __restrict in, float gain, int count) {
    const int whole = count - count % 8;
    if (fusedMultiplyAdd)
        mixBlocksFused(out, in, gain, whole);
    else
        mixBlocks(out, in, gain, whole);
    // The tail stops at the count: the padding of the last block belongs to no sample. It rounds
    // as the blocks do.
    for (int i = whole; i < count; ++i)
        out[i] = fusedMultiplyAdd ? std::fma(gain, in[i], out[i]) : out[i] + gain * in[i];
}

void OutputAudioEffect::mixAudio(AudioEffectContext& context, Media::AudioBuffer& mix,
                                 const Media::AudioBuffer& audio) {
    float left = context.leftGain;
    float right = context.rightGain;
    if (context.groupAudioControl && context.facts.placement) {
        const auto& services = context.facts.placements("Effect::OutputAudioEffect::mixAudio");
        float groupLeft = 1, groupRight = 1;
        if (services.getGroupAudioGains &&
            services.getGroupAudioGains(*context.groupAudioControl, groupLeft, groupRight)) {
            left *= groupLeft;
            right *= groupRight;
        }
    }
    const int count = std::min(mix.getSampleCount(), audio.getSampleCount());
    if (count <= 0) return;
    mixSamples(mix.getChannelBuffer(0), audio.getChannelBuffer(0), left, count);
    mixSamples(mix.getChannelBuffer(1), audio.getChannelBuffer(1), right, count);
}

} // namespace Effect
