#include "effects/wave_image_input.h"

namespace Effect {

const std::vector<WaveImageInput::Preset>& WaveImageInput::presets() {
    static const std::vector<Preset> table{
        {"Type1", 0, 0, 0, 0, false, false},    {"Type2", 200, 100, 50, 50, false, false},
        {"Type3", 32, 40, 25, 25, true, false}, {"Type4", 0, 0, 0, 0, true, false},
        {"Type5", 40, 40, 80, 0, true, true},
    };
    return table;
}

WaveImageInput::WaveImageInput() {
    writeEffectHeader(*this, "音声波形表示", EffectRole::Input, EffectMedia::Video);
    playPosition = &playPositionItem;
    playSpeed = &playSpeedItem;
    file = &fileItem;
    mediaKind = EffectMedia::Audio;
    playSpeedItem.notifyChange = true;
    fileItem.filter = mediaFileFilters().audio;
    fileItem.notifyChange = true;
    setDefaultColor(color, 255, 255, 255);
    // The three buttons share one row, a third each.
    presetButton.left = 0.0f;
    presetButton.right = 0.333f;
    spectrum.left = 0.333f;
    spectrum.right = 0.666f;
    mirror.left = 0.666f;
    mirror.right = 1.0f;
    for (auto* item : {&horizontalResolution, &verticalResolution}) {
        setIntegerRange(*item, 0, 0, 4000);
        item->zeroLabel = "---";
    }
    for (auto* item : {&horizontalSpace, &verticalSpace}) {
        setIntegerRange(*item, 0, 0, 100);
        item->zeroLabel = "---";
    }
    setupPlayPositionItem();
    label = "カスタムオブジェクト";
}

std::shared_ptr<EffectBase> WaveImageInput::createInstance() { return std::make_shared<WaveImageInput>(); }

} // namespace Effect
