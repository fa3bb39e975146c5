/*
 * Copies the tempo grid's three settings into number items when built, and writes them back to a
 * config only after the dialog is confirmed.
 */
#include "ui/timeline/grid_temp_dialog.h"

#include "ui/timeline/timeline_config.h"

namespace Dialog {

GridTempDialog::GridTempDialog(const Component::TimelineConfig& config) {
    title = "グリッド(BPM)の設定";
    tempo = addItemNumber("テンポ", static_cast<double>(config.tempoBeatPerMinute), 1, 1000);
    beats = addItemInteger("拍子", config.tempoBeatTime, 0, 100);
    offset = addItemNumber("基準時間", static_cast<double>(config.tempoOffsetTime), -3600, 3600);
}

bool GridTempDialog::run(Component::TimelineConfig& config) {
    if (!create()) {
        return false;
    }
    // The number items hold doubles and the config floats, so this narrows the value.
    config.tempoBeatPerMinute = static_cast<float>(tempo->value);
    config.tempoBeatTime = beats->value;
    config.tempoOffsetTime = static_cast<float>(offset->value);
    return true;
}

} // namespace Dialog
