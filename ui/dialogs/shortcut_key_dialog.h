#pragma once
// The shortcut keys of every command of the shortcut table, each set by clicking its key cell and
// pressing the key combination, or reset to the command's default. A key entered in one row leaves
// any other row holding it at once, so that on confirmation every key belongs to one command.
// Confirming stores the changed keys, retitles their menu items and always writes keyboard.ini.
#include "ui/dialogs/dialog_item_list_view.h"
#include "ui/dialogs/dialog_template.h"

#include <functional>
#include <string>
#include <vector>

namespace Window {
struct Shortcut;
class ShortcutTable;
} // namespace Window

namespace Dialog {

class ShortcutKeyDialog : public DialogTemplate {
public:
    class ShortcutItem : public DialogItemListViewBase::Item {
    public:
        ShortcutItem(Window::Shortcut& shortcut, std::string name, int code);
        std::string getText(int column) override;
        void loadEditor(int column, DialogItem& editor) override;
        void storeEditor(int column, DialogItem& editor) override;
        // A new code, with its key text.
        void setCode(int newCode);

        Window::Shortcut& shortcut;
        const std::string name; // as the menus show it
        std::string keyText;
        int code = 0;
        // Told when a key was entered in this row (the dialog frees it elsewhere).
        std::function<void(ShortcutItem& row)> keyEntered;
    };

    bool show();
    bool show(Window::ShortcutTable& table);
};

// Every other row that holds the row's code gives it up (a row without a key takes nothing away).
// Answers the rows that lost their key.
std::vector<ShortcutKeyDialog::ShortcutItem*>
releaseKeyElsewhere(const std::vector<ShortcutKeyDialog::ShortcutItem*>& rows,
                    const ShortcutKeyDialog::ShortcutItem& holder);

// Every row back to its command's default key; of two rows with one default key the earlier keeps it.
void resetAllKeys(const std::vector<ShortcutKeyDialog::ShortcutItem*>& rows);

} // namespace Dialog
