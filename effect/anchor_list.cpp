/*
 * Turns clip vectors into screen points and collects them as anchor items for drawing and
 * dragging. The adders test visibility first: hidden points, lines and corners are dropped,
 * rectangles are clipped and paths are split. Adders that return a reference give a throwaway item
 * when nothing was added, so callers can set drag data without a check. Interactive items hold
 * shared handles to their object and effect, while display-only ones know just their owner. An
 * AnchorEvent later copies an item's drag state, so that a drag can work on its own data.
 */
#include "effect/anchor_list.h"

#include "effect/effect_base.h"
#include "effect/effect_matrix.h"

namespace Anchor {

// With z = 0.5 and w = 1 the result is 1 and the point shows; with z = 1 and w = 1 it is 0 and the
// point is hidden. A vector with w = 0 never passes, so one that does can be divided by w.
bool isVisible(const ClipVector& v) { return v[3] / v[2] - 1 > 0; }

// Needs a w other than zero, which a vector that passed isVisible has.
AnchorPoint project(const ClipVector& v) { return {v[0] / v[3], v[1] / v[3]}; }

namespace {

// The clip vector of the effect's point (x, y, z, 1) under M.
ClipVector transformPoint(float x, float y, float z, const AnchorMatrix& m) {
    return Effect::transformPoint(x, y, z, 1, m);
}

// The same measure as in isVisible, but kept as a number because the clipping needs its size as
// well as its sign.
float visibility(const ClipVector& v) { return v[3] / v[2] - 1; }

// A t of 0 gives `from` and 1 gives `to`; going from 4 to 2 with t = 0.25 gives 3.5. All four
// components are blended before the division by w.
ClipVector towards(const ClipVector& from, const ClipVector& to, float t) {
    ClipVector v;
    for (int c = 0; c < 4; ++c) v[c] = from[c] - (from[c] - to[c]) * t;
    return v;
}

bool sameScreenPlace(const ClipVector& a, const ClipVector& b) { return a[0] == b[0] && a[1] == b[1]; }

} // namespace

AnchorItem::AnchorItem(int kind, std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                       int index, std::uint32_t flags)
    : kind(kind), object(std::move(object)), effect(std::move(effect)), index(index), flags(flags) {
    // Needs `this->`, because the parameter of the same name has been moved from and is null by
    // now.
    owner = this->effect.get();
}

// Position, kind and drag data are left out, so an anchor still matches after it has moved. Flags
// do count: an anchor that gains or loses one is a different anchor.
bool AnchorItem::isSameAnchor(const AnchorItem& other) const {
    return object == other.object && effect == other.effect && index == other.index && flags == other.flags;
}

AnchorItem& AnchorList::append(int kind, std::shared_ptr<Edit::Object> object,
                               std::shared_ptr<Effect::EffectBase> effect, int index, std::uint32_t flags) {
    return items_.emplace_back(kind, std::move(object), std::move(effect), index, flags);
}

AnchorItem& AnchorList::addProjectedPoint(int kind, ObjectHandle object, EffectHandle effect, int index, float x,
                                          float y, float z, const AnchorMatrix& m, std::uint32_t flags) {
    const ClipVector v = transformPoint(x, y, z, m);
    // Tested before append, so a hidden point leaves no trace in the list.
    if (!isVisible(v)) return emptyItem();
    // Bit 0x8000 is set here whatever the caller passes, so an item's flags can differ from the
    // ones handed in.
    auto& item = append(kind, std::move(object), std::move(effect), index, flags | 0x8000);
    item.points.push_back(project(v));
    return item;
}

AnchorItem& AnchorList::addRectAnchor(ObjectHandle object, EffectHandle effect, int index, int width, int height,
                                      const AnchorMatrix& m, std::uint32_t flags) {
    // Dividing by a float keeps half pixels: a width of 5 gives 2.5 on each side.
    const float a = width / 2.0f, b = height / 2.0f;
    const std::array<ClipVector, 4> corners{transformPoint(-a, b, 0, m), transformPoint(-a, -b, 0, m),
                                            transformPoint(a, -b, 0, m), transformPoint(a, b, 0, m)};
    // The closed polygon clipped to what lies in front of the near limit.
    std::vector<ClipVector> clipped;
    // Walks the edges in order and wraps from the last corner to the first. One hidden corner
    // leaves 3 corners and 2 cuts, so 5 points; one visible corner leaves a triangle.
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const ClipVector& p = corners[i];
        const ClipVector& q = corners[(i + 1) % corners.size()];
        const float fp = visibility(p), fq = visibility(q);
        if (fp > 0) clipped.push_back(p);
        // A cut is added only where the two ends differ, so the divisor cannot be zero. With
        // values of 3 and -1, t is 3 / 4; walked the other way it is -1 / -4 = 0.25, so t stays
        // between 0 and 1 in both directions.
        if ((fp > 0) != (fq > 0)) clipped.push_back(towards(p, q, fp / (fp - fq)));
    }
    if (clipped.size() < 3) return emptyItem();
    auto& item = append(Kind::Rect, std::move(object), std::move(effect), index, flags | 0x8000);
    for (const auto& v : clipped) item.points.push_back(project(v));
    // The two bits are AnchorFlag::Snaps and AnchorFlag::SnapsToOthers. Snap points come from the
    // original corners, so a clipping cut never becomes one.
    if (flags & (0x2000000 | 0x4000000)) {
        // Only a rectangle parallel to the view keeps its corners at the origin's depth.
        const float depth = m[14];
        item.snapPoints.reserve(4);
        for (const auto& corner : corners)
            if (corner[2] == depth) item.snapPoints.push_back(project(corner));
    }
    return item;
}

