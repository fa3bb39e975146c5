#pragma once
// The anchor base of the effects that place a whole object: the standard outputs, the particle
// output and the group and camera controls.
#include "effect/anchor_effect_base.h"

namespace Effect {

class MoveEffect : public AnchorEffectBase {
public:
    bool centerAnchor = false; // set while anchors are built: anchors at the object's centre
    EffectItemNumber* zoomItem = nullptr; // "拡大率", or none

protected:
    MoveEffect() = default;
};

} // namespace Effect
