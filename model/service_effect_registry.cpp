/*
 * Answers the object model's effect queries by asking the effect service for a definition and
 * handing out that definition's shared prototype. Lookups that start from an effect go by its
 * name, not by the instance passed in.
 */
#include "model/service_effect_registry.h"

#include "effect/effect_base.h"
#include "effect/effect_service.h"

namespace Edit {

ServiceEffectRegistry::ServiceEffectRegistry(Effect::EffectService& service) : service_(service) {}

ServiceEffectRegistry::~ServiceEffectRegistry() = default;

std::shared_ptr<Effect::EffectBase> ServiceEffectRegistry::findEffect(const std::string& name) {
    return service_.findEffect(name).prototype;
}

std::shared_ptr<Effect::EffectBase> ServiceEffectRegistry::findEffectByOldName(const std::string& name) {
    return service_.findEffectByOldName(name).prototype;
}

std::shared_ptr<Effect::EffectBase> ServiceEffectRegistry::getOutputEffect(const Effect::EffectBase& source) {
    // The path runs from the source's name to its definition, then to the output's definition and
    // its prototype. A null name is looked up as an empty one, since a std::string must not be
    // built from a null pointer.
    return service_.getOutputEffect(service_.findEffect(source.name ? source.name : "")).prototype;
}

std::shared_ptr<Effect::EffectBase> ServiceEffectRegistry::getPrototype(const Effect::EffectDefine& define) {
    return define.prototype;
}

const Effect::EffectBase&
ServiceEffectRegistry::loadDefaultSetting(const std::shared_ptr<Effect::EffectBase>& prototype) {
    return *service_.findEffect(prototype->name ? prototype->name : "").loadDefaultSetting();
}

} // namespace Edit
