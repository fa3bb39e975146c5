#include "effects/builtin_movements.h"

#include "effect/effect_service.h"

namespace Effect {

void registerBuiltinMovements(EffectService& service) {
    // The order is the default menu order and part of every registration number after it.
    service.registerMovement<NoMove>();
    service.registerMovement<MovieRange>();
    service.registerMovement<LinearMove>();
    service.registerMovement<LinearSpeed>();
    service.registerMovement<InterpolationMove>();
    service.registerMovement<InterpolationSpeed>();
    service.registerMovement<RandomMove>();
    service.registerMovement<TeleportationMove>();
}

} // namespace Effect
