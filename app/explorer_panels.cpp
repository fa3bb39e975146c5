#include "app/explorer_panels.h"

#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "ui/dialogs/display_menu.h"
#include "ui/dialogs/explorer_component.h"
#include "ui/window/window_service.h"

#include <memory>
#include <vector>

namespace Window {
namespace {

// Owned here for the program's run, in index order.
std::vector<std::unique_ptr<Component::ExplorerComponent>> explorers;

} // namespace

int explorerPanelCount() {
    if (!System::Service<Setting::SettingService>::exists()) return 0;
    return Setting::SettingService::get().layout.getOrCreateValue("ExplorerWindowNum").toInt(1);
}

void buildExplorerPanels() {
    if (!WindowService::exists()) return;
    const int count = explorerPanelCount();
    for (int index = 0; index < count; ++index)
        explorers.push_back(std::make_unique<Component::ExplorerComponent>(index));
    Menu::DisplayMenu::explorerText() = Component::explorerItemText;
}

void releaseExplorerPanels() {
    Menu::DisplayMenu::explorerText() = {};
    // In list order: the first panel writes the bookmarks before the others go.
    for (auto& explorer : explorers) explorer.reset();
    explorers.clear();
}

} // namespace Window
