#pragma once
// The audio mixing base of the audio and video playback outputs. It carries no parameters.
namespace Effect {

class OutputAudioEffect {
protected:
    OutputAudioEffect() = default;
    ~OutputAudioEffect() = default;
};

} // namespace Effect
