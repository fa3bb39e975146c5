#pragma once
// The anchor base of the coordinate filter: one x/y/z point.
#include "effect/anchor_effect_base.h"

namespace Effect {

class MoveXYZAnchorEffect : public AnchorEffectBase {
protected:
    MoveXYZAnchorEffect() = default;
};

} // namespace Effect
