/*
 * Drives the settings menu from one table that pairs each item's text with a function opening its
 * dialog. The menu items, the list of texts and the lookup by text all read this table, so a new
 * dialog needs just one new row.
 */
#include "ui/dialogs/setting_menu.h"

#include "ui/dialogs/backup_dialog.h"
#include "ui/dialogs/cache_size_dialog.h"
#include "ui/dialogs/display_color_setting_dialog.h"
#include "ui/dialogs/general_setting_dialog.h"
#include "ui/dialogs/input_plugin_dialog.h"
#include "ui/dialogs/language_dialog.h"
#include "ui/dialogs/log_setting_dialog.h"
#include "ui/dialogs/menu_define_dialog.h"
#include "ui/dialogs/shortcut_key_dialog.h"
#include "ui/window/window_menu.h"

#include <functional>
#include <utility>

namespace Menu {
namespace {

// The dialog lives only while its item's handler runs.
template <typename Dialog>
void runDialog(const std::string& title) {
    // Instantiated per dialog class, which needs a default constructor, a title and show(). The
    // title is set before show, which is the last step before the dialog is destroyed.
    Dialog dialog;
    dialog.title = title;
    dialog.show();
}

const std::vector<std::pair<std::string, void (*)(const std::string&)>>& settingItems() {
    // Built on the first call and kept for the rest of the run. The row order is the menu order,
    // and the texts must differ, because openDialog stops at the first match.
    static const std::vector<std::pair<std::string, void (*)(const std::string&)>> items = {
        {"ショートカットキーの設定", &runDialog<Dialog::ShortcutKeyDialog>},
        {"オブジェクト追加メニューの設定", &runDialog<Dialog::EffectMenuDialog>},
        {"トラックバー移動メニューの設定", &runDialog<Dialog::MovementMenuDialog>},
        {"時間制御メニューの設定", &runDialog<Dialog::MovementParamsMenuDialog>},
        {"プリセット色メニューの設定", &runDialog<Dialog::PresetColorMenuDialog>},
        {"フォントメニューの設定", &runDialog<Dialog::FontMenuDialog>},
        {"入力プラグインの設定", &runDialog<Dialog::InputPluginDialog>},
        {"バックアップ履歴の設定", &runDialog<Dialog::BackupDialog>},
        {"キャッシュサイズの設定", &runDialog<Dialog::CacheSizeDialog>},
        {"共通操作の設定", &runDialog<Dialog::GeneralSettingDialog>},
        {"画面・色の設定", &runDialog<Dialog::DislpayColorSettingDialog>},
        {"ログの設定", &runDialog<Dialog::LogSettingDialog>},
        {"言語の設定", &runDialog<Dialog::LanguageDialog>},
    };
    return items;
}

} // namespace

const std::vector<std::string>& SettingMenu::itemTexts() {
    // Copied from the table once, so the returned reference stays valid between calls.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> list;
        for (const auto& item : settingItems()) list.push_back(item.first);
        return list;
    }();
    return texts;
}

bool SettingMenu::openDialog(const std::string& text) {
    for (const auto& [itemText, open] : settingItems()) {
        // The comparison is exact and uses the text as written in the table, not a translation.
        if (itemText != text) continue;
        open(itemText);
        return true;
    }
    return false;
}

void SettingMenu::createMenu() {
    for (const auto& [text, open] : settingItems()) {
        // The function pointer and the text are copied into the handler under new names, so it
        // does not depend on the loop's bindings.
        const Window::MenuItemRef item = bar_.insertItem(text, [open = open, title = text] { open(title); });
        bar_.registerShortcut(item, 0);
    }
}

} // namespace Menu
