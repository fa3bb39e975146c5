/*
 * Creates the explorer components in a loop over the configured count and later destroys them
 * front to back.
 */
#include "app/explorer_panels.h"

#include "app/panels.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "ui/dialogs/explorer_component.h"
#include "ui/window/window_service.h"

#include <memory>
#include <vector>

namespace App {

int explorerPanelCount() {
    if (!System::Service<Setting::SettingService>::exists()) return 0;
    return Setting::SettingService::get().layout.getOrCreateValue("ExplorerWindowNum").toInt(1);
}

void buildExplorerPanels(Panels& panels) {
    if (!Window::WindowService::exists()) return;
    const int count = explorerPanelCount();
    // The index given to a component is also its position in the vector, provided the vector was
    // empty before.
    for (int index = 0; index < count; ++index)
        panels.explorers.push_back(std::make_unique<Component::ExplorerComponent>(index));
}

void releaseExplorerPanels(Panels& panels) {
    // In list order: the first panel writes the bookmarks before the others go.
    for (auto& explorer : panels.explorers) explorer.reset();
    // Until this call the vector keeps its size and holds null entries for the panels already
    // destroyed.
    panels.explorers.clear();
}

} // namespace App
