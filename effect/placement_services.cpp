/*
 * Combines an object's two placement matrices, world first and view-projection second, into its
 * screen transform.
 */
#include "effect/placement_services.h"

namespace Effect {

std::array<float, 16> ObjectTransformContext::transformToScreen(const PlacementServices& services) const {
    return multiply(services.getObjectWorldMatrix(*this), services.getViewProjectionMatrix(*this));
}

} // namespace Effect
