#pragma once
// The frame rate of a scene as the effect framework reads it. The scene itself belongs to the
// project model, which installs the look-up at start-up; asking before that raises, since a guessed
// rate would put every fade in the wrong place.

namespace Edit {
class Scene;
}

namespace Effect {

struct SceneFacts {
    int rate = 30; // frames per second = rate / scale; both positive
    int scale = 1;
};

using SceneFactsLookup = SceneFacts (*)(const Edit::Scene& scene);
void setSceneFactsLookup(SceneFactsLookup lookup);
bool hasSceneFactsLookup();
SceneFacts getSceneFacts(const Edit::Scene& scene);

} // namespace Effect
