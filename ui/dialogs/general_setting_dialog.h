#pragma once
// The common operation settings: range selection while moving the cursor, and the four custom
// cursor steps (seconds, or frames as "5f").
#include "ui/dialogs/dialog_template.h"

namespace Edit {
class EditService;
}

namespace Dialog {

class GeneralSettingDialog : public DialogTemplate {
public:
    bool show();
    bool show(Edit::EditService& edit);
};

} // namespace Dialog
