#pragma once
// The audio mixing base of the audio and video playback outputs. It carries no parameters; the mix
// comes with the audio operations.
namespace Effect {

class OutputAudioEffect {
protected:
    OutputAudioEffect() = default;
    ~OutputAudioEffect() = default;
};

} // namespace Effect
