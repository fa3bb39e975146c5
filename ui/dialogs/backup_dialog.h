#pragma once
// The backup and history settings: resume, automatic backup with its interval, and the maxima of
// the backup and project histories (the group "Edit"). Confirming applies them at once: both
// histories are trimmed and the backup timer restarts or stops.
#include "ui/dialogs/dialog_template.h"

namespace Edit {
class EditService;
}

namespace Dialog {

class BackupDialog : public DialogTemplate {
public:
    // True when confirmed; the values are then stored and applied.
    bool show();
    // The same over another edit service (tests).
    bool show(Edit::EditService& edit);
};

} // namespace Dialog
