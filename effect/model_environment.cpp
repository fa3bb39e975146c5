#include "effect/model_environment.h"

#include "foundation/exception.h"

namespace Effect {
namespace {

// Installed on the main thread at start-up before any render thread runs; read-only afterwards.
ModelEnvironment* installedEnvironment = nullptr;

} // namespace

void setModelEnvironment(ModelEnvironment* environment) { installedEnvironment = environment; }

bool hasModelEnvironment() { return installedEnvironment != nullptr; }

ModelEnvironment& modelEnvironment(const char* place) {
    if (!installedEnvironment) throw System::buildMessageException(place, "model environment is not installed.");
    return *installedEnvironment;
}

} // namespace Effect
