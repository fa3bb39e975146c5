/*
 * Lets the user edit copies of the key codes, one list row per command, and touches the shortcut
 * table only after create() has answered true. Whenever a row gets a key, by entry or by a reset,
 * releaseKeyElsewhere takes that code away from the other rows. The rows keep references into the
 * table, so its shortcuts must stay in place while the dialog is open.
 */
#include "ui/dialogs/shortcut_key_dialog.h"

#include "ui/dialogs/message_dialog.h"
#include "ui/window/shortcut_table.h"
#include "ui/window/window_menu.h"

namespace Dialog {
namespace {

using Row = ShortcutKeyDialog::ShortcutItem;
using ShortcutList = DialogItemListView<Row>;

std::string shownName(const Window::Shortcut& shortcut) {
    return shortcut.translatedName.empty() ? shortcut.name : shortcut.translatedName;
}

} // namespace

ShortcutKeyDialog::ShortcutItem::ShortcutItem(Window::Shortcut& shortcut, std::string name, int code)
    : shortcut(shortcut), name(std::move(name)), keyText(Window::Shortcut::getCodeName(code)), code(code) {}

std::string ShortcutKeyDialog::ShortcutItem::getText(int column) {
    if (column == 0) return name;
    if (column == 1) return keyText;
    return {};
}

void ShortcutKeyDialog::ShortcutItem::loadEditor(int column, DialogItem& editor) {
    if (column == 1) static_cast<DialogItemKeyCode&>(editor).code = code;
}

void ShortcutKeyDialog::ShortcutItem::storeEditor(int column, DialogItem& editor) {
    if (column != 1) return;
    // The code must be set before the callback runs, since the callback looks for other rows with
    // this row's new code.
    setCode(static_cast<DialogItemKeyCode&>(editor).code);
    if (keyEntered) keyEntered(*this);
}

void ShortcutKeyDialog::ShortcutItem::setCode(int newCode) {
    keyText = Window::Shortcut::getCodeName(newCode);
    // A key without a name is no key.
    code = keyText.empty() ? 0 : newCode;
}

std::vector<Row*> releaseKeyElsewhere(const std::vector<Row*>& rows, const Row& holder) {
    std::vector<Row*> released;
    // Rows without a key share the code 0; without this test they would match each other and be
    // reported as released.
    if (holder.code == 0) return released;
    for (Row* row : rows) {
        if (row == &holder || row->code != holder.code) continue;
        row->setCode(0);
        released.push_back(row);
    }
    return released;
}

void resetAllKeys(const std::vector<Row*>& rows) {
    // All defaults are set before any key is released. With defaults 5, 5, 7 the first row clears
    // the second, whose own turn then ends at once because its code is 0.
    for (Row* row : rows) row->setCode(row->shortcut.defaultCode);
    // Two defaults of one key: the earlier command keeps it, as a key press would find it.
    for (Row* row : rows) releaseKeyElsewhere(rows, *row);
}

bool ShortcutKeyDialog::show() { return show(Window::ShortcutTable::get()); }

bool ShortcutKeyDialog::show(Window::ShortcutTable& table) {
    auto* list = addItem(std::make_unique<ShortcutList>(600, false));
    list->checkBoxes = false;
    list->addColumn("操作", 400);
    list->addColumn("ショートカットキー", 200, std::make_unique<DialogItemKeyCode>("", 0));
    for (Window::Shortcut& shortcut : table.shortcuts()) {
        auto& row =
            static_cast<Row&>(list->addRow(std::make_unique<Row>(shortcut, shownName(shortcut), shortcut.code)));
        row.keyEntered = [list](Row& holder) {
            if (!releaseKeyElsewhere(list->getItemList(), holder).empty()) list->update();
        };
    }
    auto& menu = list->popupMenu();
    menu.insertItem("ショートカットキーを標準に戻す", [list] {
        // There may be no row under the menu; then nothing is reset.
        auto* row = static_cast<Row*>(list->menuRow);
        if (!row) return;
        row->setCode(row->shortcut.defaultCode);
        releaseKeyElsewhere(list->getItemList(), *row);
        list->update();
    });
    menu.insertSeparator();
    menu.insertItem("全てのショートカットキーを標準に戻す", [list] {
        resetAllKeys(list->getItemList());
        list->update();
    });
    if (!create(600)) return false;

    for (Row* row : list->getItemList()) {
        // Compared with the table's code, so a key changed and changed back is left alone.
        if (row->code == row->shortcut.code) continue;
        row->shortcut.code = row->code;
        if (row->shortcut.menu)
            Window::WindowMenu::setItemText(row->shortcut.menu, row->shortcut.menuItemId, row->keyText);
    }
    // Written also when nothing changed; a failure keeps the old file.
    if (!table.saveShortcutFile()) showError("ショートカットキーの設定ファイルの保存に失敗しました。");
    // True even when saving failed: the new codes are already in the table and the menus by then.
    return true;
}

} // namespace Dialog
