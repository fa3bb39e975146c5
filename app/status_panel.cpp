/*
 * Creates the status component from the edit service, its window seams and the templates read from
 * the style settings, and destroys it on release.
 */
#include "app/status_panel.h"

#include "app/panels.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "model/edit_service.h"
#include "ui/dialogs/status_component.h"
#include "ui/window/window_service.h"

#include <memory>

namespace App {

void buildStatusTexts(Panels& panels) {
    if (!Window::WindowService::exists() || !System::Service<Edit::EditService>::exists()) return;
    panels.status = std::make_unique<Component::StatusComponent>(
        System::Service<Edit::EditService>::get(), Component::StatusComponent::windowSeams(),
        Component::StatusComponent::readTemplates(Setting::SettingService::get().style));
}

// Resetting an empty pointer does nothing, so this is harmless without a build.
void releaseStatusTexts(Panels& panels) { panels.status.reset(); }

} // namespace App
