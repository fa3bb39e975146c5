#pragma once
// The tempo grid's settings: beats per minute, beats per bar and the time of the first beat.
#include "ui/dialogs/dialog_template.h"

namespace Component {
class TimelineConfig;
}

namespace Dialog {

class GridTempDialog : public DialogTemplate {
public:
    explicit GridTempDialog(const Component::TimelineConfig& config);
    // Runs the dialog; when confirmed the three values go into the config. True when confirmed.
    bool run(Component::TimelineConfig& config);

    DialogItemNumber* tempo = nullptr;
    DialogItemInteger* beats = nullptr;
    DialogItemNumber* offset = nullptr;
};

} // namespace Dialog
