#pragma once
// "音声波形表示": draws the waveform or spectrum of an audio file, or of the current scene's sound.
#include "effect/effect_item_color.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/input_movie_effect.h"
#include "effects/builtin_effect.h"

#include <vector>

namespace Effect {

class WaveImageInput : public EffectBase, public InputMovieEffect {
public:
    // One entry of the "波形のプリセット" menu: the four cell settings and the two switches.
    struct Preset {
        const char* name;
        int horizontalResolution;
        int verticalResolution;
        int horizontalSpace;
        int verticalSpace;
        bool spectrum;
        bool mirror;
    };
    static const std::vector<Preset>& presets();

    WaveImageInput();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemNumber width{&items, "横幅", 800, 10, 4000, 1};
    EffectItemNumber height{&items, "高さ", 400, 10, 4000, 1};
    EffectItemNumber playPositionItem{&items, "再生位置", 0, 0, 20000, 0.001};
    EffectItemNumber playSpeedItem{&items, "再生速度", 100, -2000, 2000, 0.01};
    EffectItemNumber volume{&items, "音量", 100, 0, 1000, 0.01};
    EffectItemFile fileItem{&items, ItemType::File, "ファイル"}; // empty: the current scene's sound
    EffectItemColor color{&items, ItemType::Color, "波形の色"};
    EffectItemButton presetButton{&items, ItemType::Button, "波形のプリセット"};
    EffectItemCheckButton spectrum{&items, ItemType::CheckButton, "スペクトラム表示"};
    EffectItemCheckButton mirror{&items, ItemType::CheckButton, "ミラー表示"};
    // 0 means automatic, shown as "---".
    EffectItemInteger horizontalResolution{&items, ItemType::Integer, "横解像度"};
    EffectItemInteger verticalResolution{&items, ItemType::Integer, "縦解像度"};
    EffectItemInteger horizontalSpace{&items, ItemType::Integer, "横スペース"};
    EffectItemInteger verticalSpace{&items, ItemType::Integer, "縦スペース"};
};

} // namespace Effect
