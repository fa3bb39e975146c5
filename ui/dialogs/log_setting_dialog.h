#pragma once
// The log settings: the lowest level of the log view, the log file and standard error (an index
// into "NONE" .. "ERROR", 0 switching the output off), the view's line limit and the number of log
// files kept. Opened by the settings menu and by the log panel.
#include "ui/dialogs/dialog_template.h"

namespace Dialog {

class LogSettingDialog : public DialogTemplate {
public:
    bool show();
};

} // namespace Dialog
