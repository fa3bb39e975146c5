#include "app/setting_panel.h"

#include "effect/anchor_effect_base.h"
#include "effect/effect_base.h"
#include "effect/effect_service.h"
#include "foundation/service.h"
#include "io/input_service.h"
#include "media/direct2d_service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "render/placement.h"
#include "ui/dialogs/pick_menus.h"
#include "ui/settings/effect_item_base_control.h"
#include "ui/settings/effect_item_list_control.h"
#include "ui/settings/effect_item_number_control.h"
#include "ui/settings/effect_item_value_controls.h"
#include "ui/settings/effect_setting.h"
#include "ui/settings/effect_time_setting.h"
#include "ui/settings/setting_component.h"
#include "ui/window/slider_input_control.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_service.h"

#include <memory>

namespace Window {
namespace {

std::unique_ptr<Component::SettingComponent> settingPanel;
std::unique_ptr<Component::EffectTimeSettingComponent> timeWindow;

} // namespace

void buildSettingPanel() {
    if (!WindowService::exists() || !System::Service<Edit::EditService>::exists()) return;
    auto& edit = System::Service<Edit::EditService>::get();
    // The rows' edits tell the effects with the facts the render engine draws them with.
    settingPanel = std::make_unique<Component::SettingComponent>(edit, Render::effectFacts());
    auto* panel = settingPanel.get();
    Component::SettingComponent::setCurrent(panel);
    edit.hooks.resetSettingSections = [panel] { panel->resetSections(); };
    edit.hooks.rebuildSetting = [panel] { panel->dropBlocks(); };
    edit.hooks.refreshSettingValues = [panel] { panel->refreshInPlace(); };
    Effect::setSettingPanelAccess({[panel](int frame) { panel->selectSectionAtFrame(frame); },
                                   [panel](const Edit::Object& object) -> std::optional<int> {
                                       if (panel->object.get() != &object) return std::nullopt;
                                       return panel->pointIndex;
                                   },
                                   {}});
    Effect::setSettingPressHandler(Component::installPressEvent);
    Component::installValueControlFactories();
    // The font row's menu lists the registered fonts; the mask row's file choice offers images.
    Component::listControlHooks().fontMenu = [](Window::BaseMenu& menu, const std::string& current,
                                                const std::function<void(const std::string&)>& take) {
        if (!Media::Direct2DService::exists()) return;
        Menu::buildFontMenu(
            menu, Media::Direct2DService::get(), [take](const Media::FontDefine& font) { take(font.name); }, current);
    };
    Component::listControlHooks().imageFilter = []() -> System::FileFilter {
        return Plugin::InputService::exists() ? Plugin::InputService::get().imageFilter() : System::FileFilter{};
    };
    // The add-filter button and the block menu list the registry's effects through the menu parts.
    Component::settingMenuBuilders().effectAdd = [](Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object,
                                                    int menuKind, Effect::EffectMedia media,
                                                    Effect::EffectBase* position) {
        if (!Effect::EffectService::exists() || !System::Service<Edit::EditService>::exists()) return;
        Menu::buildEffectAddMenu(menu, Effect::EffectService::get(), System::Service<Edit::EditService>::get(), object,
                                 static_cast<Effect::EffectRole>(menuKind), media, position);
    };
    Component::settingMenuBuilders().effectSwitch =
        [](Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object, Effect::EffectBase& effect, int role) {
            if (!Effect::EffectService::exists() || !System::Service<Edit::EditService>::exists()) return;
            Menu::buildEffectSwitchMenu(menu, Effect::EffectService::get(), System::Service<Edit::EditService>::get(),
                                        object, effect, static_cast<Effect::EffectRole>(role));
        };
    // Every numeric, integer and layer-range item gets its slider row.
    Component::installNumberControlFactories();
    // The time-curve icon asks the time-control window, whoever fills the shell's opener.
    Component::numberControlHooks().showTimeControl = [&edit](const std::shared_ptr<Edit::Object>& object,
                                                              Effect::EffectItemNumber& item) {
        if (edit.shell.showTimeControl) edit.shell.showTimeControl(object, item);
    };
    // The movement menu lists the registry's movements through the menu parts.
    Component::numberControlHooks().movementKinds =
        [&edit](Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object, Effect::EffectItemNumber& item) {
            if (Effect::EffectService::exists())
                Menu::buildMovementMenu(menu, Effect::EffectService::get(), edit, object, item);
        };
    Control::setSliderMoveSettingsProvider([panel] {
        return Control::SliderMoveSettings{panel->options.sliderMoveMode, panel->options.sliderMoveRatio};
    });
}

void releaseSettingPanel() {
    if (!settingPanel) return;
    Component::settingMenuBuilders().effectAdd = {};
    Component::settingMenuBuilders().effectSwitch = {};
    Component::numberControlHooks() = {};
    Component::installNumberControlFactories(false);
    Control::setSliderMoveSettingsProvider({});
    Component::removeValueControlFactories();
    Component::listControlHooks() = {};
    Effect::setSettingPressHandler({});
    Effect::setSettingPanelAccess({});
    if (System::Service<Edit::EditService>::exists()) {
        auto& hooks = System::Service<Edit::EditService>::get().hooks;
        hooks.resetSettingSections = {};
        hooks.rebuildSetting = {};
        hooks.refreshSettingValues = {};
    }
    Component::SettingComponent::setCurrent(nullptr);
    settingPanel.reset();
}

void buildTimeSettingWindow() {
    if (!WindowService::exists() || !System::Service<Edit::EditService>::exists()) return;
    auto& edit = System::Service<Edit::EditService>::get();
    timeWindow = std::make_unique<Component::EffectTimeSettingComponent>(edit);
    auto* window = timeWindow.get();
    edit.hooks.updateTimeWindow = [window] { window->refreshTarget(); };
    // A switch to a time-curve movement binds the window only while its option says so; the
    // number row's curve icon always does.
    edit.shell.showTimeControl = [window](const std::shared_ptr<Edit::Object>& object, Effect::EffectItemNumber& item) {
        window->showForMovement(object, item);
    };
    Component::numberControlHooks().showTimeControl = [window](const std::shared_ptr<Edit::Object>& object,
                                                               Effect::EffectItemNumber& item) {
        window->setTarget(object, item);
    };
}

void releaseTimeSettingWindow() {
    if (!timeWindow) return;
    Component::numberControlHooks().showTimeControl = {};
    if (System::Service<Edit::EditService>::exists()) {
        auto& edit = System::Service<Edit::EditService>::get();
        edit.hooks.updateTimeWindow = {};
        edit.shell.showTimeControl = {};
    }
    timeWindow.reset();
}

} // namespace Window
