/*
 * Creates the two list components on the shared edit service, or neither of them when the window
 * or that service is absent.
 */
#include "app/list_panels.h"

#include "app/panels.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "ui/timeline/object_list_component.h"
#include "ui/timeline/scene_list_component.h"
#include "ui/window/window_service.h"

#include <memory>

namespace App {

void buildListPanels(Panels& panels) {
    if (!Window::WindowService::exists() || !System::Service<Edit::EditService>::exists()) return;
    auto& edit = System::Service<Edit::EditService>::get();
    panels.sceneList = std::make_unique<Component::SceneListComponent>(edit);
    panels.objectList = std::make_unique<Component::ObjectListComponent>(edit);
}

void releaseListPanels(Panels& panels) {
    // Released in the reverse of the build order; resetting a panel that was never built does
    // nothing.
    panels.objectList.reset();
    panels.sceneList.reset();
}

} // namespace App
