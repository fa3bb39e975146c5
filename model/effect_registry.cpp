#include "model/effect_registry.h"

#include <atomic>

namespace Edit {

namespace {
std::atomic<EffectRegistry*> currentRegistry{nullptr};
}

EffectRegistry* EffectRegistry::current() {
    return currentRegistry.load();
}

void EffectRegistry::setCurrent(EffectRegistry* registry) {
    currentRegistry.store(registry);
}

} // namespace Edit
