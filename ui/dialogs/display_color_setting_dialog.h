#pragma once
// The display and colour settings: the high-DPI mode (taken at the next start) and the YUV colour
// space and range of file output. Confirming renders the preview again with them.
#include "ui/dialogs/dialog_template.h"

namespace Dialog {

class DislpayColorSettingDialog : public DialogTemplate {
public:
    bool show();
};

// The colour space list's entry for a stored name: 0 ("自動") for an empty or unknown name, else
// the name's place among the names plus 1.
int colorSpaceEntry(const std::vector<std::string>& names, const std::string& stored);

} // namespace Dialog
