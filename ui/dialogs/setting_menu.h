#pragma once
// "設定": the thirteen items that open the settings dialogs, each a shortcut command without a
// default key, each dialog titled with its item's text. Filled at start-up and after every
// language change. Main thread only.
#include "ui/window/menu_base.h"

#include <string>
#include <vector>

namespace Window {
class WindowMenu;
}

namespace Menu {

class SettingMenu : public MenuBase {
public:
    explicit SettingMenu(Window::WindowMenu& bar) : bar_(bar) {}
    void createMenu() override;

    // The item texts in menu order.
    static const std::vector<std::string>& itemTexts();
    // Opens the dialog of the item with that text (its title); false for an unknown text.
    static bool openDialog(const std::string& text);

private:
    Window::WindowMenu& bar_;
};

} // namespace Menu
