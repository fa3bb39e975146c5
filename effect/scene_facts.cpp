#include "effect/scene_facts.h"

#include "foundation/exception.h"

namespace Effect {
namespace {

// Installed at start-up before any render thread runs; read-only afterwards.
SceneFactsLookup sceneFactsLookup = nullptr;

} // namespace

void setSceneFactsLookup(SceneFactsLookup lookup) { sceneFactsLookup = lookup; }

bool hasSceneFactsLookup() { return sceneFactsLookup != nullptr; }

SceneFacts getSceneFacts(const Edit::Scene& scene) {
    if (!sceneFactsLookup)
        throw System::buildMessageException("Effect::getSceneFacts", "scene facts lookup is not installed.");
    return sceneFactsLookup(scene);
}

} // namespace Effect
