// Values of an object's numeric items at its points and frames, carried over the midpoint, split
// and join operations.
#include "effect/effect_base.h"
#include "effect/effect_context.h"
#include "effect/movement_base.h"
#include "model/effect_model_environment.h"
#include "model/object.h"
#include "model/scene.h"

#include <algorithm>

namespace Edit {

namespace {

using Effect::EffectItemNumber;

EffectItemNumber* asNumber(Effect::EffectItem* item) {
    // The type code is what makes the cast valid; items of other kinds give null and are passed
    // over by the callers.
    return item->typeCode == Effect::ItemType::Number ? static_cast<EffectItemNumber*>(item) : nullptr;
}

} // namespace

// The frame chooses the section, while time gives the position within it. With start 100, end 199,
// midpoints 30 and 60 and both at 145, the index is 1 of 3 sections, the offset 15, the length 30
// and the position 45 / 99.
Effect::SectionPosition sectionPositionOf(const Object& object, int frame, double time) {
    Effect::SectionPosition section;
    const int index = findSectionIndex(object, frame);
    const int count = static_cast<int>(object.midpoints.size()) + 1;
    const int first = index == 0 ? object.start : object.start + object.midpoints[static_cast<std::size_t>(index - 1)];
    const int next = index + 1 < count ? object.start + object.midpoints[static_cast<std::size_t>(index)] : object.end;
    section.index = index;
    section.count = count;
    section.offset = time - first;
    // At least 1, because offsets are divided by it; an object of one frame has equal start and
    // end. The same holds for the divisor of position.
    section.length = std::max(next - first, 1);
    section.position = (time - object.start) / std::max(object.end - object.start, 1);
    return section;
}

namespace {

// The whole object as one section, for items that ignore midpoints.
Effect::SectionPosition wholeObjectSection(const Object& object, double time) {
    // Index and count keep their default values; only the distances are measured over the whole
    // object.
    Effect::SectionPosition section;
    section.offset = time - object.start;
    section.length = std::max(object.end - object.start, 1);
    section.position = section.offset / section.length;
    return section;
}

} // namespace

// Finds the first midpoint behind the frame; its index is the section's index. A frame on a
// midpoint thus belongs to the section that begins there, frames before the first midpoint give 0,
// and frames from the last one onwards give the last section. The midpoints must be ascending. The
// offset is 64 bits wide so that the subtraction cannot overflow.
int findSectionIndex(const Object& object, int frame) {
    const long long offset = static_cast<long long>(frame) - object.start;
    return static_cast<int>(std::upper_bound(object.midpoints.begin(), object.midpoints.end(), offset,
                                             [](long long value, int midpoint) { return value < midpoint; }) -
                            object.midpoints.begin());
}

void setEffectValueCount(Effect::EffectBase& effect, int sectionCount) {
    // Sections are bounded by points, so 3 sections need 4 values: the start, two midpoints and
    // the end.
    for (auto* item : effect.items)
        if (auto* number = asNumber(item)) number->resizeValues(sectionCount + 1);
}

// The map is keyed by the address of each numeric item in this chain, so it fits only this chain
// and only while its items exist. With linear set, movements with a time curve are replaced by a
// straight line between the section's two points, which is what splitAt asks for.
EffectItemNumber::PointValueMap EffectManager::getNumberValuesAtFrame(Scene& scene, Object& object, int frame,
                                                                      bool linear) const {
    Effect::EffectContext context;
    context.facts = effectFacts();
    context.scene = &scene;
    context.layer = object.layer;
    context.frame = frame;
    context.time = frame;
    // The context names the object without owning it; the caller holds it for the whole call.
    context.object = std::shared_ptr<Object>(std::shared_ptr<Object>(), &object);
    context.section = sectionPositionOf(object, frame, context.time);

    EffectItemNumber::PointValueMap map;
    for (const auto& effect : effects) {
        for (auto* item : effect->items) {
            const EffectItemNumber* number = asNumber(item);
            if (!number) continue;
            const Effect::MovementBase* movement = number->movement();
            const Effect::SectionPosition section = (number->flags & EffectItemNumber::IgnoreMidpoints)
                                                        ? wholeObjectSection(object, context.time)
                                                        : context.section;
            EffectItemNumber::PointValue value;
            // Without a movement the value does not vary over time, so the one at point 0 holds
            // for every frame.
            if (!movement) {
                value.value = number->getPointValue(0);
            } else if (!movement->usesTimeCurve) {
                value.value = movement->getValue(*number, section, context);
            } else if (linear) {
                const double a = number->getPointValue(context.section.index);
                const double b = number->getPointValue(context.section.index + 1);
                // Point values 10 and 40 at offset 15 of a section of length 30 give 25.
                value.value = a + (b - a) * (context.section.offset / context.section.length);
            } else {
                // Only this branch sets pointIndex; in the others it keeps its default.
                value.pointIndex = movement->getMovingSection(*number, context.section);
                value.value = movement->getValue(*number, section, context);
            }
            map.emplace(number, value);
        }
    }
    return map;
}

// Reads stored values at a point without evaluating any movement. When other is given, the values
// still come from this chain but the keys are the other chain's items, paired by position; joinTo
// uses this to carry end values into the previous object.
EffectItemNumber::PointValueMap EffectManager::getNumberValuesAtPoint(const Object& object, int point,
                                                                      const EffectManager* other) const {
    EffectItemNumber::PointValueMap map;
    const int midpointCount = static_cast<int>(object.midpoints.size());
    for (std::size_t e = 0; e < effects.size(); ++e) {
        // Null when the other chain is shorter; the items of such an effect are left out of the
        // map.
        const Effect::EffectBase* mirror = other && e < other->effects.size() ? other->effects[e].get() : nullptr;
        // Position in the other effect's items. It moves on past an item here that is not numeric
        // and after each stored pair, so for effects with the same item layout it equals i.
        std::size_t otherIndex = 0;
        for (std::size_t i = 0; i < effects[e]->items.size(); ++i) {
            const EffectItemNumber* number = asNumber(effects[e]->items[i]);
            if (!number) {
                ++otherIndex;
                continue;
            }
            const int n = static_cast<int>(number->values.size());
            int index = 0;
            // With 2 midpoints, an item of 4 values uses the point number itself. An item of 2
            // values has none for the midpoints, so point 3, the end, reads value 1 and points 1
            // and 2 read value 0.
            if (n >= 2 && point > 0) {
                if (point >= midpointCount + 1)
                    index = n - 1;
                else if (n == midpointCount + 2)
                    index = point;
            }
            // Keeps the index at 0 when the item has no values at all.
            index = std::clamp(index, 0, std::max(n - 1, 0));
            EffectItemNumber::PointValue value;
            value.value = number->getPointValue(index);
            if (!other) {
                map.emplace(number, value);
                continue;
            }
            if (!mirror || otherIndex >= mirror->items.size()) continue;
            const EffectItemNumber* key = asNumber(mirror->items[otherIndex]);
            if (!key) continue;
            map.emplace(key, value);
            ++otherIndex;
        }
    }
    return map;
}

} // namespace Edit
