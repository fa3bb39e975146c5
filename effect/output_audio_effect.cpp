#include "effect/output_audio_effect.h"

#include "effect/placement_services.h"
#include "media/audio_buffer.h"

#include <algorithm>

namespace Effect {

void mixSamples(float* __restrict out, const float* __restrict in, float gain, int count) {
    const int whole = count - count % 8;
    // Blocks of 8: the compiler turns each into vector multiply-adds (the two buffers never
    // overlap, which lets it).
    for (int i = 0; i < whole; i += 8)
        for (int k = 0; k < 8; ++k) out[i + k] += gain * in[i + k];
    // The tail stops at the count: the padding of the last block belongs to no sample.
    for (int i = whole; i < count; ++i) out[i] += gain * in[i];
}

void OutputAudioEffect::mixAudio(AudioEffectContext& context, Media::AudioBuffer& mix,
                                 const Media::AudioBuffer& audio) {
    float left = context.leftGain;
    float right = context.rightGain;
    if (context.groupAudioControl && hasPlacementServices()) {
        const auto& services = placementServices("Effect::OutputAudioEffect::mixAudio");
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
