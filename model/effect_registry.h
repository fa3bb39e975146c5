#pragma once
// What the object model asks of the effect registry. The registry of the effect framework
// implements this interface; the program's wiring installs it with setCurrent (a hook).
//
// An effect definition is handed to the chain operations as its prototype: role, media kind and
// menu kind are the prototype's bytes, "is an instance of" compares name pointers, and a new
// effect is the prototype's createInstance followed by shareResource.
#include <memory>
#include <string>

namespace Effect {
class EffectBase;
class EffectDefine;
} // namespace Effect

namespace Edit {

class EffectRegistry {
public:
    virtual ~EffectRegistry() = default;

    // The prototype registered under the name; throws "not found effect." when there is none.
    virtual std::shared_ptr<Effect::EffectBase> findEffect(const std::string& name) = 0;
    // The same, also accepting the older names that effect.conf maps to current ones.
    virtual std::shared_ptr<Effect::EffectBase> findEffectByOldName(const std::string& name) {
        return findEffect(name);
    }
    // The prototype of the output effect that belongs behind a source prototype.
    virtual std::shared_ptr<Effect::EffectBase> getOutputEffect(const Effect::EffectBase& source) = 0;
    // The prototype of a definition (as an output's getDefaultInputEffect answers one).
    virtual std::shared_ptr<Effect::EffectBase> getPrototype(const Effect::EffectDefine& define) = 0;
    // The prototype with the user's default setting read into it; new effects copy its values.
    virtual const Effect::EffectBase& loadDefaultSetting(const std::shared_ptr<Effect::EffectBase>& prototype) = 0;

    // The registry that new objects use; none until one is installed.
    static EffectRegistry* current();
    static void setCurrent(EffectRegistry* registry);
};

} // namespace Edit
