/*
 * Changes a record's object and recomputes its section, which an empty object leaves unchanged.
 */
#include "effect/effect_context.h"

namespace Effect {

void EffectContextCommon::setObject(const std::shared_ptr<Edit::Object>& newObject) {
    if (object == newObject) return;
    object = newObject;
    if (object) facts.sectionAt(section, *object, frame, time);
}

} // namespace Effect
