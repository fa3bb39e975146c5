// Lengths of objects on their layers: resizing, stretching and changing one section.
#include "model/layer_object_manager.h"
#include "model/object.h"

#include <algorithm>
#include <climits>

namespace Edit {

namespace {

// Limits and requested lengths are combined in 64 bits and come back to int only through here, so
// extreme values stop at the ends of the range.
int clampToInt(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

// The last frame the object may reach to the right: one before the next object of its layer.
long long rightLimit(const LayerEntry& entry, const Object& object) {
    // Searching from end + 1 passes over the object itself, whose own end is smaller.
    auto next = lowerBoundLayerObjectByEnd(entry, clampToInt(static_cast<long long>(object.end) + 1));
    if (next == entry.objects.end()) return INT_MAX;
    return static_cast<long long>((*next)->start) - 1;
}

// The first frame the object may reach to the left: one after the previous object of its layer.
long long leftLimit(const LayerEntry& entry, const Object& object) {
    // Searching from start - 1 stops at the object itself, so the entry before it is the left
    // neighbour.
    auto next = upperBoundLayerObjectByStart(entry, clampToInt(static_cast<long long>(object.start) - 1));
    if (next == entry.objects.begin()) return INT_MIN;
    return static_cast<long long>((*std::prev(next))->end) + 1;
}

void markLengthChanged(LayerObjectManager& layers, const Object& object) {
    // An object on no layer has layer -1 and no entry to mark.
    if (object.layer < 0 || object.layer >= layers.getLayerCount()) return;
    LayerEntry& entry = layers.layerEntryAt(object.layer);
    entry.sortNeeded = true;
    if (object.hasLayerRange) entry.rangeIndexStale = true;
}

} // namespace

// Does nothing to an object with midpoints. Otherwise one end stays fixed and the other moves,
// growth stopping at the neighbour: 10 .. 19 resized to 20 from the start wants start 0, but with
// a neighbour ending at 4 it gets 5.
void LayerObjectManager::resizeObject(Object& object, int length, bool fromStart) {
    if (!object.midpoints.empty()) return;
    // The distance from first to last frame, one less than the length; lengths below 1 count as 1.
    const long long d = std::max(static_cast<long long>(length) - 1, 0LL);
    const long long current = static_cast<long long>(object.end) - object.start;
    if (d == current) return;
    const LayerEntry& entry = getLayerEntry(object.layer);
    // Shrinking cannot reach a neighbour, so no limit is looked up.
    if (d < current) {
        if (fromStart)
            object.start = clampToInt(object.end - d);
        else
            object.end = clampToInt(object.start + d);
        return;
    }
    if (fromStart)
        object.start = clampToInt(std::max(object.end - d, leftLimit(entry, object)));
    else
        object.end = clampToInt(std::min(object.start + d, rightLimit(entry, object)));
}

void LayerObjectManager::changeObjectLength(Object& object, int length) {
    const LayerEntry& entry = getLayerEntry(object.layer);
    const long long e = std::min(static_cast<long long>(object.start) + length - 1, rightLimit(entry, object));
    if (e == object.end) return;
    const float scale =
        static_cast<float>(e - object.start) / static_cast<float>(std::max(object.end - object.start, 1));
    long long previous = 0;
    for (int& offset : object.midpoints) {
        const long long scaled = static_cast<long long>(static_cast<float>(offset) * scale);
        // Scaling down can round neighbouring midpoints to the same offset, so each is kept at
        // least one past the previous. With start 0, end 80, midpoints 40, 41, 42 and length 21,
        // the scale is 0.25 and the offsets become 10, 11, 12.
        previous = std::max(previous + 1, scaled);
        offset = clampToInt(previous);
    }
    // The end stays beyond the last midpoint even when the requested length is too short to hold
    // them all.
    object.end = clampToInt(std::max(static_cast<long long>(object.start) + 1 + previous, e));
    markLengthChanged(*this, object);
}

void LayerObjectManager::changeSectionLength(Object& object, int section, int length) {
    const int count = static_cast<int>(object.midpoints.size());
    if (section < 0 || section > count) return;
    length = std::max(length, 1);
    const LayerEntry& entry = getLayerEntry(object.layer);
    const int first =
        section == 0 ? object.start : object.start + object.midpoints[static_cast<std::size_t>(section - 1)];
    const int next = section == count ? object.end : object.start + object.midpoints[static_cast<std::size_t>(section)];
    // The whole object grows or shrinks by the section's change, up to the right neighbour. With 0
    // .. 99, midpoints 30 and 60, section 1 set to 40 gives end 109 and moves the second midpoint
    // to 70; a neighbour starting at 105 would cut the shift to 5.
    const long long e = std::min(static_cast<long long>(object.end) + length - (static_cast<long long>(next) - first),
                                 rightLimit(entry, object));
    const long long shift = e - object.end;
    // Midpoint number section closes the section, so it and the later ones move while the earlier
    // ones stay.
    for (std::size_t i = static_cast<std::size_t>(section); i < object.midpoints.size(); ++i)
        object.midpoints[i] = clampToInt(object.midpoints[i] + shift);
    object.end = clampToInt(e);
    markLengthChanged(*this, object);
}

} // namespace Edit
