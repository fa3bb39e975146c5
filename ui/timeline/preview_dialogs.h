#pragma once
// The two settings dialogs of the preview's options menu: the camera grid's step and range, and the
// level meter's red and yellow thresholds.
#include "ui/dialogs/dialog_template.h"

namespace Dialog {

class GridCameraDialog : public DialogTemplate {
public:
    GridCameraDialog(float step, float range);
    // Runs the dialog; when confirmed the two values are written back. True when confirmed.
    bool run(float& step, float& range);

    DialogItemNumber* step = nullptr;
    DialogItemNumber* range = nullptr;
};

class LevelMeterDialog : public DialogTemplate {
public:
    LevelMeterDialog(int red, int yellow);
    bool run(int& red, int& yellow);

    DialogItemInteger* red = nullptr;
    DialogItemInteger* yellow = nullptr;
};

} // namespace Dialog
