#pragma once
// The target layer of the camera control: a numeric item (the layer counted from 1, 0 for none)
// that owns three hidden, linked numeric items "X", "Y" and "Z", which receive the position of the
// object found on that layer at each point of the camera object.
#include "effect/effect_item_number.h"

namespace Effect {

class EffectItemLayerObject : public EffectItemNumber {
public:
    EffectItemLayerObject(ItemList* owner, std::string name, double defaultValue, double minimum, double maximum,
                          double step);
    ~EffectItemLayerObject() override;
    // The position items point into their own list; a clone is the numeric part alone.
    EffectItemLayerObject(const EffectItemLayerObject&) = delete;

    ItemList ownItems; // the three position items; never part of the effect's list
    EffectItemNumber x{&ownItems, "X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{&ownItems, "Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{&ownItems, "Z", 0, -100000, 100000, 0.01};
    LinkedItems positionItems;
};

} // namespace Effect
