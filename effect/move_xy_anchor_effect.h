#pragma once
// The anchor base of filters with one x/y point (partial filter, mask, gradation, displacement,
// ripple, diagonal and fan clipping).
#include "effect/anchor_effect_base.h"

namespace Effect {

class MoveXYAnchorEffect : public AnchorEffectBase {
protected:
    MoveXYAnchorEffect() = default;
};

} // namespace Effect
