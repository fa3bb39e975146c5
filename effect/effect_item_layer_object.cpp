/*
 * Hides the three position items, so that createControl() returns nothing for them, and links them
 * once all members exist, since links store distances to positionItems.
 */
#include "effect/effect_item_layer_object.h"

namespace Effect {

EffectItemLayerObject::EffectItemLayerObject(ItemList* owner, std::string name, double defaultValue, double minimum,
                                             double maximum, double step)
    : EffectItemNumber(owner, std::move(name), defaultValue, minimum, maximum, step) {
    for (auto* item : {&x, &y, &z}) item->visible = false;
    linkItems(positionItems, {&x, &y, &z});
}

EffectItemLayerObject::~EffectItemLayerObject() = default;

} // namespace Effect
