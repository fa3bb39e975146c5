#pragma once
// The audio mixing base of the audio and video playback outputs: adds an object's sound into the
// scene's mix with the output's gains. It carries no parameters.
#include "effect/effect_context.h"

namespace Media {
class AudioBuffer;
}

namespace Effect {

class OutputAudioEffect {
public:
    // Adds the object's audio into the mix over the samples both hold: the left channel times the
    // context's left gain, the right one times its right gain, each also times the gain of a
    // governing group audio control. A mono buffer's one channel stands for both. Samples of the
    // mix past the shorter buffer stay as they are. Audio worker.
    void mixAudio(AudioEffectContext& context, Media::AudioBuffer& mix, const Media::AudioBuffer& audio);

protected:
    OutputAudioEffect() = default;
    ~OutputAudioEffect() = default;
};

// out[i] += gain * in[i] for i < count, in whole blocks of 8 and the rest one by one.
void mixSamples(float* out, const float* in, float gain, int count);

} // namespace Effect
