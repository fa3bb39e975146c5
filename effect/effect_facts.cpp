/*
 * Turns the possibly null pointers that a call carries into references, or throws an exception
 * naming the asking place when one of them is null.
 */
#include "effect/effect_facts.h"

#include "foundation/exception.h"

namespace Effect {

const ModelFacts& EffectFacts::modelFacts(const char* place) const {
    if (!model) throw System::buildMessageException(place, "the call carries no model facts.");
    return *model;
}

const PlacementServices& EffectFacts::placements(const char* place) const {
    if (!placement) throw System::buildMessageException(place, "the call carries no placement services.");
    return *placement;
}

} // namespace Effect
