// The points and sections of one object: midpoints added and removed, splitting and joining.
#include "effect/effect_base.h"
#include "effect/effect_context.h"
#include "effect/movement_base.h"
#include "model/object.h"

#include <algorithm>

namespace Edit {

namespace {

using Effect::EffectItemNumber;

// Calls f for every numeric item of the chain.
template <typename F>
void forEachNumberItem(const EffectManager& chain, F&& f) {
    for (const auto& effect : chain.effects)
        for (auto* item : effect->items)
            if (item->typeCode == Effect::ItemType::Number) f(*static_cast<EffectItemNumber*>(item));
}

// Items of a fixed point count, and items that ignore midpoints, keep their values when points
// come and go.
bool keepsOneValuePerPoint(const EffectItemNumber& item) {
    // A null movement and a negative pointCount both pass the first test, so such an item counts
    // as having one value per point unless it ignores midpoints.
    return !(item.movement() && item.movement()->pointCount >= 0) && !(item.flags & EffectItemNumber::IgnoreMidpoints);
}

// The frame of point i: 0 the start, k + 1 the end.
int pointFrame(const Object& object, int i) {
    // Midpoints are offsets from the object's start, not frames. With start 100, end 199 and
    // midpoints 30 and 60, points 0 to 3 lie at 100, 130, 160 and 199.
    if (i <= 0) return object.start;
    if (i > static_cast<int>(object.midpoints.size())) return object.end;
    return object.start + object.midpoints[static_cast<std::size_t>(i - 1)];
}

int sectionGap(const Object& object, int i) { return pointFrame(object, i + 1) - pointFrame(object, i); }

// The first section from i onwards that has room for a point inside it; -1 when none has.
int findWideSection(const Object& object, int i) {
    // k midpoints divide the object into k + 1 sections. A section counts as wide when its points
    // are at least 2 frames apart, since a gap of 1 has no frame between them.
    const int count = static_cast<int>(object.midpoints.size()) + 1;
    for (int b = std::max(i, 0); b < count; ++b)
        if (sectionGap(object, b) > 1) return b;
    return -1;
}

} // namespace

// Layer, start and end are not copied here; splitAt sets them itself on both halves.
void copyObjectContent(Object& to, const Object& from) {
    from.copyEffectsTo(to);
    to.clipping = from.clipping;
    to.camera = from.camera;
    to.midpoints = from.midpoints;
}

bool Object::canSplitSectionAt(int frame) const {
    const int i = findSectionIndex(*this, frame);
    // The 64-bit difference cannot overflow for extreme frames. A frame on a midpoint belongs to
    // the section that begins there, so it gives 0 and is refused, as is the object's end.
    const long long inside = static_cast<long long>(frame) - pointFrame(*this, i);
    return inside > 0 && inside < sectionGap(*this, i);
}

// Weaker than canSplitSectionAt: it uses the same search as insertMidpoint, so it is true whenever
// that would find a place, even in a later section than the frame's own.
bool Object::canAddSection(int frame) const { return findWideSection(*this, findSectionIndex(*this, frame)) >= 0; }

// The frame is a wish. With start 100, end 199 and a midpoint at offset 1, frame 100 falls in
// section 0, which has no room; section 1 runs from 101 to 199, so the frame becomes 102 and is
// stored as offset 2 behind the first midpoint.
void Object::insertMidpoint(int frame, const PointValueMap* values) {
    const int b = findWideSection(*this, findSectionIndex(*this, frame));
    if (b < 0) return;
    const int first = pointFrame(*this, b);
    const int next = pointFrame(*this, b + 1);
    // Staying strictly between both neighbours keeps the midpoints ascending, which
    // findSectionIndex needs for its binary search. The gap above 1 guarantees that the lower
    // bound does not exceed the upper.
    frame = std::clamp(frame, first + 1, next - 1);
    midpoints.insert(midpoints.begin() + b, frame - start);
    forEachNumberItem(*this, [&](EffectItemNumber& item) { item.insertPoint(b, values); });
}

// n is a point number: point n is midpoint n - 1 but value n, because value 0 belongs to the
// start. The start and the end cannot be removed.
void Object::removeMidpoint(int n) {
    if (n < 1 || n > static_cast<int>(midpoints.size())) return;
    midpoints.erase(midpoints.begin() + (n - 1));
    forEachNumberItem(*this, [&](EffectItemNumber& item) {
        if (!keepsOneValuePerPoint(item)) return;
        const int index = item.clampValueIndex(std::min(n, static_cast<int>(item.values.size()) - 1));
        item.values.erase(item.values.begin() + index);
    });
}

// The left half ends at frame - 1 and the right begins at frame, so a split at the start is
// refused and one at the end leaves a right half of one frame. This object is not changed.
bool Object::splitAt(int frame, Object& left, Object& right, Scene& scene) {
    if (frame <= start || frame > end) return false;
    for (Object* half : {&left, &right}) {
        copyObjectContent(*half, *this);
        half->layer = layer;
        half->start = start;
        half->end = end;
    }
    // The maps are keyed by item address, so each half computes its own. This must happen while
    // both still have the full range and all midpoints, or the values would be taken from the
    // wrong sections.
    const PointValueMap leftEnd = left.getNumberValuesAtFrame(scene, left, frame - 1, true);
    const PointValueMap rightStart = right.getNumberValuesAtFrame(scene, right, frame, true);
    const int endPoint = static_cast<int>(midpoints.size()) + 1;
    forEachNumberItem(left, [&](EffectItemNumber& item) { item.restorePoint(endPoint, &leftEnd); });
    forEachNumberItem(right, [&](EffectItemNumber& item) { item.restorePoint(0, &rightStart); });
    // Going downwards keeps the numbers of the points still to be checked valid after a removal.
    // With start 100, midpoints 30 and 60 and a split at 150, the left half keeps 130 and the
    // right keeps 160, whose offset becomes 10 below.
    for (int j = static_cast<int>(midpoints.size()); j >= 1; --j) {
        const int point = start + midpoints[static_cast<std::size_t>(j - 1)];
        if (point >= frame - 1) left.removeMidpoint(j);
        if (point <= frame) right.removeMidpoint(j);
    }
    left.end = frame - 1;
    right.start = frame;
    for (int& offset : right.midpoints) offset -= frame - start;
    return true;
}

// Appends this object to one that ends on the frame just before it. The seam becomes a midpoint
// with the previous object's end values, and this object's end values become the new end; its own
// midpoints are not carried over.
bool Object::joinTo(Object& previous) {
    if (previous.layer != layer || static_cast<long long>(previous.end) + 1 != start) return false;
    // Passing previous makes its items the keys, so the map can be applied to its chain further
    // down.
    const PointValueMap ownEnd = getNumberValuesAtPoint(*this, static_cast<int>(midpoints.size()) + 1, &previous);
    const PointValueMap previousEnd =
        previous.getNumberValuesAtPoint(previous, static_cast<int>(previous.midpoints.size()) + 1);
    // The end has to grow first: only then does the seam lie within the range where insertMidpoint
    // looks for room.
    previous.end = end;
    previous.insertMidpoint(start, &previousEnd);
    // Counted after the insertion, which adds no point when no section has room, as when two
    // objects of one frame each are joined.
    const int endPoint = static_cast<int>(previous.midpoints.size()) + 1;
    forEachNumberItem(previous, [&](EffectItemNumber& item) { item.restorePoint(endPoint, &ownEnd); });
    return true;
}

void Object::notifyInputEffect(Effect::EditEvent& event) {
    // When the first effect is not an input, the event is left untouched.
    if (effects.empty() || effects.front()->role != Effect::EffectRole::Input) return;
    event.object = this;
    event.effect = effects.front();
    event.effect->editEvent(event);
}

} // namespace Edit
