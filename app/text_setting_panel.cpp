#include "app/text_setting_panel.h"

#include "foundation/service.h"
#include "model/edit_service.h"
#include "render/placement.h"
#include "ui/settings/effect_text_setting_component.h"
#include "ui/window/window_service.h"

#include <memory>

namespace Window {
namespace {

std::unique_ptr<Component::EffectTextSettingComponent> textPanel;

} // namespace

void buildTextSettingPanel() {
    if (!WindowService::exists() || !System::Service<Edit::EditService>::exists()) return;
    auto& edit = System::Service<Edit::EditService>::get();
    textPanel = std::make_unique<Component::EffectTextSettingComponent>(edit, Render::effectFacts());
    auto* panel = textPanel.get();
    edit.hooks.updateTextWindow = [panel] { panel->refreshTarget(); };
}

void releaseTextSettingPanel() {
    if (!textPanel) return;
    if (System::Service<Edit::EditService>::exists())
        System::Service<Edit::EditService>::get().hooks.updateTextWindow = {};
    textPanel.reset();
}

Component::EffectTextSettingComponent* textSettingPanel() { return textPanel.get(); }

} // namespace Window
