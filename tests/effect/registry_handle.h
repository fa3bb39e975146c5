#pragma once
// The process-wide registry held by a test, acquired through the service as the program acquires
// it, so that items built or read during the test find their movements by name.
#include "effect/effect_service.h"

#include <memory>
#include <stdexcept>

namespace RegistryTest {

struct ReleaseRegistry {
    void operator()(Effect::EffectService*) const { Effect::EffectService::release(); }
};

// Gives its reference back when reset or destroyed.
using RegistryHandle = std::unique_ptr<Effect::EffectService, ReleaseRegistry>;

// Builds the registry from the phases. A registry that is still held would be handed back unchanged,
// so that is refused: reset the old handle first.
inline RegistryHandle acquireRegistry(const Effect::EffectService::Phases& phases) {
    if (Effect::EffectService::exists()) throw std::logic_error("a registry is still held");
    return RegistryHandle(&Effect::EffectService::acquire(phases));
}

} // namespace RegistryTest
