/*
 * Each settings dialog starts its items from the values passed to the constructor, and run()
 * copies the items' values out through its reference parameters once create() succeeds.
 */
#include "ui/timeline/preview_dialogs.h"

namespace Dialog {

GridCameraDialog::GridCameraDialog(float stepValue, float rangeValue) {
    title = "グリッド(カメラ制御)の設定";
    step = addItemNumber("表示間隔", stepValue, 1, 10000);
    range = addItemNumber("表示範囲", rangeValue, 10, 100000);
}

bool GridCameraDialog::run(float& stepValue, float& rangeValue) {
    // On false both references keep what the caller had, so current settings can be passed in
    // directly.
    if (!create()) return false;
    stepValue = static_cast<float>(step->value);
    rangeValue = static_cast<float>(range->value);
    return true;
}

LevelMeterDialog::LevelMeterDialog(int redValue, int yellowValue) {
    title = "音量レベルメーターの設定";
    red = addItemInteger("音量レベル(赤)のしきい値 [dB]", redValue, -60, 0);
    yellow = addItemInteger("音量レベル(黄)のしきい値 [dB]", yellowValue, -60, 0);
}

bool LevelMeterDialog::run(int& redValue, int& yellowValue) {
    // The two thresholds are written together or not at all.
    if (!create()) return false;
    redValue = red->value;
    yellowValue = yellow->value;
    return true;
}

} // namespace Dialog
