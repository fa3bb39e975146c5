#include "effect/placement_services.h"

#include "foundation/exception.h"

namespace Effect {
namespace {

// Installed on the main thread at start-up before any render thread runs; read-only afterwards.
const PlacementServices* installedServices = nullptr;

} // namespace

void setPlacementServices(const PlacementServices* services) { installedServices = services; }

bool hasPlacementServices() { return installedServices != nullptr; }

const PlacementServices& placementServices(const char* place) {
    if (!installedServices) throw System::buildMessageException(place, "placement services are not installed.");
    return *installedServices;
}

std::array<float, 16> ObjectTransformContext::transformToScreen() const {
    const auto& services = placementServices("Effect::ObjectTransformContext::transformToScreen");
    return multiply(services.getObjectWorldMatrix(*this), services.getViewProjectionMatrix(*this));
}

} // namespace Effect
