#pragma once
// The language: "Default" (the source texts, stored empty) or one of the language files. Confirming
// applies the language, also when the choice did not change, so the tables are read again.
#include "ui/dialogs/dialog_template.h"

namespace Dialog {

class LanguageDialog : public DialogTemplate {
public:
    bool show();
};

} // namespace Dialog
