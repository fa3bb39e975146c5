#pragma once
// "その他": the plug-in and script information lists, the program's data folders opened in the
// desktop's file manager, and the version box. Filled at start-up and after every language
// change. Main thread only.
#include "ui/window/menu_base.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Window {
class WindowMenu;
}

namespace Plugin {
class InputPlugin;
class OutputPlugin;
} // namespace Plugin

namespace Dialog {
class ListViewDialog;
}

namespace Menu {

class EtcMenu : public MenuBase {
public:
    // Opens a file URI with the desktop's default handler; false with the reason on a failure.
    using UriLauncher = std::function<bool(const std::string& uri, std::string& error)>;

    struct Seams {
        // The script list's rows, {information text or name, kind}, group by group.
        std::function<std::vector<std::array<std::string, 2>>()> scriptRows;
        // Empty: GIO's default handler for the URI.
        UriLauncher launch;
    };

    EtcMenu(Window::WindowMenu& bar, Seams seams);
    void createMenu() override;

    // The folder items: {item text, path variable}, in menu order.
    static const std::vector<std::array<const char*, 2>>& folderItems();

    // The plug-in list: the input plug-ins, then the output plug-ins, each in its service's order,
    // those with an information text only.
    static void fillPluginList(Dialog::ListViewDialog& dialog,
                               const std::vector<std::shared_ptr<Plugin::InputPlugin>>& inputs,
                               const std::vector<std::shared_ptr<Plugin::OutputPlugin>>& outputs);
    static void fillScriptList(Dialog::ListViewDialog& dialog, const std::vector<std::array<std::string, 2>>& rows);

    // Expands the variable's folder and hands its file URI to the launcher; a refusal is only
    // logged. The URI is built from the path, never run through a shell, so a folder named with
    // blanks, ";" or quotes opens that folder and nothing else. True when the launcher took it.
    static bool openFolder(const std::string& variable, const UriLauncher& launch);
    // GIO's default handler for the URI (the file manager for a folder).
    static bool launchDefault(const std::string& uri, std::string& error);

    // The version box's text: the program, its version and its author on one line.
    static std::string versionText();
    static void showVersion();

    // The lists of what is loaded now, built anew each time.
    static void showPluginList();
    static void showScriptList(const std::vector<std::array<std::string, 2>>& rows);

private:
    Window::WindowMenu& bar_;
    Seams seams_;
};

} // namespace Menu
