#pragma once
// The anchor base of the coordinate filter: one x/y/z point; a drag moves its "X", "Y" and "Z".
#include "effect/anchor_effect_base.h"

namespace Effect {

class MoveXYZAnchorEffect : public PointAnchorEffect {
protected:
    MoveXYZAnchorEffect() = default;
};

} // namespace Effect
