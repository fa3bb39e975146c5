#pragma once
// The anchor base of filters with one x/y point (partial filter, mask, gradation, displacement,
// ripple, diagonal and fan clipping): a drag moves the point's "X" and "Y".
#include "effect/anchor_effect_base.h"

namespace Effect {

class MoveXYAnchorEffect : public PointAnchorEffect {
protected:
    MoveXYAnchorEffect() = default;
};

} // namespace Effect
