/*
 * Lists the names from the translate service, preselects the one in use and, once confirmed, sets
 * the chosen name and applies it.
 */
#include "ui/dialogs/language_dialog.h"

#include "foundation/translate_service.h"

namespace Dialog {

bool LanguageDialog::show() {
    auto& translate = Translate::TranslateService::get();
    // The list already begins with "Default".
    const std::vector<std::string> names = Translate::TranslateService::getLanguageFileList();
    DialogItemListBox* list = addItemListBox("言語", 0);
    for (const auto& name : names) list->addItem(name);
    // Index 0 stands for the empty name, so the search starts at 1; an unknown language leaves 0
    // selected.
    for (std::size_t index = 1; index < names.size(); ++index)
        if (names[index] == translate.language()) list->selected = static_cast<int>(index);
    okButtonMode = 1;
    if (!create()) return false;
    const int chosen = list->selected;
    translate.setLanguage(chosen <= 0 ? std::string() : names[static_cast<std::size_t>(chosen)]);
    translate.applyLanguage();
    return true;
}

} // namespace Dialog
