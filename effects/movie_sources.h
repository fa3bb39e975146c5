#pragma once
// The sources of objects that play a media file: "動画ファイル" (picture and sound) and
// "音声ファイル" (sound only).
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/input_movie_effect.h"
#include "effects/builtin_effect.h"

namespace Effect {

class MovieLoad : public EffectBase, public InputMultiTrackMovieEffect {
public:
    MovieLoad();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber playPositionItem{&items, "再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber playSpeedItem{&items, "再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile fileItem{&items, ItemType::File, "ファイル"};
    EffectItemInteger trackItem{&items, ItemType::Integer, "トラック"};
    EffectItemCheck loopItem{&items, ItemType::Check, "ループ再生"};
    EffectItemInteger withAudio{&items, ItemType::HiddenInteger, "音声付き"}; // 1 while the file has sound
    EffectItemYUV yuv{&items, ItemType::YUV, "YUV"};
};

class AudioLoad : public EffectBase, public InputMultiTrackMovieEffect {
public:
    AudioLoad();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber playPositionItem{&items, "再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber playSpeedItem{&items, "再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile fileItem{&items, ItemType::File, "ファイル"};
    EffectItemInteger trackItem{&items, ItemType::Integer, "トラック"};
    EffectItemCheck loopItem{&items, ItemType::Check, "ループ再生"};
};

} // namespace Effect
