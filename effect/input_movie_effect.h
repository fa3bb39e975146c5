#pragma once
// The shared part of the sources that play a time-based medium (movie, audio, scene, waveform
// display): which of the source's items hold the play position, speed, file, scene and loop, and
// the cached facts about the medium.
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/effect_kinds.h"

namespace Effect {

class InputMovieEffect {
public:
    double mediaLength = 0.0; // seconds; 0 while no reader opened the medium
    int trackCount = 0;
    unsigned infoStamp = 0; // the input service's change counter at the last read; 0 forces a read
    bool hasVideo = false;
    bool hasAudio = false;
    bool isYuy2 = false;
    bool isYc48 = false;
    EffectItemNumber* playPosition = nullptr; // "再生位置", seconds
    EffectItemNumber* playSpeed = nullptr; // "再生速度", percent
    EffectItemFile* file = nullptr; // "ファイル"; none in the scene source
    EffectItemInteger* scene = nullptr; // the scene source's scene number
    EffectItemCheck* loop = nullptr; // "ループ再生", or none
    EffectMedia mediaKind = EffectMedia::Video; // what the input service is asked for: Video or Audio

protected:
    InputMovieEffect() = default;
    ~InputMovieEffect() = default;
    // Gives the play position the movement "再生範囲" and offers that movement in the item's
    // movement menu, where the general list does not show it.
    void setupPlayPositionItem();
};

// The movie and audio file sources: a medium with a choice of track.
class InputMultiTrackMovieEffect : public InputMovieEffect {
public:
    EffectItemInteger* track = nullptr; // "トラック"

protected:
    InputMultiTrackMovieEffect() = default;
    ~InputMultiTrackMovieEffect() = default;
};

} // namespace Effect
