#pragma once
// Helpers the built-in movements share: point values as three-coordinate points of the linked
// position items, path lengths, the walk along the path at constant speed, and cubic Beziers.
#include "effect/effect_item_number.h"

#include <array>
#include <vector>

namespace Effect::MovementPath {

using Point = std::array<double, 3>;

// The item's own coordinate and the two that follow it in its linked group (each only when it has
// the same movement and options, else the item itself).
struct Coordinates {
    explicit Coordinates(const EffectItemNumber& item);
    // Point i (index clamped per item).
    Point point(int index) const;

    std::array<const EffectItemNumber*, 3> items;
};

double distance(const Point& a, const Point& b);

// The segment a path position falls into and the fraction within it.
struct Walk {
    int segment = 0;
    double fraction = 0.0;
};
// Walks a fraction p (0..1, possibly eased beyond) of the summed segment lengths.
Walk walk(const std::vector<double>& lengths, double p);

// A segment from a to b at t, eased flat at its start and/or its end.
double easeSegment(double a, double b, double t, bool easeStart, bool easeEnd);

// The point continuing the path beyond `edge` (away from `next` and `after`).
Point extendPath(const Point& edge, const Point& next, const Point& after);

// A Bezier segment from a(k) to a(k+1) whose inner controls follow the neighbours a(k-1) and
// a(k+2), weighted by the lengths before (l0), of (l1) and after (l2) the segment.
double smoothSegment(double before, double from, double to, double after, double l0, double l1, double l2, double q);

} // namespace Effect::MovementPath