AnchorItem& AnchorList::addPointAnchor(ObjectHandle object, EffectHandle effect, int index, float x, float y, float z,
                                       const AnchorMatrix& m, std::uint32_t flags) {
    return addProjectedPoint(Kind::Point, std::move(object), std::move(effect), index, x, y, z, m, flags);
}

AnchorItem& AnchorList::addObjectPointAnchor(ObjectHandle object, EffectHandle effect, int index, float x, float y,
                                             float z, const AnchorMatrix& m, std::uint32_t flags) {
    return addProjectedPoint(Kind::ObjectPoint, std::move(object), std::move(effect), index, x, y, z, m, flags);
}

AnchorItem& AnchorList::addClipPointAnchor(ObjectHandle object, EffectHandle effect, int index, float x, float y,
                                           float z, const AnchorMatrix& m, std::uint32_t flags) {
    return addProjectedPoint(Kind::ClipPoint, std::move(object), std::move(effect), index, x, y, z, m, flags);
}

void AnchorList::addLineAnchor(const ClipVector& start, const ClipVector& end, ObjectHandle object, EffectHandle effect,
                               int index, float x, float y, float z, const AnchorMatrix& m, std::uint32_t flags) {
    // Start and end with equal clip x and y would give a line without direction.
    if (!isVisible(start) || !isVisible(end) || sameScreenPlace(start, end)) return;
    auto& item = append(Kind::Line, std::move(object), std::move(effect), index, flags);
    const AnchorPoint p0 = project(start);
    // The unit marker measures one unit of the effect's space on the screen at the start's depth.
    item.points = {p0, project(end), {p0.x + 1 / start[3], p0.y}};
    item.dragMatrix = m;
    item.dragVectors[0] = item.dragVectors[1] = {x, y, z, 1};
}

// All three corners must be visible, since the item draws the corner together with both its
// neighbours. Drag vectors 0 and 1 hold the dragged corner, 2 the opposite one when called from
// addFrameAnchors, and 4 the effect's point.
void AnchorList::addCornerAnchor(const ClipVector& corner, const ClipVector& previous, const ClipVector& next,
                                 ObjectHandle object, EffectHandle effect, int index, const ClipVector& c0,
                                 const ClipVector& c2, float x, float y, float z, const ClipVector& c3,
                                 const AnchorMatrix& m, std::uint32_t flags) {
    if (!isVisible(corner) || !isVisible(previous) || !isVisible(next)) return;
    if (sameScreenPlace(corner, previous) || sameScreenPlace(corner, next)) return;
    auto& item = append(Kind::Corner, std::move(object), std::move(effect), index, flags);
    item.points = {project(corner), project(previous), project(next)};
    item.dragMatrix = m;
    item.dragVectors[0] = item.dragVectors[1] = c0;
    item.dragVectors[2] = c2;
    item.dragVectors[3] = c3;
    item.dragVectors[4] = {x, y, z, 1};
}

