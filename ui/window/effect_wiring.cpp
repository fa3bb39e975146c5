/*
 * Hands the effect and menu code the services it reads through installed pointers and callbacks,
 * then builds the effect registry from the built-in phases. Building installs all of them before
 * the registry is acquired; releasing lets the registry go first and takes the pointers away
 * afterwards. The ini adapter is held in a file-wide pointer, so that it stays alive between the
 * two calls.
 */
#include "ui/window/effect_wiring.h"

#include "effect/effect_config.h"
#include "effect/effect_item_select.h"
#include "effect/effect_service.h"
#include "effect/menu_define_base.h"
#include "effect/object_frames.h"
#include "effects/builtin_effects.h"
#include "foundation/setting_service.h"
#include "media/direct2d_service.h"
#include "model/object.h"

namespace Window {
namespace {

// Menu definitions keep their label, order and hide in the main ini.
class MainIniMenuStore : public Menu::MenuSettingStore {
public:
    explicit MainIniMenuStore(System::IniFile& ini) : ini(ini) {}
    bool hasSection(std::string_view section) const override { return ini.hasSection(section); }
    // A missing key answers nullopt, which keeps it apart from a key that is present with an empty
    // text.
    std::optional<std::string> getValue(std::string_view section, std::string_view key) const override {
        auto found = ini.getSection(section);
        if (!found.hasKey(key)) return std::nullopt;
        return found.findValue(key).text;
    }
    void setValue(std::string_view section, std::string_view key, std::string_view value) override {
        ini.getOrCreateValue(section, key).text = std::string(value);
    }

private:
    System::IniFile& ini;
};

std::unique_ptr<MainIniMenuStore> menuStore;

// The span only views the object's midpoints, so the result must not be kept beyond the object or
// a change to them.
Effect::ObjectFrames objectFrames(const Edit::Object& object) {
    return {object.start, object.end, std::span<const int>(object.midpoints)};
}

} // namespace

void buildEffectRegistry() {
    auto& settings = Setting::SettingService::get();
    menuStore = std::make_unique<MainIniMenuStore>(settings.system.mainIni);
    Menu::setMenuSettingStore(menuStore.get());
    Effect::setEffectConfig(&settings.effect);
    Effect::setObjectFramesLookup(objectFrames);
    Effect::setFontListSource({
        [] {
            std::vector<std::string> names;
            for (const auto* font : Media::Direct2DService::Get().getFontListByName()) names.push_back(font->name);
            return names;
        },
        [] { return Media::Direct2DService::Get().defaultFamily; },
    });
    Effect::EffectService::Phases phases;
    Effect::setBuiltinPhases(phases);
    Effect::EffectService::acquire(phases);
}

void releaseEffectRegistry() {
    // Menu definitions write their values back into the main ini as they go.
    Effect::EffectService::release();
    Effect::setFontListSource({});
    Effect::setEffectConfig(nullptr);
    Menu::setMenuSettingStore(nullptr);
    // Destroyed only after the menu code has lost its pointer to it.
    menuStore.reset();
}

} // namespace Window
