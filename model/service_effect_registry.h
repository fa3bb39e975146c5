#pragma once
// The object model's view of the effect framework's registry: definitions by name, the output
// behind a source, and the user's default settings.
#include "model/effect_registry.h"

namespace Effect {
class EffectService;
}

namespace Edit {

class ServiceEffectRegistry : public EffectRegistry {
public:
    // Answers from the service, which must outlive this object. Whoever builds it installs it as
    // the current registry (EffectRegistry::setCurrent) and removes it before it goes.
    explicit ServiceEffectRegistry(Effect::EffectService& service);
    ~ServiceEffectRegistry() override;
    ServiceEffectRegistry(const ServiceEffectRegistry&) = delete;
    ServiceEffectRegistry& operator=(const ServiceEffectRegistry&) = delete;

    std::shared_ptr<Effect::EffectBase> findEffect(const std::string& name) override;
    std::shared_ptr<Effect::EffectBase> findEffectByOldName(const std::string& name) override;
    std::shared_ptr<Effect::EffectBase> getOutputEffect(const Effect::EffectBase& source) override;
    std::shared_ptr<Effect::EffectBase> getPrototype(const Effect::EffectDefine& define) override;
    const Effect::EffectBase& loadDefaultSetting(const std::shared_ptr<Effect::EffectBase>& prototype) override;

private:
    Effect::EffectService& service_;
};

} // namespace Edit
