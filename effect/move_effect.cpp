/*
 * Publishes the handles of a placed object for the preview and turns drags on them into changes of
 * its position, size or zoom. createAnchors builds the list, and each anchor carries the matrix
 * and start vectors that its drag will need. moveAnchor later picks the corner, axis or plain drag
 * by the event's flags and reads those vectors back, so both sides must agree on their layout. The
 * anchor's index says which stored point a drag writes to. Building the handles and point anchors
 * moves the context in time, so whatever depends on the original time is read first.
 */
#include "effect/move_effect.h"

#include "effect/effect_service.h"
#include "effect/model_environment.h"
#include "effect/placement_services.h"
#include "foundation/hook.h"

#include <algorithm>
#include <cmath>

namespace Effect {
namespace {

// Installed by the window on the main thread at start-up; read-only afterwards.
System::Hook<ClippingSwitchIcon> clippingSwitchIcon{
    {"Effect::setClippingSwitchIcon", "preview panel", "the clipping switch has no picture"}};

constexpr float axisLength = 40.0f; // units of the object's space
constexpr double shortestDiagonal = 16.0; // pixels
constexpr float snapReach = 8.0f; // pixels of the preview

// The preview area's half width and height in pixels (at least half a pixel).
std::array<float, 2> halfArea(const Anchor::AnchorEvent& event) {
    // Without a control the area counts as one pixel by one, which still gives toPixels a scale.
    // The floor of 1 below also keeps the division by the half size in snap finite.
    if (!event.control) return {0.5f, 0.5f};
    return {std::max(event.control->right - event.control->left, 1.0f) / 2,
            std::max(event.control->bottom - event.control->top, 1.0f) / 2};
}

// The point through the transform, in pixels of the preview from its centre (y down).
std::array<float, 2> toPixels(const Anchor::AnchorEvent& event, const Vector4& point, const Matrix4& transform) {
    // Dividing by w gives coordinates from -1 to 1 across the area, with y up, hence the minus
    // sign. In an area of 800 by 600, a clip point of (0.5, 0.5) with w 1 becomes (200, -150).
    const Vector4 clip = transformPoint(point[0], point[1], point[2], point[3], transform);
    const auto half = halfArea(event);
    return {clip[0] / clip[3] * half[0], -clip[1] / clip[3] * half[1]};
}

// Scales a point so that its w is 1; a w of 0 cannot be divided by and is left alone. The loop
// reaches w last, so x, y and z are divided by the old value: (2, 4, 6, 2) becomes (1, 2, 3, 1).
Vector4 homogenised(Vector4 point) {
    if (point[3] != 0 && point[3] != 1)
        for (float& value : point) value /= point[3];
    return point;
}

// The frame the context's time lies on exactly, as a point index; none between points.
std::optional<int> pointAt(const ObjectFrames& frames, double time) {
    // Index 0 is the start, then come the midpoints, and the last index is the end: two midpoints
    // give 0 to 3. The comparison is exact, so a time of 10.5 beside a point at frame 10 finds
    // none.
    for (int point = 0; point <= frames.midpointCount() + 1; ++point)
        if (time == frames.pointFrame(point)) return point;
    return std::nullopt;
}

} // namespace

void setClippingSwitchIcon(ClippingSwitchIcon icon) { clippingSwitchIcon.set(icon); }

bool hasClippingSwitchIcon() { return clippingSwitchIcon.filled(); }

// Projects the new diagonal onto the old one, so movement across the diagonal has no effect. With
// the opposite corner at (0, 0) and the start at (30, 40), the old length is 50; dragging to (60,
// 80) measures 100 and gives 2, while (-30, -40) measures -50, is raised to 16 and gives 0.32. A
// start on the opposite corner gives 16 / 16 = 1, without dividing by zero.
double MoveEffect::resizeRatio(float startX, float startY, float newX, float newY, float oppositeX, float oppositeY) {
    const double oldX = startX - oppositeX, oldY = startY - oppositeY;
    const double oldLength = std::hypot(oldX, oldY);
    const double along = oldLength > 0 ? ((newX - oppositeX) * oldX + (newY - oppositeY) * oldY) / oldLength : 0.0;
    return std::max(along, shortestDiagonal) / std::max(oldLength, shortestDiagonal);
}

EffectItemNumber* MoveEffect::sourceSizeItem(const EffectFacts& facts, const Edit::Object& object) const {
    if (role != EffectRole::Output) return nullptr;
    const auto source = facts.modelFacts("Effect::MoveEffect::sourceSizeItem").getSourceEffect(object);
    if (!source) return nullptr;
    for (EffectItem* item : source->items) {
        auto* number = dynamic_cast<EffectItemNumber*>(item);
        // The first number item of this name decides. If it holds several values or moves, the
        // result is null and no later item is tried; addCurrentPointHandles then falls back to the
        // zoom.
        if (number && number->name == "サイズ")
            return number->values.size() == 1 && number->usesNoMove() ? number : nullptr;
    }
    return nullptr;
}

// Adds the items to a copy, so context.transform stays as it was. The items are taken in the order
// X, Y, Z; missing ones leave their coordinate unchanged and those after the third are ignored.
ObjectTransformContext MoveEffect::getOutputView(EffectContext& context) {
    ObjectTransformContext view = context.transform;
    float* position[] = {&view.x, &view.y, &view.z};
    for (std::size_t i = 0; positionItems && i < positionItems->size() && i < 3; ++i)
        *position[i] += static_cast<float>((*positionItems)[i]->getValue(context));
    return view;
}

// ---- publishing

void MoveEffect::createAnchors(EffectContext& context, const std::shared_ptr<EffectBase>& self, int width, int height) {
    const auto& environment = context.facts.modelFacts("Effect::MoveEffect::createAnchors");
    const auto& placements = context.facts.placements("Effect::MoveEffect::createAnchors");
    auto& list = *context.anchorList;
    const ObjectFrames frames = context.objectFrames();
    // Taken before anything below moves the context, since the time is compared with the stored
    // points here.
    const std::optional<int> handlePoint = pointAt(frames, context.time);
    // Kept in a member because addPointAnchors reads it too: the main anchor depends on
    // anchorsDone alone, the point anchors also on the setting.
    centerAnchor = context.anchorsDone || environment.getEditSettings().displayObjectCenterAnchor;

    ObjectTransformContext placement;
    placements.getObjectTransformContext(context, placement);
    const ControlFacts controls = placements.getControlFacts(placement);
    // Without a camera, and without a group or under one that only moves, the anchors may snap.
    const bool flat = !controls.cameraDirection && (!controls.group || controls.groupTranslationOnly);
    const std::uint32_t pointFlags = flat ? 0x2080000 : AnchorFlag::PerPoint;
    std::uint32_t mainFlags = flat ? 0x6010000 : AnchorFlag::Main;
    const bool focused = environment.isFocusObject(*context.scene, *context.object);
    const bool moving = positionMoves();

    // Without a visibility callback the clipping object counts as visible, and without an
    // installed icon the switch is added with a null picture.
    if (environment.isClippingObject(*context.object) && context.clippingSwitchPending) {
        const bool visible = !placements.getVisibleClippingObject || placements.getVisibleClippingObject();
        list.addHandlerAnchor(context.object, self, Anchor::clippingViewIndex,
                              clippingSwitchIcon.get() ? clippingSwitchIcon.get()(visible) : nullptr);
    }

    // The main anchor: the frame of the image, or a point at the centre once the object's
    // anchors are done.
    ObjectTransformContext shown = placement;
    // Only this copy loses its centre offset. The drag matrix and vectors below are taken from the
    // untouched placement.
    if (context.anchorsDone) shown.centerX = shown.centerY = shown.centerZ = 0;
    const Matrix4 screen = multiply(placements.getObjectWorldMatrix(shown), placements.getViewProjectionMatrix(shown));
    // While the position moves, the anchors of the single points take the drags, so the main one
    // is only shown; the same holds for an object without focus.
    if (!focused || moving) mainFlags |= AnchorFlag::ShowsOnly;
    auto& main =
        context.anchorsDone
            ? addAnchor(list, context.object, self, Anchor::wholeObjectIndex, 0, 0, 0, screen, mainFlags)
            : list.addRectAnchor(context.object, self, Anchor::wholeObjectIndex, width, height, screen, mainFlags);
    // A drag moves the position, seen through the controls' matrices.
    main.dragMatrix = placements.getCameraGroupMatrix(placement);
    // Vector 0 keeps the position at the start and vector 1 the position reached so far. They
    // begin equal, and moveAnchor advances vector 1.
    main.dragVectors[0] = main.dragVectors[1] = {placement.x, placement.y, placement.z, 1};

    if (focused) {
        ObjectTransformContext centre = placement;
        centre.centerX = centre.centerY = centre.centerZ = 0;
        const Matrix4 centred =
            multiply(placements.getObjectWorldMatrix(centre), placements.getViewProjectionMatrix(centre));
        list.addMarkAnchor(this, transformPoint(0, 0, 0, 1, centred));
        if (controls.group)
            list.addMarkAnchor(this, transformPoint(0, 0, 0, 1, controls.groupScreenMatrix),
                               styleColour("CenterGroup"));
        if (controls.cameraDirection && placements.setCameraGuidePoint)
            placements.setCameraGuidePoint(placement, {placement.x, placement.y, placement.z, 1});
        // Comes after the marks and the main anchor because it moves the context to another frame.
        // Between stored points there is no index to give, so the handles carry the whole-object
        // index.
        addCurrentPointHandles(context, self, width, height, handlePoint.value_or(Anchor::wholeObjectIndex));
    }
    if (moving) addPointAnchors(context, self, width, height, pointFlags);
}

// Two points play a part here: the shown point decides where the handles are drawn, while
// handleIndex, found from the context's time, is what the anchors carry into the drag. A point
// that ownsPoint rejects gets no handles.
void MoveEffect::addCurrentPointHandles(EffectContext& context, const std::shared_ptr<EffectBase>& self, int width,
                                        int height, int handleIndex) {
    const ObjectFrames frames = context.objectFrames();
    const int sections = frames.midpointCount() + 1;
    // The point the setting panel shows; without the panel, the one the context's section starts at.
    int shownPoint = context.section.index;
    if (const auto& panel = settingPanelAccess(); panel.currentPoint)
        if (const auto point = panel.currentPoint(*context.object)) shownPoint = *point;
    if (!ownsPoint(shownPoint, sections)) return;

    const auto& placements = context.facts.placements("Effect::MoveEffect::createAnchors");
    // Must come before the placement and the item values are read, since both are evaluated at the
    // context's time.
    moveContextTo(context, frames.pointFrame(shownPoint));
    ObjectTransformContext placement;
    placements.getObjectTransformContext(context, placement);
    const ControlFacts controls = placements.getControlFacts(placement);
    const Matrix4 drag = placements.getCameraGroupMatrix(placement);
    const Vector4 position{placement.x, placement.y, placement.z, 1};
    auto& list = *context.anchorList;
    if (controls.cameraDirection) {
        const std::uint32_t axes[] = {AnchorFlag::AxisX, AnchorFlag::AxisY, AnchorFlag::AxisZ};
        for (int axis = 0; axis < 3; ++axis) {
            Vector4 end = position;
            // The line runs towards minus the axis, as dragAxis expects: from a position of (100,
            // 0, 0) the X handle ends at (60, 0, 0). Both ends use the drag matrix because they
            // lie in the space of the position.
            end[static_cast<std::size_t>(axis)] -= axisLength;
            list.addLineAnchor(transformPoint(position[0], position[1], position[2], 1, drag),
                               transformPoint(end[0], end[1], end[2], 1, drag), context.object, self, handleIndex,
                               position[0], position[1], position[2], drag, AnchorFlag::AxisHandle | axes[axis]);
        }
    }
    // The frame's corners resize: through the local matrix into the space of the position, shown
    // through the whole view, carrying the size or zoom and the position at the start.
    EffectItemNumber* size = sourceSizeItem(context.facts, *context.object);
    EffectItemNumber* scaled = size ? size : zoomItem;
    // Slot 0 holds the size or zoom and slots 1 to 3 hold X, Y and Z. resize reads them back as
    // v[3], so the order must match there.
    Vector4 start{scaled ? static_cast<float>(scaled->getValue(context)) : 0.0f, 0, 0, 0};
    for (std::size_t i = 0; i < positionItems->size() && i < 3; ++i)
        start[i + 1] = static_cast<float>((*positionItems)[i]->getValue(context));
    const Matrix4 local = placements.getObjectLocalMatrix(placement);
    const Matrix4 shown =
        multiply(placements.getObjectWorldMatrix(placement), placements.getViewProjectionMatrix(placement));
    // The SizeItem flag records which item slot 0 came from, so that resize scales the same one.
    list.addFrameAnchors(context.object, self, handleIndex, width, height, position[0], position[1], position[2], start,
                         local, shown, drag, size ? AnchorFlag::SizeItem : 0);
}

void MoveEffect::addPointAnchors(EffectContext& context, const std::shared_ptr<EffectBase>& self, int width, int height,
                                 std::uint32_t flags) {
    const auto& placements = context.facts.placements("Effect::MoveEffect::createAnchors");
    const ObjectFrames frames = context.objectFrames();
    const int sections = frames.midpointCount() + 1;
    auto& list = *context.anchorList;
    // The bound is inclusive because there is one more point than sections: two midpoints make
    // three sections and points 0 to 3.
    for (int point = 0; point <= sections; ++point) {
        if (!ownsPoint(point, sections)) continue;
        // Each point needs its own placement and drag matrix, since the object and its controls
        // may stand elsewhere at that frame. The context is left at the last point visited.
        moveContextTo(context, frames.pointFrame(point));
        ObjectTransformContext placement;
        placements.getObjectTransformContext(context, placement);
        if (centerAnchor) placement.centerX = placement.centerY = placement.centerZ = 0;
        const Matrix4 screen =
            multiply(placements.getObjectWorldMatrix(placement), placements.getViewProjectionMatrix(placement));
        // The start and end show the whole frame, the midpoints a point.
        const bool frame = !centerAnchor && (point == 0 || point == sections);
        auto& item = frame ? list.addRectAnchor(context.object, self, point, width, height, screen, flags)
                           : addAnchor(list, context.object, self, point, 0, 0, 0, screen, flags);
        item.dragMatrix = placements.getCameraGroupMatrix(placement);
        item.dragVectors[0] = item.dragVectors[1] = {placement.x, placement.y, placement.z, 1};
    }
    drawMotionPath(context, self);
}

// Follows the object's origin through the world and view matrices at that time. The context stays
// moved, and the result is not yet divided by w.
Vector4 MoveEffect::getAnchorPosition(EffectContext& context, double time) {
    moveContextTo(context, time);
    const auto& placements = context.facts.placements("Effect::MoveEffect::getAnchorPosition");
    const ObjectTransformContext placement = centredPlacement(context);
    return transformPoint(
        0, 0, 0, 1,
        multiply(placements.getObjectWorldMatrix(placement), placements.getViewProjectionMatrix(placement)));
}

// ---- dragging

void MoveEffect::moveAnchor(Anchor::AnchorEvent& event) {
    if (event.flags & AnchorFlag::Corner) {
        resize(event);
    } else if (event.flags & AnchorFlag::AxisHandle) {
        dragAxis(event);
    } else {
        Vector4 moved = draggedPoint(event);
        // Snapping needs both the anchor's flag and the user's setting. It runs before vector 1 is
        // updated, because snap measures this step from the old value.
        if ((event.flags & AnchorFlag::Snaps) &&
            event.facts.modelFacts("Effect::MoveEffect::moveAnchor").getEditSettings().anchorObjectMoveSnap)
            moved = snap(event, moved);
        // A reference to the stored vector, so the step must be worked out before the assignment
        // below. Measuring from the last position and not from the start makes each event add just
        // its own part: going from 100 to 104 and then to 109 adds 4, then 5.
        const auto& current = event.dragVectors[1];
        const Vector3 step{moved[0] - current[0], moved[1] - current[1], moved[2] - current[2]};
        event.dragVectors[1] = moved;
        addToPosition(event, step);
    }
}

void MoveEffect::resize(Anchor::AnchorEvent& event) {
    if (!event.object) return;
    const auto& v = event.dragVectors;
    // v0 this corner, v2 the opposite one, v4 the position, all at the start and in the space of
    // the position; v3 the size or zoom and X, Y, Z at the start.
    const Vector4 corner = homogenised(projectToViewport(event, v[0], event.dragMatrix));
    const auto start = toPixels(event, v[0], event.dragMatrix);
    const auto now = toPixels(event, corner, event.dragMatrix);
    const auto opposite = toPixels(event, v[2], event.dragMatrix);
    // Measured in pixels on the screen, from the start corner each time. The values below are
    // likewise set from those at the start, so repeated events do not build up.
    const double ratio = resizeRatio(start[0], start[1], now[0], now[1], opposite[0], opposite[1]);
    event.dragVectors[1] = corner;

    const int midpoints = event.facts.framesOf(*event.object).midpointCount();
    EffectItemNumber* size =
        (event.flags & AnchorFlag::SizeItem) ? sourceSizeItem(event.facts, *event.object) : zoomItem;
    if (size) size->setValue(event.index, midpoints, ratio * v[3][0]);
    // The opposite corner stays where it was.
    for (std::size_t i = 0; positionItems && i < positionItems->size() && i < 3; ++i) {
        // Scaling happens about the position, so the position has to move to hold the opposite
        // corner. With the position at 100, that corner at 50 and a ratio of 2, the shift is (50 -
        // 100) * (1 - 2) = 50; the position becomes 150 and the corner, now 100 away, is still at
        // 50.
        const double shift = (v[2][i] - v[4][i]) * (1 - ratio);
        (*positionItems)[i]->setValue(event.index, midpoints, v[3][i + 1] + shift);
    }
}

void MoveEffect::dragAxis(Anchor::AnchorEvent& event) {
    const std::size_t axis = (event.flags & AnchorFlag::AxisX) ? 0 : (event.flags & AnchorFlag::AxisY) ? 1 : 2;
    if (!positionItems || axis >= positionItems->size() || !event.object) return;
    // The handle runs from the position towards minus the axis; moving the mouse along it on the
    // screen lowers the coordinate, at the control's pixel-to-unit factor.
    Vector4 end = event.dragVectors[0];
    end[axis] -= axisLength;
    const auto from = toPixels(event, event.dragVectors[0], event.dragMatrix);
    const auto to = toPixels(event, end, event.dragMatrix);
    const double length = std::hypot(to[0] - from[0], to[1] - from[1]);
    // An axis that points straight along the view has no direction on the screen to measure the
    // mouse against.
    if (length == 0) return;
    // The part of the mouse step that lies along the handle. For a handle drawn from (0, 0) to
    // (-30, 0), a step of 6 to the right gives -6; negated below, it raises the coordinate by 6
    // times the factor.
    const double along = (event.stepX * (to[0] - from[0]) + event.stepY * (to[1] - from[1])) / length;
    const double factor = event.dragVectors[2][0];
    (*positionItems)[axis]->updateValue(event.index, event.facts.framesOf(*event.object).midpointCount(),
                                        -along * factor);
}

// Works in coordinates divided by w, where the area spans -1 to 1, and turns the corrected point
// back into the space of the position at the end. Without a control, a match or an invertible
// matrix, the point comes back unchanged.
Vector4 MoveEffect::snap(const Anchor::AnchorEvent& event, const Vector4& point) const {
    if (!event.control) return point;
    const auto& view = *event.control;
    const Vector4 clip = transformPoint(point[0], point[1], point[2], 1, event.dragMatrix);
    if (clip[3] == 0) return point;
    const Anchor::AnchorPoint target{clip[0] / clip[3], clip[1] / clip[3]};
    // What moves: the dragged anchor's own corners, carried along by this step, else its point.
    const Vector4 before = event.dragVectors[1];
    const Vector4 beforeClip = transformPoint(before[0], before[1], before[2], 1, event.dragMatrix);
    const float shiftX = target.x - beforeClip[0] / beforeClip[3], shiftY = target.y - beforeClip[1] / beforeClip[3];
    std::vector<Anchor::AnchorPoint> moving;
    // The hit list still holds the anchor as it was before this step, so its corners are shifted
    // by the distance the point has moved.
    for (const Anchor::AnchorItem* item : view.hitList) {
        if (item->object != event.object || item->effect != event.effect || item->index != event.index ||
            item->flags != event.flags)
            continue;
        for (const auto& corner : item->snapPoints) moving.push_back({corner.x + shiftX, corner.y + shiftY});
    }
    if (moving.empty()) moving.push_back(target);

    // Other objects' corners when the anchor snaps to them, and the frame's own corners.
    const bool toOthers = event.flags & AnchorFlag::SnapsToOthers;
    const auto half = halfArea(event);
    // Turns the pixel reach into divided coordinates: in an area 800 wide, 8 pixels are 8 / 400 =
    // 0.02.
    const float reachX = snapReach / half[0], reachY = snapReach / half[1];
    std::optional<float> snapX, snapY;
    for (const auto& candidate : view.snapList) {
        if (candidate.object) {
            if (!toOthers || candidate.object == event.object.get()) continue;
            // Objects dragged together move along with this one, so their corners are no fixed
            // target.
            if (std::find(view.draggedObjects.begin(), view.draggedObjects.end(), candidate.object) !=
                view.draggedObjects.end())
                continue;
        }
        for (const auto& m : moving) {
            // The axes snap separately, so X may come from one candidate and Y from another. A
            // later match in the list replaces an earlier one.
            if (std::abs(candidate.x - m.x) < reachX) snapX = candidate.x - m.x;
            if (std::abs(candidate.y - m.y) < reachY) snapY = candidate.y - m.y;
        }
    }
    if (!snapX && !snapY) return point;
    Vector4 snapped = clip;
    // The offset was found after the division by w, so it is multiplied by w to fit the undivided
    // point: 0.01 at a w of 2 adds 0.02. Depth and w stay as they were.
    snapped[0] += snapX.value_or(0) * clip[3];
    snapped[1] += snapY.value_or(0) * clip[3];
    Matrix4 inverse;
    if (!invert(event.dragMatrix, inverse)) return point;
    return homogenised(transformPoint(snapped[0], snapped[1], snapped[2], snapped[3], inverse));
}

} // namespace Effect
