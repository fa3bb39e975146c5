#include "app/list_panels.h"

#include "foundation/service.h"
#include "model/edit_service.h"
#include "ui/timeline/object_list_component.h"
#include "ui/timeline/scene_list_component.h"
#include "ui/window/window_service.h"

#include <memory>

namespace Window {
namespace {

// Owned here for the program's run; the object list after the scene list, as the window orders them.
std::unique_ptr<Component::SceneListComponent> sceneList;
std::unique_ptr<Component::ObjectListComponent> objectList;

} // namespace

void buildListPanels() {
    if (!WindowService::exists() || !System::Service<Edit::EditService>::exists()) return;
    auto& edit = System::Service<Edit::EditService>::get();
    sceneList = std::make_unique<Component::SceneListComponent>(edit);
    objectList = std::make_unique<Component::ObjectListComponent>(edit);
}

void releaseListPanels() {
    objectList.reset();
    sceneList.reset();
}

} // namespace Window
