#pragma once
// The one registry of what an object's effect chain can be made of: effect and movement
// definitions by name, each holding one prototype. It fills itself in a fixed order when it is
// built; the phases that belong to other subsystems (the built-in classes, scripts, aliases,
// presets) are handed to it by the program entry, so the framework does not depend on them.
// Built and changed on the main thread only; render threads reach it only through prototypes.
#include "effect/effect_define.h"
#include "effect/movement_base.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace Effect {

class EffectService;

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
        std::function<void(EffectService&)> presets;
    };

    // The process-wide registry: created by the first acquire, destroyed by the release that
    // matches the last one.
    static EffectService& acquire(const Phases& phases);
    static void release();
    // The registry; throws when there is none.
    static EffectService& get();
    static EffectService* find();

    explicit EffectService(const Phases& phases);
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

    // The listed movements, changed by the callback when given, sorted by "order".
    std::vector<MovementDefine*> getMovementList(const std::function<void(std::vector<MovementDefine*>&)>& filter = {});

    // The output effect that belongs behind a source effect.
    EffectDefine& getOutputEffect(EffectDefine& source);

    bool initialized = false;
    int registrationCount = 0; // the next registration number; effects, movements and aliases share it
    std::unordered_map<std::string, MovementDefine> movementMap;
    std::unordered_map<std::string, EffectDefine> effectMap;

private:
    using MovementFactory = std::function<std::shared_ptr<MovementBase>()>;
    using EffectFactory = std::function<std::shared_ptr<EffectBase>()>;
    std::shared_ptr<MovementBase> addMovement(const MovementFactory& make, const std::type_info& type);
    std::shared_ptr<EffectBase> addEffect(const EffectFactory& make, const std::type_info& type);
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

} // namespace Effect
