#pragma once
// The base of effects with a position that the preview shows as anchors and lets the user drag.
// This part holds the position items; the anchor operations come with the preview.
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"

namespace Effect {

class AnchorEffectBase : public EffectBase {
public:
    // "X", "Y" and, where present, "Z", in this order; owned by the concrete effect.
    const EffectItemNumber::LinkedItems* positionItems = nullptr;

protected:
    AnchorEffectBase() = default;
    // Links the position items to each other (their movements measure paths together) and makes
    // them the anchor items.
    void setPositionItems(EffectItemNumber::LinkedItems& list, std::initializer_list<EffectItemNumber*> members);
};

} // namespace Effect
