/*
 * Measures a path through the points of up to three linked items and computes values along it.
 * Coordinates supplies the points and distance() the segment lengths; walk() turns an overall
 * position into a segment and a fraction, from which easeSegment() gives a value. smoothSegment()
 * bends a segment by its neighbours instead.
 */
#include "effects/movement_path.h"

#include "effect/curve.h"
#include "effect/movement_base.h"

#include <algorithm>
#include <cmath>

namespace Effect::MovementPath {
namespace {

constexpr double minimumWeight = 0.0001;

const EffectItemNumber* sameMotion(const EffectItemNumber& item, const EffectItemNumber* other) {
    return other->movement() == item.movement() && other->flags == item.flags ? other : &item;
}

} // namespace

// Without a group the item fills all three entries, which scales each distance equally and leaves
// walk()'s fractions unchanged.
Coordinates::Coordinates(const EffectItemNumber& item) : items{&item, &item, &item} {
    const auto* linked = item.linkedItems();
    if (!linked || linked->empty()) return;
    const auto& group = *linked;
    auto self = std::find(group.begin(), group.end(), &item);
    if (self == group.end()) return;
    // The group is a cycle: the two items after this one, wrapping around.
    std::size_t at = static_cast<std::size_t>(self - group.begin());
    items[1] = sameMotion(item, group[(at + 1) % group.size()]);
    items[2] = sameMotion(item, group[(at + 2) % group.size()]);
}

Point Coordinates::point(int index) const {
    return {items[0]->getPointValue(index), items[1]->getPointValue(index), items[2]->getPointValue(index)};
}

double distance(const Point& a, const Point& b) {
    double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
}

Walk walk(const std::vector<double>& lengths, double p) {
    int count = static_cast<int>(lengths.size());
    if (count <= 1) return {0, p};
    double total = 0.0;
    for (double length : lengths) total += length;
    double remaining = p * total;
    for (int j = 0; j < count; ++j) {
        double length = lengths[static_cast<std::size_t>(j)];
        // Lengths 10 and 30 with p 0.5 leave 20, then 10 in segment 1, a fraction of 1/3. A joint
        // belongs to the earlier segment, and the zero test avoids 0/0.
        if (remaining <= length) return {j, length > 0.0 ? remaining / length : 0.0};
        remaining -= length;
    }
    // Beyond the end (an easing curve may overshoot): continue along the last segment, which
    // may have no length at all.
    double last = lengths.back();
    return {count - 1, last > 0.0 ? 1.0 + remaining / last : 1.0};
}

double easeSegment(double a, double b, double t, bool easeStart, bool easeEnd) {
    if (!easeStart && !easeEnd) return a + (b - a) * t;
    double middle = (a + b) / 2.0;
    return cubicBezier(a, easeStart ? a : middle, easeEnd ? b : middle, b, t);
}

// The weights sum to 1, so moving all points moves the result equally; evenly spaced 0, 30, 60
// give -10.
Point extendPath(const Point& edge, const Point& next, const Point& after) {
    Point point;
    for (std::size_t c = 0; c < 3; ++c) point[c] = 5.0 / 3.0 * edge[c] - next[c] + after[c] / 3.0;
    return point;
}

// Each side's change is weighted by the other side's length, so segments sharing a joint get the
// same slope there. For before 0, from 10, to 40, l0 10 and l1 30, the slope is 15 and c1 is 15.
// The minimum weight keeps coinciding points from dividing by zero.
double smoothSegment(double before, double from, double to, double after, double l0, double l1, double l2, double q) {
    double c1 = from + (l0 * (to - from) + l1 * (from - before)) / std::max(l1 + l0, minimumWeight) / 3.0;
    double c2 = to - (l1 * (after - to) + l2 * (to - from)) / std::max(l2 + l1, minimumWeight) / 3.0;
    return cubicBezier(from, c1, c2, to, q);
}

} // namespace Effect::MovementPath
