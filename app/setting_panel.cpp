/*
 * Builds and tears down two windows held in Panels, the setting panel and the time window, and
 * wires them to the rest of the program through callbacks. Requests leave the setting panel
 * through the seams given to its constructor; they reach it through the edit service's section
 * seams and the setters of Effect and Control. The inward hooks hold raw pointers to the windows,
 * so each release function empties them before it destroys the window. Both build functions do
 * nothing unless the window and edit services exist.
 */
#include "app/setting_panel.h"

#include "app/panels.h"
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
#include "ui/settings/effect_color_setting_component.h"
#include "ui/settings/effect_item_value_controls.h"
#include "ui/settings/effect_setting.h"
#include "ui/settings/effect_time_setting.h"
#include "ui/settings/setting_component.h"
#include "ui/window/slider_input_control.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_service.h"

#include <memory>

namespace App {
namespace {

// What the panel's header, blocks and rows reach beyond the panel: the menu parts' effect and
// movement menus, the registered fonts, the input plug-ins' image filter, and the time and colour
// windows built after it (asked for when a row's icon is clicked, so a window not built is no one).
Component::SettingPanelSeams settingPanelSeams(Edit::EditService& edit, Panels& panels) {
    Component::SettingPanelSeams seams;
    seams.effectAdd = [](Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object, int menuKind,
                         Effect::EffectMedia media, Effect::EffectBase* position) {
        // Both services are looked up at each call and not captured, so the hook adds nothing
        // while either is absent and holds no reference that could outlive them.
        if (!Effect::EffectService::exists() || !System::Service<Edit::EditService>::exists()) return;
        // The panel passes the role as a plain int and the cast is unchecked, so menuKind must be
        // a value of EffectRole.
        Menu::buildEffectAddMenu(menu, Effect::EffectService::get(), System::Service<Edit::EditService>::get(), object,
                                 static_cast<Effect::EffectRole>(menuKind), media, position);
    };
    seams.effectSwitch = [](Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object,
                            Effect::EffectBase& effect, int role) {
        if (!Effect::EffectService::exists() || !System::Service<Edit::EditService>::exists()) return;
        Menu::buildEffectSwitchMenu(menu, Effect::EffectService::get(), System::Service<Edit::EditService>::get(),
                                    object, effect, static_cast<Effect::EffectRole>(role));
    };
    seams.fontMenu = [](Window::BaseMenu& menu, const std::string& current,
                        const std::function<void(const std::string&)>& take) {
        if (!Media::Direct2DService::exists()) return;
        // The row wants only the font's name. The callback keeps its own copy of take, so it still
        // works if the menu calls it after this function has returned.
        Menu::buildFontMenu(
            menu, Media::Direct2DService::get(), [take](const Media::FontDefine& font) { take(font.name); }, current);
    };
    seams.imageFilter = []() -> System::FileFilter {
        return Plugin::InputService::exists() ? Plugin::InputService::get().imageFilter() : System::FileFilter{};
    };
    // The curve icon binds the time-control window to the item whatever its option says.
    seams.showTimeControl = [&panels](const std::shared_ptr<Edit::Object>& object, Effect::EffectItemNumber& item) {
        // Panels is held by reference and must outlive the setting panel. The pointer is read at
        // each call, so a window built later is found and a released one, reset to null, is
        // skipped.
        if (panels.time) panels.time->setTarget(object, item);
    };
    seams.movementKinds = [&edit](Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object,
                                  Effect::EffectItemNumber& item) {
        // Only the effect service is tested here: edit is captured by reference, so the edit
        // service must outlive the panel.
        if (Effect::EffectService::exists())
            Menu::buildMovementMenu(menu, Effect::EffectService::get(), edit, object, item);
    };
    seams.showColorWindow = [&panels](const std::shared_ptr<Edit::Object>& object, const Effect::EffectItem* item) {
        if (panels.color) panels.color->setTarget(object, item);
    };
    seams.refreshColorWindow = [&panels] {
        if (panels.color) panels.color->updateFromItem();
    };
    return seams;
}

} // namespace

void buildSettingPanel(Panels& panels) {
    if (!Window::WindowService::exists() || !System::Service<Edit::EditService>::exists()) return;
    auto& edit = System::Service<Edit::EditService>::get();
    // The rows' edits tell the effects with the facts the render engine draws them with.
    panels.setting =
        std::make_unique<Component::SettingComponent>(edit, Render::effectFacts(), settingPanelSeams(edit, panels));
    // Taken once the panel is fully constructed, so no hook below can run on a half-built one. It
    // stays valid until releaseSettingPanel resets panels.setting.
    auto* panel = panels.setting.get();
    edit.sectionSeams.resetSettingSections = [panel] { panel->resetSections(); };
    edit.sectionSeams.rebuildSetting = [panel] { panel->dropBlocks(); };
    edit.sectionSeams.refreshSettingValues = [panel] { panel->refreshInPlace(); };
    Effect::setSettingPanelAccess({[panel](int frame) { panel->selectSectionAtFrame(frame); },
                                   [panel](const Edit::Object& object) -> std::optional<int> {
                                       // Compared by address: only the very object the panel shows
                                       // yields its point index. Any other gives nullopt, which a
                                       // caller can tell apart from index 0.
                                       if (panel->object.get() != &object) return std::nullopt;
                                       return panel->pointIndex;
                                   },
                                   {}});
    Effect::setSettingPressHandler(Component::installPressEvent);
    Component::installRowMenus();
    // The options are read at each query, so a changed mode or ratio takes effect without
    // registering the provider again.
    Control::setSliderMoveSettingsProvider([panel] {
        return Control::SliderMoveSettings{panel->options.sliderMoveMode, panel->options.sliderMoveRatio};
    });
}

void releaseSettingPanel(Panels& panels) {
    // Nothing was hooked up if the panel was not built, and a second release also ends here.
    if (!panels.setting) return;
    Control::setSliderMoveSettingsProvider({});
    Component::removeRowMenus();
    Effect::setSettingPressHandler({});
    Effect::setSettingPanelAccess({});
    // The hooks above are cleared in any case, but these live inside the edit service and can be
    // reached only while it exists.
    if (System::Service<Edit::EditService>::exists()) {
        auto& sectionSeams = System::Service<Edit::EditService>::get().sectionSeams;
        sectionSeams.resetSettingSections = {};
        sectionSeams.rebuildSetting = {};
        sectionSeams.refreshSettingValues = {};
    }
    panels.setting.reset();
}

Component::SettingOptions settingPanelOptions(const Panels& panels) {
    // Returned by value, so the caller's copy stays usable after the panel is released.
    return panels.setting ? panels.setting->options : Component::SettingOptions{};
}

void buildTimeSettingWindow(Panels& panels) {
    if (!Window::WindowService::exists() || !System::Service<Edit::EditService>::exists()) return;
    auto& edit = System::Service<Edit::EditService>::get();
    panels.time = std::make_unique<Component::EffectTimeSettingComponent>(edit);
    auto* window = panels.time.get();
    edit.sectionSeams.updateTimeWindow = [window] { window->refreshTarget(); };
    // A switch to a time-curve movement binds the window only while its option says so; the
    // number row's curve icon always does.
    edit.seams.showTimeControl = [window](const std::shared_ptr<Edit::Object>& object, Effect::EffectItemNumber& item) {
        window->showForMovement(object, item);
    };
}

void releaseTimeSettingWindow(Panels& panels) {
    if (!panels.time) return;
    // The setting panel's own showTimeControl seam needs no clearing, because it tests panels.time
    // and finds null after the reset below.
    if (System::Service<Edit::EditService>::exists()) {
        auto& edit = System::Service<Edit::EditService>::get();
        edit.sectionSeams.updateTimeWindow = {};
        edit.seams.showTimeControl = {};
    }
    panels.time.reset();
}

} // namespace App
