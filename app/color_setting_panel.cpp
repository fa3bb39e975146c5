/*
 * Creates the effect colour component over the edit service and lets that service refresh it
 * through the updateColorWindow seam from build until release.
 */
#include "app/color_setting_panel.h"

#include "app/panels.h"
#include "app/setting_panel.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "ui/settings/effect_color_setting_component.h"
#include "ui/settings/setting_panel_seams.h"
#include "ui/window/window_service.h"

#include <memory>
#include <utility>

namespace App {

void buildColorSettingPanel(Panels& panels) {
    if (!Window::WindowService::exists() || !System::Service<Edit::EditService>::exists()) return;
    auto& edit = System::Service<Edit::EditService>::get();
    // Its sliders look like the setting panel's, whose options may change while it runs.
    Component::EffectColorSettingComponent::Seams seams;
    // This keeps a reference to panels, which therefore has to outlive the component.
    seams.sliderOptions = [&panels] { return settingPanelOptions(panels); };
    panels.color = std::make_unique<Component::EffectColorSettingComponent>(edit, std::move(seams));
    auto* panel = panels.color.get();
    // The seam stores a plain pointer and owns nothing.
    edit.sectionSeams.updateColorWindow = [panel] { panel->updateFromItem(); };
}

void releaseColorSettingPanel(Panels& panels) {
    if (!panels.color) return;
    // The seam is emptied while the panel still lives, or its pointer would dangle; a service
    // already gone needs no unhooking.
    if (System::Service<Edit::EditService>::exists())
        System::Service<Edit::EditService>::get().sectionSeams.updateColorWindow = {};
    panels.color.reset();
}

} // namespace App
