/*
 * Fills the bar's last group of information items: plug-in and script lists, data folders and a
 * version box. The lists are gathered when an item is chosen and shown in a dialog that lives for
 * that call. A folder item passes its path variable to openFolder, which expands it, turns it into
 * a file URI and gives that to the launcher, by default GIO's. The show functions are static, so
 * the items do not need the menu object once they are inserted.
 */
#include "ui/dialogs/etc_menu.h"

#include "foundation/error_dialog.h"
#include "foundation/file_name.h"
#include "foundation/log.h"
#include "foundation/message_box.h"
#include "foundation/translate_service.h"
#include "io/input_plugin.h"
#include "io/input_service.h"
#include "io/output_plugin.h"
#include "io/output_service.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/window/window_menu.h"

#include <gio/gio.h>

#include <utility>

namespace Menu {
namespace {

constexpr const char* openFolderPlace = "Menu::EtcMenu::openFolder";

std::string dialogText(const char* text) { return Translate::translate(Translate::Table::Dialog, text); }

// Shared by both lists. The columns stand in the order of a row's two texts, so a row must be
// {text, kind}; call it once for a dialog, before it is shown.
void prepareList(Dialog::ListViewDialog& dialog, const char* title, const char* firstColumn) {
    dialog.title = title;
    dialog.addColumn(firstColumn, 550);
    dialog.addColumn("種別", 150);
}

} // namespace

// An empty launcher is replaced here, before createMenu copies it into the folder items, so
// openFolder can call it without a test.
EtcMenu::EtcMenu(Window::WindowMenu& bar, Seams seams) : bar_(bar), seams_(std::move(seams)) {
    if (!seams_.launch) seams_.launch = &EtcMenu::launchDefault;
}

// Built on the first call and kept for the program's run, so the returned reference stays valid.
// The variables carry no trailing slash because openFolder adds it.
const std::vector<std::array<const char*, 2>>& EtcMenu::folderItems() {
    static const std::vector<std::array<const char*, 2>> items = {
        {"アプリケーションデータフォルダ", "%AppData%"},
        {"スクリプトフォルダ", "%Script%"},
        {"プラグインフォルダ", "%Plugin%"},
        {"図形ファイルフォルダ", "%Figure%"},
        {"遷移画像ファイルフォルダ", "%Transition%"},
        {"エイリアスファイルフォルダ", "%Alias%"},
        {"初期値・プリセットフォルダ", "%Default%"},
        {"バックアップファイルフォルダ", "%Backup%"},
        {"ログファイルフォルダ", "%Log%"},
        {"言語ファイルフォルダ", "%Language%"},
    };
    return items;
}

// Appends to whatever rows the dialog has. A plug-in with an empty information text gets no row;
// the pointers themselves are not tested and must be set.
void EtcMenu::fillPluginList(Dialog::ListViewDialog& dialog,
                             const std::vector<std::shared_ptr<Plugin::InputPlugin>>& inputs,
                             const std::vector<std::shared_ptr<Plugin::OutputPlugin>>& outputs) {
    prepareList(dialog, "プラグイン情報", "プラグイン");
    for (const auto& plugin : inputs)
        if (!plugin->information.empty()) dialog.rows.push_back({plugin->information, dialogText("入力プラグイン")});
    for (const auto& plugin : outputs)
        if (!plugin->information.empty()) dialog.rows.push_back({plugin->information, dialogText("出力プラグイン")});
}

void EtcMenu::fillScriptList(Dialog::ListViewDialog& dialog, const std::vector<std::array<std::string, 2>>& rows) {
    prepareList(dialog, "スクリプト情報", "スクリプト情報");
    for (const auto& [text, kind] : rows) dialog.rows.push_back({text, kind});
}

// `launch` must be callable, since an empty std::function throws when it is called. Both ways to
// fail end in one warning and false.
bool EtcMenu::openFolder(const std::string& variable, const UriLauncher& launch) {
    const std::string folder = System::FileName::expandPath(variable + "/");
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
    if (!uri) {
        System::Log::warn(openFolderPlace, "%s %s", error ? error->message : "", folder);
        if (error) g_error_free(error);
        return false;
    }
    const std::string text = uri;
    // The string belongs to the caller; it is copied first so that the later returns have nothing
    // to free.
    g_free(uri);
    std::string reason;
    if (launch(text, reason)) return true;
    System::Log::warn(openFolderPlace, "failed to open folder. %s %s", text, reason);
    return false;
}

// `error` is written only on a failure. GLib's error object is owned here, so its message is
// copied out before it is freed.
bool EtcMenu::launchDefault(const std::string& uri, std::string& error) {
    GError* failure = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &failure)) return true;
    error = failure ? failure->message : "";
    if (failure) g_error_free(failure);
    return false;
}

std::string EtcMenu::versionText() {
    return std::string(System::programTitle) + " version " + std::string(System::programVersion) + "  (c) the " +
           std::string(System::programTitle) + " developers";
}

void EtcMenu::showVersion() {
    System::MessageBox::Request request;
    request.text = versionText();
    request.caption = std::string(System::programTitle);
    request.icon = System::MessageBox::Icon::Information;
    System::MessageBox::current().show(request);
}

// A service that does not exist leaves its list empty, so the dialog still opens with the rows of
// the other one, or with the headings alone.
void EtcMenu::showPluginList() {
    std::vector<std::shared_ptr<Plugin::InputPlugin>> inputs;
    std::vector<std::shared_ptr<Plugin::OutputPlugin>> outputs;
    if (Plugin::InputService::exists()) inputs = Plugin::InputService::get().plugins();
    if (Plugin::OutputService::exists()) outputs = Plugin::OutputService::get().plugins();
    Dialog::ListViewDialog dialog;
    fillPluginList(dialog, inputs, outputs);
    dialog.show();
}

void EtcMenu::showScriptList(const std::vector<std::array<std::string, 2>>& rows) {
    Dialog::ListViewDialog dialog;
    fillScriptList(dialog, rows);
    dialog.show();
}

void EtcMenu::createMenu() {
    // The handlers hold copies of what they need, not the part: the bar's items may outlive it.
    bar_.insertItem("プラグイン情報", &EtcMenu::showPluginList);
    // The row source is asked at the click, so the list shows what is loaded then. An empty seam
    // gives an empty list.
    bar_.insertItem("スクリプト情報", [rows = seams_.scriptRows] {
        showScriptList(rows ? rows() : std::vector<std::array<std::string, 2>>{});
    });
    bar_.insertSeparator();
    Window::BaseMenu folders(bar_, "アプリケーションデータ");
    // The variable is copied into a std::string owned by the handler, along with the launcher.
    for (const auto& [text, variable] : folderItems())
        folders.insertItem(
            text, [launch = seams_.launch, variable = std::string(variable)] { openFolder(variable, launch); });
    bar_.insertSeparator();
    bar_.insertItem("バージョン情報", &EtcMenu::showVersion);
}

} // namespace Menu