// Uses two transforms: the corners under `a` become the screen points, and those under `b` go into
// the drag vectors. If one corner is hidden, its two neighbours are dropped too and only the
// opposite corner remains.
void AnchorList::addFrameAnchors(ObjectHandle object, EffectHandle effect, int index, int width, int height, float x,
                                 float y, float z, const ClipVector& v, const AnchorMatrix& b, const AnchorMatrix& a,
                                 const AnchorMatrix& m, std::uint32_t flags) {
    const float w = width / 2.0f, h = height / 2.0f;
    const std::array<std::array<float, 2>, 4> corners{{{-w, -h}, {w, -h}, {w, h}, {-w, h}}};
    std::array<ClipVector, 4> shown, carried;
    for (std::size_t i = 0; i < 4; ++i) {
        shown[i] = transformPoint(corners[i][0], corners[i][1], 0, a);
        carried[i] = transformPoint(corners[i][0], corners[i][1], 0, b);
    }
    // Corner, previous, next; the carried corner and the one opposite it; which corner.
    const std::array<std::array<int, 5>, 4> calls{
        {{0, 3, 1, 2, 0x2080a0}, {1, 0, 2, 3, 0x2080c0}, {2, 1, 3, 0, 0x208120}, {3, 2, 0, 1, 0x208140}}};
    // The handles are copied, not moved, because all four calls need them.
    for (const auto& call : calls)
        addCornerAnchor(shown[call[0]], shown[call[1]], shown[call[2]], object, effect, index, carried[call[0]],
                        carried[call[3]], x, y, z, v, m, flags | static_cast<std::uint32_t>(call[4]));
}

AnchorItem& AnchorList::appendDisplayOnly(int kind, const Effect::EffectBase* effect) {
    auto& item = append(kind, nullptr, nullptr, 0, 0);
    // The constructor took the owner from a null handle, so it has to be set afterwards.
    item.owner = effect;
    return item;
}

// Hidden vectors cut the path into separate items. Visible, visible, hidden, visible gives one
// item of two points; the single point at the end is dropped.
void AnchorList::addPathAnchor(const Effect::EffectBase* effect, std::span<const ClipVector> vectors,
                               const std::optional<AnchorColour>& colour) {
    std::vector<AnchorPoint> run;
    auto endRun = [&] {
        if (run.size() >= 2) {
            auto& item = appendDisplayOnly(colour ? Kind::ColouredPath : Kind::Path, effect);
            if (colour) item.colour = *colour;
            item.points = std::move(run);
        }
        // Also needed after the move above, which leaves the vector in an unspecified state.
        run.clear();
    };
    for (const auto& v : vectors) {
        if (isVisible(v))
            run.push_back(project(v));
        else
            endRun();
    }
    // Closes a run that reaches the last vector, which no hidden one has ended.
    endRun();
}

void AnchorList::addMarkAnchor(const Effect::EffectBase* effect, const ClipVector& vector,
                               const std::optional<AnchorColour>& colour) {
    if (!isVisible(vector)) return;
    auto& item = appendDisplayOnly(colour ? Kind::ColouredMark : Kind::Mark, effect);
    if (colour) item.colour = *colour;
    item.points.push_back(project(vector));
}

void AnchorList::addDotAnchor(const Effect::EffectBase* effect, const ClipVector& vector) {
    if (!isVisible(vector)) return;
    appendDisplayOnly(Kind::Dot, effect).points.push_back(project(vector));
}

AnchorItem& AnchorList::addHandlerAnchor(ObjectHandle object, EffectHandle effect, int index, cairo_surface_t* icon) {
    auto& item = append(Kind::Handler, std::move(object), std::move(effect), index, 0x68000);
    // Fixed points that pass through no matrix and no visibility test, so a handler is added in
    // every case.
    item.points = {{0, 0}, {32, 32}};
    item.icon = icon;
    return item;
}

// Matrix and vectors are copies, so dragStep changes the event and not the item. Steps therefore
// count from the previous one only while the same event object is used. The control may be null;
// projectToViewport checks for that.
AnchorEvent::AnchorEvent(const AnchorItem& item, int type, const AnchorViewState* control)
    : control(control),
      object(item.object),
      effect(item.effect),
      index(item.index),
      flags(item.flags),
      type(type),
      dragMatrix(item.dragMatrix),
      dragVectors(item.dragVectors),
      name(item.name),
      tag(item.tag) {}

AnchorItem& AnchorList::emptyItem() {
    // One per thread: adders run on several render threads, and whatever they write into it is
    // never read, so each thread may scribble on its own.
    thread_local AnchorItem item;
    // Whatever earlier calls on this thread wrote is still in it, so callers must not read it.
    return item;
}

} // namespace Anchor
