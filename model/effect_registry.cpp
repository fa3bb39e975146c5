#include "model/effect_registry.h"

#include "foundation/current.h"

namespace Edit {

namespace {
constinit System::Current<EffectRegistry*> currentRegistry;
}

EffectRegistry* EffectRegistry::current() { return currentRegistry.get(); }

void EffectRegistry::setCurrent(EffectRegistry* registry) { currentRegistry.set(registry); }

} // namespace Edit
