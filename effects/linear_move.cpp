// Straight movements: per section, and at constant speed over the whole object.
#include "effects/builtin_movements.h"

#include "effect/effect_context.h"
#include "effect/effect_item_number.h"
#include "effects/movement_path.h"

namespace Effect {
namespace {

bool accelerates(const EffectItemNumber& item) { return item.flags & EffectItemNumber::Acceleration; }
bool decelerates(const EffectItemNumber& item) { return item.flags & EffectItemNumber::Deceleration; }

// Where the eased object position lies on the path through all points, each segment's length
// doubled at an eased end so that the slow start or end still covers its share of time.
MovementPath::Walk locateOnPath(const EffectItemNumber& item, const SectionPosition& section) {
    MovementPath::Coordinates coordinates(item);
    int segments = section.count;
    std::vector<double> lengths;
    lengths.reserve(static_cast<std::size_t>(std::max(segments, 0)));
    for (int j = 0; j < segments; ++j)
        lengths.push_back(MovementPath::distance(coordinates.point(j), coordinates.point(j + 1)));
    if (!lengths.empty()) {
        if (accelerates(item)) lengths.front() *= 2.0;
        if (decelerates(item)) lengths.back() *= 2.0;
    }
    return MovementPath::walk(lengths, item.applyEasing(section.position));
}

} // namespace

LinearMove::LinearMove() {
    name = "直線移動";
    pointCount = -1;
    acceleration = 0;
    deceleration = 0;
    ignoreMidpoints = 0;
}

double LinearMove::getValue(const EffectItemNumber& item, const SectionPosition& section,
                            const EffectContextCommon&) const {
    int k = section.index;
    double t = section.offset / section.length;
    return MovementPath::easeSegment(item.getPointValue(k), item.getPointValue(k + 1), t, k <= 0 && accelerates(item),
                                     k >= section.count - 1 && decelerates(item));
}

LinearSpeed::LinearSpeed() {
    name = "直線移動(時間制御)";
    pointCount = -1;
    acceleration = 0;
    deceleration = 0;
    ignoreMidpoints = -1;
    midpointAnchors = false;
    usesTimeCurve = true;
}

double LinearSpeed::getValue(const EffectItemNumber& item, const SectionPosition& section,
                             const EffectContextCommon&) const {
    auto at = locateOnPath(item, section);
    int j = at.segment;
    return MovementPath::easeSegment(item.getPointValue(j), item.getPointValue(j + 1), at.fraction,
                                     j == 0 && accelerates(item), j == section.count - 1 && decelerates(item));
}

int LinearSpeed::getMovingSection(const EffectItemNumber& item, const SectionPosition& section) const {
    return locateOnPath(item, section).segment;
}

} // namespace Effect
