#pragma once
// The built-in effects the registry registers at start-up, in their fixed order: the order is the
// default menu order, and every registration number after it depends on it.
#include "effect/effect_service.h"

namespace Effect {

// The effects registered before the scripts, then those registered after them.
void registerFirstBuiltinEffects(EffectService& service);
void registerLastBuiltinEffects(EffectService& service);

// Fills the phases of the built-in movements and effects; scripts, aliases and presets are left
// to their owners.
void setBuiltinPhases(EffectService::Phases& phases);

} // namespace Effect
