#pragma once
// The one registry of what an object's effect chain can be made of: effect and movement
// definitions by name, each holding one prototype. It fills itself in a fixed order when it is
// built; the phases that belong to other subsystems (the built-in classes, scripts, aliases) are
// handed to it by the program entry, so the framework does not depend on them. It also owns the
// movement presets and the palettes, which the program entry has it load as the last phase.
// Built and changed on the main thread only; render threads reach it only through prototypes.
#include "effect/effect_define.h"
#include "effect/effect_menu_define.h"
#include "effect/movement_base.h"
#include "effect/movement_params_manager.h"
#include "effect/palette_manager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace System {
template <typename T, typename Tag>
class Service;
}

namespace Effect {

class EffectService;

// The registry key of a built-in class whose prototype other effects borrow; specialised next to
// the classes (effects/default_effects.h).
template <typename T>
inline constexpr const char* defaultEffectKey = nullptr;

// The prototypes of "移動無し", "直線移動(時間制御)" and "再生範囲"; set right after the built-in
// movements are registered and valid while the registry lives. New numeric items start with the
// first one, and an item counts as not animated exactly when its movement is that prototype.
extern const MovementBase* noMoveMovement;
extern const MovementBase* linearSpeedMovement;
extern const MovementBase* movieRangeMovement;

class EffectService {
public:
    // The registration phases in their order; an empty phase registers nothing.
    struct Phases {
        std::function<void(EffectService&)> builtinMovements;
        std::function<void(EffectService&)> firstEffects;
        std::function<void(EffectService&)> scripts;
        std::function<void(EffectService&)> lastEffects;
        std::function<void(EffectService&)> aliases;
        std::function<void(EffectService&)> presets; // the program passes loadPresets
    };

    // The last phase of the program's registry: the movement presets, then the palettes. Registries
    // built by tests leave it out, so that they neither read nor write the default-setting folder.
    static void loadPresets(EffectService& service);

    // The process-wide registry, a System::Service: created by the first acquire, destroyed by the
    // release that matches the last one. It can be found from the start of its own construction,
    // since prototypes built during registration already look movements up by name.
    static EffectService& acquire(const Phases& phases);
    static void release();
    // The registry; throws when there is none.
    static EffectService& get();
    static bool exists();

    ~EffectService();
    EffectService(const EffectService&) = delete;
    EffectService& operator=(const EffectService&) = delete;

    // Builds the prototype of T, registers it under its name and answers it; an empty handle when
    // the name is taken or the class failed (both reported to the user).
    template <typename T, typename... Args>
    std::shared_ptr<T> registerMovement(Args&&... args);
    template <typename T, typename... Args>
    std::shared_ptr<T> registerEffect(Args&&... args);

    // Throw "not found movement." / "not found effect." for names that are not registered.
    MovementDefine& findMovement(std::string_view name);
    EffectDefine& findEffect(std::string_view name);
    // The registered effect of that kind (the first by name when several share it); raises when none.
    EffectDefine& findEffectOfKind(EffectKind kind);

    // A new effect of the name sharing its prototype's resources; empty for an unknown name.
    std::shared_ptr<EffectBase> createEffect(std::string_view name);
    // Also accepts the older effect names that effect.conf's "OldScript" section maps to current ones.
    EffectDefine& findEffectByOldName(std::string_view name);
    // The current name of an older one, or the name itself.
    std::string convertOldEffectName(std::string_view name);
    // The registered prototype of the built-in class T; throws "default effect not found" when it
    // is missing or of another class. Called from render threads: reads the map only.
    template <typename T>
    std::shared_ptr<T> getDefaultEffect();

    // The effect and alias definitions that pass the role, media and menu-kind filters (Any: no
    // filter; also the role filters ObjectMenu and FilterMenu), sorted by "order".
    std::vector<EffectMenuDefine*> getEffectList(EffectRole role, EffectMedia media, EffectMedia menuKind);
    // The same list for a menu that outlives a reload of the aliases: each alias stays alive while
    // the menu holds it (its settings written back at the reload); effects live with the registry.
    std::vector<std::shared_ptr<EffectMenuDefine>> getEffectEntries(EffectRole role, EffectMedia media,
                                                                    EffectMedia menuKind);
    // The distinct non-empty menu folders of every effect and alias, in menu order.
    std::vector<std::string> getAliasList();

    // Appends a definition of the kind for every "%Alias%/*.<extension>" file, in name order, each
    // with its own registration number. The files are not opened.
    void registerAlias(const std::string& extension, EffectRole kind);
    // The first alias of that exact name gets the menu folder; an unknown name changes nothing.
    void setAliasLabel(const std::string& name, const std::string& label);
    // Drops every alias definition and registers the object aliases, then the effect aliases. A
    // dropped definition that a menu still holds stays valid until the menu lets it go.
    void reloadAliases();

    // Whether an object can be made from a dropped file (nothing is opened).
    bool isTextFile(std::string_view path);
    // The source effect for a dropped file, or none.
    std::optional<std::string> getEffectNameForFile(std::string_view path);

    // The listed movements, changed by the callback when given, sorted by "order".
    std::vector<MovementDefine*> getMovementList(const std::function<void(std::vector<MovementDefine*>&)>& filter = {});

    // The output effect that belongs behind a source effect.
    EffectDefine& getOutputEffect(EffectDefine& source);

    // Destroyed after the maps below (members go in reverse order): the alias list, the movements,
    // the effects, then the preset colours, the palettes and the presets.
    MovementParamsManager movementParamsManager;
    PaletteManager paletteManager;
    bool initialized = false;
    int registrationCount = 0; // the next registration number; effects, movements and aliases share it
    std::unordered_map<std::string, MovementDefine> movementMap;
    std::unordered_map<std::string, EffectDefine> effectMap;
    // Shared with the menus built from getEffectEntries.
    std::vector<std::shared_ptr<AliasDefine>> aliasList;

private:
    friend class System::Service<EffectService, EffectService>;
    explicit EffectService(const Phases& phases);

    using MovementFactory = std::function<std::shared_ptr<MovementBase>()>;
    using EffectFactory = std::function<std::shared_ptr<EffectBase>()>;
    std::shared_ptr<MovementBase> addMovement(const MovementFactory& make, const std::type_info& type);
    std::shared_ptr<EffectBase> addEffect(const EffectFactory& make, const std::type_info& type);
    [[noreturn]] static void throwDefaultEffectNotFound(const std::type_info& type);
};

template <typename T, typename... Args>
std::shared_ptr<T> EffectService::registerMovement(Args&&... args) {
    auto prototype = addMovement([&] { return std::make_shared<T>(std::forward<Args>(args)...); }, typeid(T));
    return std::static_pointer_cast<T>(prototype);
}

template <typename T, typename... Args>
std::shared_ptr<T> EffectService::registerEffect(Args&&... args) {
    auto prototype = addEffect([&] { return std::make_shared<T>(std::forward<Args>(args)...); }, typeid(T));
    return std::static_pointer_cast<T>(prototype);
}

template <typename T>
std::shared_ptr<T> EffectService::getDefaultEffect() {
    static_assert(defaultEffectKey<T> != nullptr, "the class has no registry key");
    auto found = effectMap.find(defaultEffectKey<T>);
    if (found != effectMap.end())
        if (auto prototype = std::dynamic_pointer_cast<T>(found->second.prototype)) return prototype;
    throwDefaultEffectNotFound(typeid(T));
}

} // namespace Effect
