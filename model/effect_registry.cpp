/*
 * Keeps the one process-wide registry pointer that object code asks for, held in a hook that
 * setCurrent fills.
 */
#include "model/effect_registry.h"

#include "foundation/hook.h"

namespace Edit {

namespace {
System::Hook<EffectRegistry*> currentRegistry{{"Edit::EffectRegistry::setCurrent", "effect registry", "raises"}};
}

EffectRegistry* EffectRegistry::current() { return currentRegistry.get(); }

void EffectRegistry::setCurrent(EffectRegistry* registry) { currentRegistry.set(registry); }

} // namespace Edit
