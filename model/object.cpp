#include "model/object.h"

#include "model/effect_registry.h"
#include "model/group.h"

namespace Edit {

Object::Object() : Object(EffectRegistry::current()) {}

Object::Object(EffectRegistry* registry) : EffectManager(registry) {}

// The group refers to its members without owning them, so a member leaving for good must be
// taken out of the set, or the group would keep a dangling pointer.
Object::~Object() { removeObjectFromGroup(*this); }

} // namespace Edit
