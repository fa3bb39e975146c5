#include "effect/anchor_effect_base.h"

namespace Effect {

void AnchorEffectBase::setPositionItems(EffectItemNumber::LinkedItems& list,
                                        std::initializer_list<EffectItemNumber*> members) {
    EffectItemNumber::linkItems(list, members);
    positionItems = &list;
}

} // namespace Effect
