#include "effect/input_movie_effect.h"

#include "effect/effect_service.h"

#include <algorithm>

namespace Effect {

void InputMovieEffect::setupPlayPositionItem() {
    playPosition->setMovement(movieRangeMovement);
    playPosition->movementProvider = [](std::vector<MovementDefine*>& list) {
        auto* registry = EffectService::find();
        if (!registry) return;
        auto* range = &registry->findMovement("再生範囲");
        if (std::find(list.begin(), list.end(), range) == list.end()) list.push_back(range);
    };
}

} // namespace Effect
