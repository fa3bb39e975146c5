#include "app/status_panel.h"

#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "model/edit_service.h"
#include "ui/dialogs/status_component.h"
#include "ui/window/window_service.h"

#include <memory>

namespace Window {
namespace {

// Owned here for the program's run.
std::unique_ptr<Component::StatusComponent> status;

} // namespace

void buildStatusTexts() {
    if (!WindowService::exists() || !System::Service<Edit::EditService>::exists()) return;
    status = std::make_unique<Component::StatusComponent>(
        System::Service<Edit::EditService>::get(), Component::StatusComponent::windowShell(),
        Component::StatusComponent::readTemplates(Setting::SettingService::get().style));
}

void releaseStatusTexts() { status.reset(); }

} // namespace Window
