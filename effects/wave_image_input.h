#pragma once
// "音声波形表示": draws the waveform or spectrum of an audio file, or of the current scene's sound.
#include "effect/effect_item_color.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/input_movie_effect.h"
#include "effects/builtin_effect.h"
#include "effects/filter_gpu.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Media {
class AudioBuffer;
}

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

    // The block of the three shaders (std140).
    struct alignas(16) Constants {
        float color[4]; // premultiplied, alpha 1
        std::int32_t size[2]; // the picture's width and height
        std::int32_t res[2]; // cell columns and rows
        float pad[2]; // half the drawn part of a cell, as a fraction of the cell
        float vol; // the scale of a value to a level
    };
    // What the shaders were given, for the draw of the samples and tests.
    enum class Shader { Waveform, Spectrum, MirroredSpectrum };
    struct Plan {
        Shader shader = Shader::Waveform;
        Constants constants{};
        std::vector<float> values; // texture0: one row of 32-bit floats
    };

    WaveImageInput();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;

    ImageHandle inputVideo(EffectContext& context) override;
    void prefetchVideo(EffectContext& context) override;
    std::string getDisplayName() override;
    bool editEvent(EditEvent& event) override;
    bool canOpenFile(const EffectItem* reserved, std::string_view path) override;
    // A press on the file row shows the sound's information.
    void customizeSetting(Component::EffectSetting& block) override;

    // What the draw of the samples uses at the context: the shader, its block and its values; no
    // values when there is nothing to draw.
    Plan planDrawing(const EffectContext& context, const Media::AudioBuffer& sound) const;
    // The picture of the samples at the context; none without samples.
    ImageHandle drawSound(const EffectContext& context, const Media::AudioBuffer& sound);

    // Writes the preset's six values into the effect inside an edit section of its own, recorded
    // for undo first; the preset button's pop-up menu calls it with the chosen row. Nothing for a
    // row the table does not hold.
    static void choosePreset(const std::shared_ptr<WaveImageInput>& effect, std::size_t preset);
    // The six values alone.
    void applyPreset(const Preset& preset);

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

    // The waveform texture holds at most this many values; the spectrum at most 1024 bands.
    static constexpr int maxValues = 8000;

private:
    std::shared_ptr<ShaderRecord<3>> resource_;
};

} // namespace Effect
