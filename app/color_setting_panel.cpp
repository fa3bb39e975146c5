#include "app/color_setting_panel.h"

#include "foundation/service.h"
#include "model/edit_service.h"
#include "ui/settings/effect_color_setting_component.h"
#include "ui/settings/effect_item_color_control.h"
#include "ui/window/window_service.h"

#include <memory>

namespace Window {
namespace {

std::unique_ptr<Component::EffectColorSettingComponent> colorPanel;

} // namespace

void buildColorSettingPanel() {
    if (!WindowService::exists() || !System::Service<Edit::EditService>::exists()) return;
    auto& edit = System::Service<Edit::EditService>::get();
    colorPanel = std::make_unique<Component::EffectColorSettingComponent>(edit);
    auto* panel = colorPanel.get();
    Component::EffectColorSettingComponent::setCurrent(panel);
    edit.hooks.updateColorWindow = [panel] { panel->updateFromItem(); };
    Component::installColorControlFactory();
}

void releaseColorSettingPanel() {
    if (!colorPanel) return;
    Component::removeColorControlFactory();
    if (System::Service<Edit::EditService>::exists())
        System::Service<Edit::EditService>::get().hooks.updateColorWindow = {};
    Component::EffectColorSettingComponent::setCurrent(nullptr);
    colorPanel.reset();
}

Component::EffectColorSettingComponent* colorSettingPanel() { return colorPanel.get(); }

} // namespace Window
