// Smooth movements through all points: timed by the sections, and at constant speed.
#include "effects/builtin_movements.h"

#include "effect/curve.h"
#include "effect/effect_context.h"
#include "effect/effect_item_number.h"
#include "effect/object_frames.h"
#include "effects/movement_path.h"

#include <algorithm>

namespace Effect {
namespace {

using MovementPath::Point;

// The point list with one point added beyond each end, and the length of every segment of it;
// the object's segment j runs from points[j + 1] to points[j + 2].
struct ExtendedPath {
    // The array holds segments + 3 points and segments + 2 lengths. With two segments that is five
    // points and four lengths. A single segment makes this ask for point(2) and point(-1), so
    // Coordinates has to answer indices beyond both ends.
    ExtendedPath(const EffectItemNumber& item, int segments) {
        MovementPath::Coordinates coordinates(item);
        points.reserve(static_cast<std::size_t>(segments) + 3);
        points.push_back(MovementPath::extendPath(coordinates.point(0), coordinates.point(1), coordinates.point(2)));
        for (int i = 0; i <= segments; ++i) points.push_back(coordinates.point(i));
        points.push_back(MovementPath::extendPath(coordinates.point(segments), coordinates.point(segments - 1),
                                                  coordinates.point(segments - 2)));
        for (std::size_t s = 0; s + 1 < points.size(); ++s)
            lengths.push_back(MovementPath::distance(points[s], points[s + 1]));
    }

    MovementPath::Walk locate(const EffectItemNumber& item, const SectionPosition& section) const {
        // The first and last lengths belong to the added lead-in and lead-out and are left out of
        // the walk. The segment it returns therefore counts from the object's first point, and
        // callers shift by one to reach the matching entry of points or lengths.
        std::vector<double> own(lengths.begin() + 1, lengths.end() - 1);
        return MovementPath::walk(own, item.applyEasing(section.position));
    }

    std::vector<Point> points;
    std::vector<double> lengths;
};

} // namespace

InterpolationMove::InterpolationMove() {
    name = "補間移動";
    pointCount = -1;
    acceleration = 1;
    deceleration = 1;
    ignoreMidpoints = -1;
}

double InterpolationMove::getValue(const EffectItemNumber& item, const SectionPosition& section,
                                   const EffectContextCommon& context) const {
    MovementPath::Coordinates coordinates(item);
    int k = section.index;
    int last = section.count - 1;
    Point previous = coordinates.point(k - 1), from = coordinates.point(k), to = coordinates.point(k + 1),
          next = coordinates.point(k + 2);
    // Without the flag an end continues the path's curvature; with it the doubled end point
    // flattens the curve there.
    Point before =
        k <= 0 && !(item.flags & EffectItemNumber::Acceleration) ? MovementPath::extendPath(from, to, next) : previous;
    Point after = k >= last && !(item.flags & EffectItemNumber::Deceleration)
                      ? MovementPath::extendPath(to, from, previous)
                      : next;

    // The neighbouring sections' lengths shape the timing so the speed flows across points.
    double f = section.length;
    // Where there is no neighbouring section, or no object to ask for frames, the neighbour counts
    // as long as this section.
    double g = f, h = f;
    if (context.object) {
        auto frames = context.objectFrames();
        if (k > 0) g = frames.pointFrame(k) - frames.pointFrame(k - 1);
        if (k < last) h = frames.pointFrame(k + 2) - frames.pointFrame(k + 1);
    }
    // A sum below two frames is replaced by 1, which keeps the divisions below away from zero.
    double sg = f + g < 2.0 ? 1.0 : f + g;
    double sh = f + h < 2.0 ? 1.0 : f + h;
    // Equal neighbours give the control values 0.375 and 0.625. With f = 30 after a section of g =
    // 10 the first becomes 0.75 * 30 / 40 = 0.5625, so the long section starts relatively faster
    // and takes over the short one's pace.
    double q = cubicBezier(0.0, 0.75 * f / sg, 1.0 - 0.75 * f / sh, 1.0, section.offset / f);

    // Distances are measured between whole points, while the value returned below interpolates
    // component 0.
    double r = MovementPath::distance(from, before), s = MovementPath::distance(to, from),
           u = MovementPath::distance(after, to);
    return MovementPath::smoothSegment(before[0], from[0], to[0], after[0], r, s, u, q);
}

InterpolationSpeed::InterpolationSpeed() {
    name = "補間移動(時間制御)";
    pointCount = -1;
    ignoreMidpoints = -1;
    midpointAnchors = false;
    usesTimeCurve = true;
}

double InterpolationSpeed::getValue(const EffectItemNumber& item, const SectionPosition& section,
                                    const EffectContextCommon&) const {
    ExtendedPath path(item, std::max(section.count, 1));
    auto at = path.locate(item, section);
    auto j = static_cast<std::size_t>(at.segment);
    double l0 = path.lengths[j], l1 = path.lengths[j + 1], l2 = path.lengths[j + 2];
    // Neighbours of equal length give 1/3 and 2/3, which leaves the fraction unchanged. With l0 =
    // 10 and l1 = 30 the first control value is 2/3 * 30 / 40 = 0.5. The floor of 0.0001 covers
    // coinciding points, whose lengths are zero.
    double q = cubicBezier(0.0, 2.0 / 3.0 * l1 / std::max(l0 + l1, 0.0001),
                           1.0 - 2.0 / 3.0 * l1 / std::max(l1 + l2, 0.0001), 1.0, at.fraction);
    return MovementPath::smoothSegment(path.points[j][0], path.points[j + 1][0], path.points[j + 2][0],
                                       path.points[j + 3][0], l0, l1, l2, q);
}

// Builds the same path and takes the same walk as getValue, so the section reported is the one the
// value is interpolated in. It can differ from section.index, because the walk goes by length.
int InterpolationSpeed::getMovingSection(const EffectItemNumber& item, const SectionPosition& section) const {
    return ExtendedPath(item, std::max(section.count, 1)).locate(item, section).segment;
}

} // namespace Effect
