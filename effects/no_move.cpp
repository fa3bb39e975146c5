// The movements that only read point values: none, the play range and the instant move.
#include "effects/builtin_movements.h"

#include "effect/effect_context.h"
#include "effect/effect_item_number.h"

namespace Effect {

NoMove::NoMove() {
    name = "移動無し";
    pointCount = 1;
    ignoreMidpoints = 0;
}

double NoMove::getValue(const EffectItemNumber& item, const SectionPosition&, const EffectContextCommon&) const {
    return item.getPointValue(0);
}

MovieRange::MovieRange() {
    name = "再生範囲";
    pointCount = 2;
    listed = false; // offered only by the play position of media sources
}

TeleportationMove::TeleportationMove() {
    name = "瞬間移動";
    pointCount = -1;
}

double TeleportationMove::getValue(const EffectItemNumber& item, const SectionPosition& section,
                                   const EffectContextCommon&) const {
    return item.getPointValue(section.index);
}

bool TeleportationMove::isOwnPoint(const EffectItemNumber& item, int pointIndex) const {
    // The last value is never shown: the object ends before it would take over.
    return pointIndex < static_cast<int>(item.values.size()) - 1;
}

} // namespace Effect
