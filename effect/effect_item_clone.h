#pragma once
// Shared start of every item's clone: a freestanding item of the given class with the base part of
// the source (type code, name, notify flag).
#include "effect/effect_item.h"

#include <memory>

namespace Effect {

template <typename T>
std::unique_ptr<T> makeClone(const EffectItem& source) {
    auto clone = std::make_unique<T>(nullptr, source.typeCode, source.name);
    clone->notifyChange = source.notifyChange;
    return clone;
}

} // namespace Effect
