#include "app/menu_parts.h"

#include "foundation/service.h"
#include "foundation/translate_service.h"
#include "io/output_plugin.h"
#include "io/output_service.h"
#include "model/edit_service.h"
#include "model/project.h"
#include "model/undo_service.h"
#include "ui/dialogs/file_dialog.h"
#include "ui/dialogs/setting_menu.h"
#include "ui/window/shortcut_table.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_service.h"

#include <glib.h>

#include <string>

namespace Menu {

namespace {

using EditInstance = System::Service<Edit::EditService>;
using PartsInstance = System::Service<MenuParts>;

// The close request goes through the main loop, after the menu's handler returned, as a close
// from the title bar would (its discard question included).
void postClose() {
    g_idle_add(
        +[](gpointer) -> gboolean {
            if (Window::WindowService::exists()) Window::WindowService::get().requestClose();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

std::vector<std::string> historyNames(const Edit::FileHistory& history) {
    std::vector<std::string> names;
    for (const std::string* name : history.getFileList()) names.push_back(*name);
    return names;
}

void openProject() {
    auto& edit = EditInstance::get();
    if (!edit.confirmDiscardProject()) return;
    std::string path = edit.project.path;
    if (!Dialog::showOpenFileDialog(path, Edit::EditService::projectFileFilter())) return;
    edit.loadProject(path, false, true);
}

} // namespace

void FileMenu::createMenu() {
    auto& bar = bar_;
    const auto command = [&bar](const char* text, int key, Window::MenuHandler handler) {
        const Window::MenuItemRef item = bar.insertItem(text, std::move(handler));
        bar.registerShortcut(item, key);
    };
    auto& manager = Window::WindowMenuManager::get();
    command("プロジェクトを新規作成", 0x404E, [] { EditInstance::get().createProject(); });
    command("プロジェクトを開く", 0x404F, openProject);
    const Window::BaseMenu recent(bar, "最近使ったプロジェクト");
    manager.addItemList(std::make_unique<Window::WindowMenu::ItemList>(
        recent, 50,
        [](int index) {
            auto& edit = EditInstance::get();
            edit.loadProject(edit.projectHistory.getFile(index), true, true);
        },
        [] { return historyNames(EditInstance::get().projectHistory); }));
    const Window::BaseMenu backups(bar, "バックアップしたプロジェクト");
    manager.addItemList(std::make_unique<Window::WindowMenu::ItemList>(
        backups, 50,
        [](int index) {
            auto& edit = EditInstance::get();
            edit.loadProject(edit.backupHistory.getFile(index), true, true);
        },
        [] { return historyNames(EditInstance::get().backupHistory); }));
    bar.insertSeparator();
    command("プロジェクトを保存", 0x4053, [] { EditInstance::get().saveCurrentProject(); });
    command("プロジェクトを別名で保存", 0x6053, [] { EditInstance::get().saveProjectAs(); });
    bar.insertSeparator();
    // The savers as they are now: the list keeps its size and names for good.
    const Window::BaseMenu output(bar, "ファイル出力");
    std::vector<std::string> savers;
    if (Plugin::OutputService::exists()) {
        for (const auto& plugin : Plugin::OutputService::get().plugins())
            savers.push_back(Translate::translate(Translate::Table::Name, plugin->name));
    }
    auto& outputs = manager.addItemList(std::make_unique<Window::WindowMenu::ItemList>(
        output, static_cast<int>(savers.size()),
        [](int index) {
            if (Plugin::OutputService::exists()) Plugin::OutputService::get().outputFile(index);
        },
        [savers] { return savers; }));
    outputs.registerShortcuts(bar);
    bar.insertSeparator();
    command("プロジェクトを保存して終了", 0, [] {
        EditInstance::get().saveCurrentProject();
        postClose();
    });
    command("終了", 0, postClose);
}

void EditMenu::createMenu() {
    auto& manager = Window::WindowMenuManager::get();
    const Window::MenuItemRef undo = bar_.insertItem("元に戻す", [] { Undo::UndoService::get().undo(); });
    bar_.registerShortcut(undo, 0x405A);
    manager.registerEnableState(undo, [] { return Undo::UndoService::get().canUndo(); });
    const Window::MenuItemRef redo = bar_.insertItem("やり直す", [] { Undo::UndoService::get().redo(); });
    bar_.registerShortcut(redo, 0x605A);
    manager.registerEnableState(redo, [] { return Undo::UndoService::get().canRedo(); });
}

void MenuParts::createMenus() {
    for (auto& part : parts) part->createMenu();
}

void MenuParts::rebuild() {
    auto& manager = Window::WindowMenuManager::get();
    manager.clearMenus();
    if (Window::ShortcutTable::exists()) {
        Window::ShortcutTable::get().removeShortcutIf(
            [](const Window::Shortcut& shortcut) { return shortcut.menu != nullptr; });
    }
    for (int index = 0; index < 5; ++index) manager.topMenu(index).updateItemText();
    createMenus();
}

void buildMenuParts() {
    if (!Window::WindowMenuManager::exists()) return;
    auto& manager = Window::WindowMenuManager::get();
    auto& holder = PartsInstance::acquire();
    holder.parts.push_back(std::make_unique<FileMenu>(manager.topMenu(0)));
    holder.parts.push_back(std::make_unique<EditMenu>(manager.topMenu(1)));
    holder.parts.push_back(std::make_unique<SettingMenu>(manager.topMenu(3)));
    holder.createMenus();
    // The listener stays with the translation service: it checks that the parts are still there.
    Translate::TranslateService::get().addLanguageListener([] {
        if (PartsInstance::exists() && Window::WindowMenuManager::exists()) PartsInstance::get().rebuild();
    });
}

void releaseMenuParts() {
    if (PartsInstance::exists()) PartsInstance::release();
}

} // namespace Menu
