#pragma once
// The menu bar's parts (file, edit, view, settings, other) built into the five top menus after the
// panels, and built again after a language change. Main thread only.
#include "ui/window/menu_base.h"

#include <memory>
#include <vector>

namespace Window {
class WindowMenu;
}

namespace App {

struct Panels;

// "ファイル": project commands, the recent and backup lists, file output and exit.
class FileMenu : public Menu::MenuBase {
public:
    explicit FileMenu(Window::WindowMenu& bar) : bar_(bar) {}
    void createMenu() override;

private:
    Window::WindowMenu& bar_;
};

// The parts in bar order.
class MenuParts {
public:
    std::vector<std::unique_ptr<Menu::MenuBase>> parts;
    void createMenus();
    // After a language change: the bar emptied, its shortcut commands dropped, the captions
    // translated anew, then every part again.
    void rebuild();
};

// The start-up step: the parts into the program's panels and the bar (nothing without a window),
// and the language listener. The edit and view menus reach the timeline and the preview through
// `panels`, which outlives them.
void buildMenuParts(Panels& panels);
void releaseMenuParts(Panels& panels);

} // namespace App
