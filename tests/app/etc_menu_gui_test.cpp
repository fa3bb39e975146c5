// The other menu in the real start-up: its items, the plug-in and script lists with what is loaded,
// the folder items with the current data folders, and the version box opened from outside with
// the keyboard as a user would.
#include "app/menu_parts.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/io/test_plugins.h"
#include "tests/test_support.h"
#include "tests/ui/dialogs/dialog_watch.h"
#include "ui/dialogs/etc_menu.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/window/window_menu.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Named: the unity batches of the tests share one translation unit.
namespace etc_menu_program {

namespace X = TestSupport::X;
namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

std::string labelOf(GtkWidget* item) {
    GtkWidget* label = Window::menuItemTextLabel(item);
    return label ? gtk_label_get_label(GTK_LABEL(label)) : "";
}

// The menu's items: "-" for a separator, "[name: n]" for a submenu of n items.
std::string outline(GtkWidget* menu) {
    std::string out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* child = children; child; child = child->next) {
        auto* item = GTK_WIDGET(child->data);
        if (!out.empty()) out += " ";
        if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
            out += "-";
        } else if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
            GList* entries = gtk_container_get_children(GTK_CONTAINER(sub));
            out += "[" + std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(item))) + ": " +
                   std::to_string(g_list_length(entries)) + "]";
            g_list_free(entries);
        } else {
            out += labelOf(item);
        }
    }
    g_list_free(children);
    return out;
}

// The menu's items that are not separators, in order (a submenu's item by its caption).
std::vector<GtkWidget*> items(GtkWidget* menu) {
    std::vector<GtkWidget*> found;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* child = children; child; child = child->next)
        if (!GTK_IS_SEPARATOR_MENU_ITEM(child->data)) found.push_back(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

// Chooses the item and reads the list dialog it opens: "title|column:width|column:width", then
// "text/kind" per row.
Rows readListDialog(GtkWidget* item) {
    Rows seen;
    TestSupport::watchDialog([&](Dialog::DialogTemplate& running) {
        auto& dialog = dynamic_cast<Dialog::ListViewDialog&>(running);
        std::string head = dialog.title;
        for (const auto& [title, width] : dialog.columns) head += "|" + title + ":" + std::to_string(width);
        seen.push_back(head);
        for (auto* row : dialog.list->getItemList()) seen.push_back(row->getText(0) + "/" + row->getText(1));
        TestSupport::confirmDialog(running);
        return false;
    });
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    Dialog::DialogTemplate::onShown = {};
    return seen;
}

class EtcMenuProgram : public X::DisplayTest {};

TEST_F(EtcMenuProgram, TheListsShowTheLoadedPluginsWithInformationAndOnlyTheScriptFoldersScripts) {
    TestSupport::InProcessProgram program([](const TestSupport::DataFolder& data) {
        TestSupport::installTestPlugin(data.path() / "Plugin", "picture_tone", "tone.lmi2");
        TestSupport::installTestPlugin(data.path() / "Plugin", "plan_writer", "plan.lmo2", ".lmo2");
        data.write("Script/plain.anm2", "");
        data.write("Script/more/told.obj2", "--information:Told object 2.0\n");
    });
    GtkWidget* menu = Window::WindowMenuManager::get().topMenu(4).menu();
    EXPECT_EQ(outline(menu), "プラグイン情報 スクリプト情報 - [アプリケーションデータ: 10] - バージョン情報");
    const auto top = items(menu);
    ASSERT_EQ(top.size(), 4u);

    // The built-in readers and savers have no information text.
    EXPECT_EQ(readListDialog(top[0]),
              (Rows{"プラグイン情報|プラグイン:550|種別:150", "test input plugin 1.0/入力プラグイン",
                    "test output plugin 1.0/出力プラグイン"}));

    EXPECT_EQ(readListDialog(top[1]), (Rows{"スクリプト情報|スクリプト情報:550|種別:150", "plain/フィルタ効果",
                                            "Told object 2.0/オブジェクト"}));
}

TEST_F(EtcMenuProgram, TheFolderItemsOpenTheCurrentDataFoldersThroughTheLauncher) {
    TestSupport::InProcessProgram program;
    std::vector<std::string> opened;
    // The part again with a launcher that records, as the program's part with GIO's.
    ASSERT_TRUE(program.panels().menus);
    auto& parts = *program.panels().menus;
    ASSERT_EQ(parts.parts.size(), 5u);
    Menu::EtcMenu::Seams seams;
    seams.launch = [&opened](const std::string& uri, std::string&) {
        gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        opened.push_back(path ? path : "not a file URI: " + uri);
        g_free(path);
        return true;
    };
    parts.parts[4] = std::make_unique<Menu::EtcMenu>(Window::WindowMenuManager::get().topMenu(4), seams);
    parts.rebuild();

    const auto top = items(Window::WindowMenuManager::get().topMenu(4).menu());
    ASSERT_EQ(top.size(), 4u);
    for (GtkWidget* item : items(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top[2]))))
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
    // %AppData% is the test's own data folder, redirected by the environment.
    const std::string data = program.data().path().string();
    EXPECT_EQ(opened,
              (Rows{data + "/", data + "/Script/", data + "/Plugin/", data + "/Figure/", data + "/Transition/",
                    data + "/Alias/", data + "/Default/", data + "/Backup/", data + "/Log/", data + "/Language/"}));
}

TEST_F(EtcMenuProgram, TheVersionItemChosenWithTheKeyboardShowsTheVersionBox) {
    TestSupport::TempDir temp;
    const fs::path data = temp.path() / "data";
    fs::create_directories(data);
    TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\n");
    TestSupport::ProgramProcess editor(data, true);
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();

    ASSERT_EQ(X::findBoxBeside(editor.pid(), window, 500), 0u) << "no box before the menu";
    // The bar's first menu, over to the last one, up to its last item.
    unsigned long box = 0;
    for (int attempt = 0; attempt < 3 && box == 0; ++attempt) {
        X::run("xdotool windowfocus --sync " + std::to_string(window) +
               " sleep 0.5 key F10 sleep 0.5 key Left sleep 0.5 key Up sleep 0.3 key Return");
        box = X::findBoxBeside(editor.pid(), window, 8000);
        if (box == 0) X::run("xdotool key Escape Escape");
    }
    ASSERT_NE(box, 0u) << editor.errorOutput();
    // An information box: no error was logged (an error box logs its text first).
    EXPECT_EQ(editor.errorOutput().find("[ERROR]"), std::string::npos) << editor.errorOutput();
    const auto shot = X::screenshot(box);
    ASSERT_TRUE(shot);
    X::run("xdotool windowfocus --sync " + std::to_string(box) + " sleep 0.3 key Return");
    for (int wait = 0; wait < 50 && X::findBoxBeside(editor.pid(), window, 100) != 0; ++wait) {}
    EXPECT_EQ(X::findBoxBeside(editor.pid(), window, 500), 0u) << "closed";

    editor.signal(SIGTERM);
    EXPECT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

} // namespace etc_menu_program
