/*
 * Creates the text window and lets the edit service refresh it through a hook that holds a raw
 * pointer, which release empties before destroying the window.
 */
#include "app/text_setting_panel.h"

#include "app/panels.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "render/placement.h"
#include "ui/settings/effect_text_setting_component.h"
#include "ui/window/window_service.h"

#include <memory>

namespace App {

void buildTextSettingPanel(Panels& panels) {
    if (!Window::WindowService::exists() || !System::Service<Edit::EditService>::exists()) return;
    auto& edit = System::Service<Edit::EditService>::get();
    panels.text = std::make_unique<Component::EffectTextSettingComponent>(edit, Render::effectFacts());
    auto* panel = panels.text.get();
    edit.sectionSeams.updateTextWindow = [panel] { panel->refreshTarget(); };
}

void releaseTextSettingPanel(Panels& panels) {
    if (!panels.text) return;
    // Without the edit service the hook is gone too, and only the window is left to destroy.
    if (System::Service<Edit::EditService>::exists())
        System::Service<Edit::EditService>::get().sectionSeams.updateTextWindow = {};
    panels.text.reset();
}

} // namespace App
