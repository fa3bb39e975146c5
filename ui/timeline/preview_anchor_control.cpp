/*
 * Places the anchors of a preview frame on screen, finds the one under the pointer, turns presses
 * and drags into events for the effects, and draws the result. setImageRect only stores the
 * geometry; layoutAnchors then computes screen points and refills the hit and snap lists, which
 * hit testing and dragging read. The hit list and the hover point into anchors, so layoutAnchors
 * must run again after anchors changes and before either is used. A press acts on the hovered
 * anchor: beginAnchorDrag queues one event per dragged anchor, moveAnchorDrag sends them with new
 * offsets, and endAnchorDrag clears them and commits the undo step.
 */
#include "ui/timeline/preview_anchor_control.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <cairo.h>

#include "effect/anchor_effect_base.h"
#include "effect/effect_base.h"
#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "render/placement.h"
#include "ui/window/brush_set.h"
#include "ui/window/tool_tips.h"
#include "ui/window/virtual_keys.h"
#include "ui/window/window_service.h"

namespace Anchor {
namespace {

constexpr float smallestAreaSide = 16.0f; // pixels
// Half of smallestAreaSide, so a 16 pixel square, whose edges lie exactly 8 from its centre, is
// left as it is, while a 15 pixel one at 7.5 is enlarged.
constexpr float closestAreaEdge = 8.0f; // pixels from the centre
constexpr float axisHandleLength = 40.0f; // pixels of a rescaled axis handle
constexpr float cornerSpacing = 16.0f; // pixels between a corner handle and its neighbours

float squared(float x, float y) { return x * x + y * y; }

// The distance from c to the line through a and b (to a when they coincide).
float distanceToLine(AnchorPoint a, AnchorPoint b, AnchorPoint c) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(squared(dx, dy));
    if (length == 0) return std::sqrt(squared(c.x - a.x, c.y - a.y));
    // The cross product is twice the area of the triangle a, b, c; divided by the base it gives
    // the height. For a = (0, 0), b = (10, 0), c = (3, 4) that is 40 / 10 = 4.
    return std::fabs(dx * (c.y - a.y) - dy * (c.x - a.x)) / length;
}

// A projected area so small or thin that it could hardly be hit becomes a rectangle along its
// longest edge with sides of at least 16 pixels.
void enlargeSmallArea(AnchorItem& item) {
    auto& points = item.screenPoints;
    const AnchorPoint c = item.screenCentre;
    bool small = false;
    for (std::size_t i = 0; i < points.size() && !small; ++i) {
        // The whole-area test takes a corner less than one pixel from the centre, which means the
        // projection has collapsed, or an edge line that passes too near the centre.
        if (squared(points[i].x - c.x, points[i].y - c.y) < 1.0f) small = true;
        if (distanceToLine(points[i], points[(i + 1) % points.size()], c) < closestAreaEdge) small = true;
    }
    if (!small) return;
    // The x axis is the starting direction, so an area whose points all coincide still has a valid
    // unit vector and no division by a zero length takes place.
    float longest = 0, ux = 1, uy = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const AnchorPoint a = points[i], b = points[(i + 1) % points.size()];
        const float length = std::sqrt(squared(b.x - a.x, b.y - a.y));
        if (length > longest) {
            longest = length;
            ux = (b.x - a.x) / length;
            uy = (b.y - a.y) / length;
        }
    }
    // Extents along the edge (u) and across it (v); all points on one spot leave u = x.
    float minU = 0, maxU = 0, minV = 0, maxV = 0;
    // The extents start at 0, so the rectangle always includes the old centre. Both axes are unit
    // vectors at right angles, which keeps u and v in pixels.
    for (const auto& p : points) {
        const float u = (p.x - c.x) * ux + (p.y - c.y) * uy;
        const float v = -(p.x - c.x) * uy + (p.y - c.y) * ux;
        minU = std::min(minU, u), maxU = std::max(maxU, u), minV = std::min(minV, v), maxV = std::max(maxV, v);
    }
    // Widens a range evenly on both sides up to the smallest side: -1 to 3 is 4 long, 12 are
    // missing, so it becomes -7 to 9. A range that is long enough stays unchanged.
    const auto grow = [](float& low, float& high) {
        if (high - low >= smallestAreaSide) return;
        const float missing = (smallestAreaSide - (high - low)) / 2;
        low -= missing;
        high += missing;
    };
    grow(minU, maxU);
    grow(minV, maxV);
    const auto at = [&](float u, float v) { return AnchorPoint{c.x + u * ux - v * uy, c.y + u * uy + v * ux}; };
    // The area now has exactly four corners, whatever it had before, so the centre is averaged
    // again over 4; the hit key and the radius are measured from it.
    points = {at(minU, minV), at(maxU, minV), at(maxU, maxV), at(minU, maxV)};
    float sx = 0, sy = 0;
    for (const auto& p : points) sx += p.x, sy += p.y;
    item.screenCentre = {sx / 4, sy / 4};
}

// Nonzero winding of the closed polygon around (x, y).
int windingNumber(const std::vector<AnchorPoint>& points, float x, float y) {
    // Each edge counts on a half-open range of y, including its lower value and excluding its
    // upper one, so a ray through a shared corner is not counted twice. The sign of side keeps
    // only crossings on one side of the point; both drawing directions give a nonzero result
    // inside.
    int winding = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const AnchorPoint a = points[i], b = points[(i + 1) % points.size()];
        const float side = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
        if (a.y <= y) {
            if (b.y > y && side > 0) ++winding;
        } else if (b.y <= y && side < 0) {
            --winding;
        }
    }
    return winding;
}

// Indices from 0 up to, but not including, wholeObjectIndex belong to section points. Negative
// indices and those from wholeObjectIndex on do not.
bool hasSection(const AnchorItem& item) { return item.index >= 0 && item.index < wholeObjectIndex; }

// styleBrush gives null for a key that is not in the table; the anchor is then drawn in opaque
// white instead of with whatever source was set last.
void setSource(cairo_t* context, cairo_pattern_t* brush) {
    if (brush)
        cairo_set_source(context, brush);
    else
        cairo_set_source_rgba(context, 1, 1, 1, 1);
}

void setColour(cairo_t* context, const std::array<float, 4>& colour) {
    cairo_set_source_rgba(context, colour[0], colour[1], colour[2], colour[3]);
}

void strokeWith(cairo_t* context, float width, bool dashed) {
    cairo_set_line_width(context, width);
    if (dashed) {
        // Dashes of 3 on and 3 off, in stroke widths.
        const double dashes[] = {3.0 * width, 3.0 * width};
        cairo_set_dash(context, dashes, 2, 0);
    } else {
        cairo_set_dash(context, nullptr, 0, 0);
    }
    // Stroking also clears the current path, so a caller that wants a second pass has to build the
    // path again.
    cairo_stroke(context);
}

void circlePath(cairo_t* context, AnchorPoint p, float radius) {
    // Without a new sub-path, cairo would join the current point to the start of the arc with a
    // line, which would show in the mark that combines a cross and a circle.
    cairo_new_sub_path(context);
    cairo_arc(context, p.x, p.y, radius, 0, 2 * M_PI);
}

} // namespace

// Maps points from -1 to 1 with y upwards to pixels with y downwards, around the centre (cx, cy)
// with half sizes hw and hh. With cx = hw = 400 and cy = hh = 300, the point (0.5, 0.5) lands on
// (600, 150). Some kinds are then adjusted so that they stay large enough to hit.
void updateScreenPoints(AnchorItem& item, float cx, float cy, float hw, float hh) {
    item.screenPoints.resize(item.points.size());
    float sx = 0, sy = 0;
    for (std::size_t i = 0; i < item.points.size(); ++i) {
        item.screenPoints[i] = {cx + item.points[i].x * hw, cy - item.points[i].y * hh};
        sx += item.screenPoints[i].x;
        sy += item.screenPoints[i].y;
    }
    // At least 1, so that an item without points gets the centre (0, 0) instead of a division by
    // zero.
    const float count = static_cast<float>(std::max<std::size_t>(item.points.size(), 1));
    item.screenCentre = {sx / count, sy / count};
    item.screenRadius = 0;
    auto& p = item.screenPoints;
    switch (item.kind) {
    case Kind::Rect:
        if (p.empty()) break;
        enlargeSmallArea(item);
        // The radius is the distance to the farthest corner, taken after the enlargement;
        // findAnchorAt uses it to prefer smaller areas.
        for (const auto& point : p)
            item.screenRadius = std::max(
                item.screenRadius, std::sqrt(squared(point.x - item.screenCentre.x, point.y - item.screenCentre.y)));
        break;
    case Kind::Line: {
        if (p.size() < 3) break;
        // The distance from p[0] to p[2] on screen is the scale by which the handle is divided.
        // With p[1] 8000 pixels from the start and p[2] 200 pixels from it, the handle becomes 40
        // long, and its drag factor is 40 / 40 = 1.
        const float unit = std::sqrt(squared(p[2].x - p[0].x, p[2].y - p[0].y));
        p[1] = unit > 0 ? AnchorPoint{p[0].x + (p[1].x - p[0].x) / unit, p[0].y + (p[1].y - p[0].y) / unit} : p[0];
        // A handle whose end fell onto its start has no length to measure a drag by: factor 0,
        // and it is never hit.
        const float length = std::sqrt(squared(p[1].x - p[0].x, p[1].y - p[0].y));
        item.dragVectors[2] = {length > 0 ? axisHandleLength / length : 0.0f, 0, 0, 0};
        break;
    }
    case Kind::Corner:
        for (std::size_t n = 1; n < p.size(); ++n) {
            // The corner moves away from each neighbour by half of what is missing to 16 pixels:
            // at a distance of 8 it moves 4. Later neighbours are measured from the corner as
            // already moved. Coinciding points give no direction and are skipped.
            const float dx = p[0].x - p[n].x, dy = p[0].y - p[n].y;
            const float d = std::sqrt(squared(dx, dy));
            if (d >= cornerSpacing || d == 0) continue;
            const float push = (cornerSpacing - d) * 0.5f / d;
            p[0].x += dx * push;
            p[0].y += dy * push;
        }
        break;
    default: break;
    }
}

// Uses the results of updateScreenPoints, so the item must have been laid out. Kinds that are not
// listed cannot be hit. The point reaches are squared distances: 25, 400, 100 and 1296 stand for
// 5, 20, 10 and 36 pixels, the radii drawAnchor uses, and the corner's 6 is half its drawn square.
// Change both places together.
bool hitTest(const AnchorItem& item, float x, float y) {
    const auto& p = item.screenPoints;
    if (p.empty()) return false;
    const auto within = [&](AnchorPoint at, float reach) { return squared(x - at.x, y - at.y) <= reach; };
    switch (item.kind) {
    case Kind::Handler: return p.size() >= 2 && p[0].x <= x && x <= p[1].x && p[0].y <= y && y <= p[1].y;
    case Kind::Line: return p.size() >= 2 && item.dragVectors[2][0] != 0 && within(p[1], 25);
    case Kind::Corner: return std::fabs(p[0].x - x) <= 6 && std::fabs(p[0].y - y) <= 6;
    case Kind::ObjectPoint: return within(p[0], 400);
    case Kind::ClipPoint: return within(p[0], 100);
    case Kind::Point: return within(p[0], 1296);
    case Kind::Rect: return p.size() >= 3 && windingNumber(p, x, y) != 0;
    default: return false;
    }
}

AnchorControl::AnchorControl(Edit::EditService* edit) : edit_(edit) {}

// Looks the key up by its text, because the window's brushes are addressed by their position in
// the table. An unknown key gives null, which setSource accepts.
cairo_pattern_t* AnchorControl::styleBrush(const char* key) const {
    const auto& table = Window::BrushSet::table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (std::string_view(table[i].key) == key) return Window::styleBrush(i);
    return nullptr;
}

Effect::EffectFacts AnchorControl::eventFacts() const { return Render::effectFacts(); }

// Only stores the values; anchors keep their old screen positions until layoutAnchors runs.
void AnchorControl::setImageRect(float left, float top, float right, float bottom, float controlWidth,
                                 float controlHeight) {
    view_.left = left;
    view_.top = top;
    view_.right = right;
    view_.bottom = bottom;
    controlWidth_ = controlWidth;
    controlHeight_ = controlHeight;
}

void AnchorControl::layoutAnchors() {
    view_.hitList.clear();
    view_.snapList.clear();
    const float cx = (view_.left + view_.right) / 2, cy = (view_.top + view_.bottom) / 2;
    // An empty or inverted image rectangle counts as one pixel wide or high, so the half sizes
    // never fall below 0.5 and the mapping does not flip.
    const float hw = std::max(1.0f, view_.right - view_.left) / 2, hh = std::max(1.0f, view_.bottom - view_.top) / 2;
    // Docked anchors start at the top of the image, or at the top of the control when the image
    // reaches above it.
    float dockedY = std::max(view_.top, 0.0f);
    for (auto& item : anchors) {
        if (item.flags & ControlFlag::Docked) {
            // For a docked anchor points[1] holds its width and height in pixels, not a position;
            // 32 by 32 applies when it is absent. They are stacked downwards at the right edge:
            // with the image ending at 900 in a control 800 wide, a 32 pixel button spans x 768 to
            // 800, and the next begins where its height ends.
            const float w = item.points.size() >= 2 ? item.points[1].x : 32.0f;
            const float h = item.points.size() >= 2 ? item.points[1].y : 32.0f;
            const float x1 = std::min(view_.right, controlWidth_);
            item.screenPoints = {{x1 - w, dockedY}, {x1, dockedY + h}};
            item.screenCentre = {x1 - w / 2, dockedY + h / 2};
            item.screenRadius = 0;
            dockedY += h;
        } else {
            updateScreenPoints(item, cx, cy, hw, hh);
        }
        // An anchor without an effect has nobody to receive its events, so it is drawn but cannot
        // be hovered, pressed or dragged.
        if (item.effect) view_.hitList.push_back(&item);
        if (item.flags & ControlFlag::OffersSnaps)
            for (const auto& snap : item.snapPoints) view_.snapList.push_back({item.object.get(), snap.x, snap.y});
    }
    // These two snap points belong to no object; updateScreenPoints would map (1, 1) and (-1, -1)
    // to opposite corners of the image.
    view_.snapList.push_back({nullptr, 1.0f, 1.0f});
    view_.snapList.push_back({nullptr, -1.0f, -1.0f});
    if (!hover_) return;
    // The old pointer may refer to an item of the previous frame, so it is dropped without being
    // read. The saved effect, index and flags find the same anchor in the new list, and the hover
    // survives a change of frame.
    hover_ = nullptr;
    for (const AnchorItem* item : view_.hitList)
        if (item->effect == hoverEffect_ && item->index == hoverIndex_ && item->flags == hoverFlags_) {
            hover_ = const_cast<AnchorItem*>(item);
            return;
        }
    hoverEffect_.reset();
    // The hovered anchor left with its frame (its object ended during playback): so does its tip.
    Window::ToolTips::hideAtMouseMove();
}

bool AnchorControl::isFocusObject(const AnchorItem& item) const {
    if (!edit_ || !item.object) return false;
    const auto scene = edit_->getCurrentScene();
    return scene && scene->focusObject == item.object;
}

AnchorItem* AnchorControl::findAnchorAt(int x, int y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    AnchorItem* best = nullptr;
    float bestKey = 0;
    bool bestFocus = false;
    for (const AnchorItem* candidate : view_.hitList) {
        if ((candidate->flags & ControlFlag::NeverHit) || !hitTest(*candidate, fx, fy)) continue;
        // Smaller is better: the squared distance to the centre plus twice the radius. Between two
        // areas of one object, one with radius 50 hit 10 pixels off centre has 100 + 100 = 200 and
        // wins over one with radius 100 hit 5 pixels off, at 25 + 200 = 225.
        const float key =
            squared(fx - candidate->screenCentre.x, fy - candidate->screenCentre.y) + 2 * candidate->screenRadius;
        const bool focus = isFocusObject(*candidate);
        // The areas of two objects under the pointer: the one drawn later lies on top, where the user
        // sees it, whichever centre is nearer. The list holds the anchors in the order the frame was
        // drawn.
        const bool onTop =
            best && candidate->kind == Kind::Rect && best->kind == Kind::Rect && candidate->object != best->object;
        // The lower kind wins first, matching drawAnchors, which paints lower kinds on top. Within
        // a kind come the later of two objects' areas, then the smaller key, then the focus
        // object, then the lower index; a full tie keeps the earlier candidate.
        const bool better =
            !best || candidate->kind < best->kind ||
            (candidate->kind == best->kind &&
             (onTop || key < bestKey ||
              (key == bestKey && (focus > bestFocus || (focus == bestFocus && candidate->index < best->index)))));
        if (better) {
            best = const_cast<AnchorItem*>(candidate);
            bestKey = key;
            bestFocus = focus;
        }
    }
    return best;
}

// hitTest never matches this kind, so it has to be searched for by kind instead of by position.
AnchorItem* AnchorControl::findCameraAnchor() {
    for (const AnchorItem* item : view_.hitList)
        if (item->kind == Kind::CameraView) return const_cast<AnchorItem*>(item);
    return nullptr;
}

// Returns whether the hover changed. The effect, index and flags are saved beside the pointer
// because layoutAnchors needs them once the pointer is stale.
bool AnchorControl::setHoverAnchor(AnchorItem* item) {
    if (item == hover_) return false;
    // A tip tells of the anchor it was shown for.
    Window::ToolTips::hideAtMouseMove();
    hover_ = item;
    if (item) {
        hoverEffect_ = item->effect;
        hoverIndex_ = item->index;
        hoverFlags_ = item->flags;
    } else {
        hoverEffect_.reset();
    }
    return true;
}

void AnchorControl::clearHoverAnchor() { setHoverAnchor(nullptr); }

bool AnchorControl::sendEvent(AnchorEvent& event) {
    // The facts and modifier keys are read again for every event, so a key pressed or released
    // during a drag counts from the next step on. The result is false when there is no effect or
    // the effect did not take the event.
    event.facts = eventFacts();
    event.shift = keyHeld(Control::Key::shift);
    event.ctrl = keyHeld(Control::Key::control);
    return event.effect && event.effect->anchorEvent(event);
}

// Adds to both lists together; endAnchorDrag and the start of a left drag clear them together too.
// An object appears once per queued anchor, so it can occur more than once.
void AnchorControl::queueDrag(const AnchorItem& item, int type) {
    events_.emplace_back(item, type, &view_);
    view_.draggedObjects.push_back(item.object.get());
}

bool AnchorControl::isSelectedObjectAnchor(const AnchorItem& item) const {
    return (item.flags & ControlFlag::ObjectAnchor) && item.index == wholeObjectIndex && item.object &&
           item.object->selected;
}

AnchorItem* AnchorControl::wholeObjectAnchorOf(const AnchorItem& item) {
    for (const AnchorItem* candidate : view_.hitList)
        if (candidate->index == wholeObjectIndex && candidate->object == item.object &&
            candidate->effect == item.effect)
            return const_cast<AnchorItem*>(candidate);
    return nullptr;
}

// Gives null while Ctrl is held and for anchors with an index above wholeObjectIndex. A section
// point answers through its whole-object anchor, and gives null when the hit list has none.
std::shared_ptr<Edit::Object> AnchorControl::contextObjectAt(int x, int y) {
    if (keyHeld(Control::Key::control)) return nullptr;
    const AnchorItem* item = findAnchorAt(x, y);
    if (!item || item->index > wholeObjectIndex) return nullptr;
    if (item->index != wholeObjectIndex) item = wholeObjectAnchorOf(*item);
    return item ? item->object : nullptr;
}

void AnchorControl::pressAnchor(int x, int y) {
    // The hovered anchor is pressed, not one searched for at (x, y), so what reacts is what is
    // highlighted. The hover must therefore be up to date before the press.
    AnchorItem* item = hover_;
    if (item && keyHeld(Control::Key::control)) {
        // A section point stands for its object's whole-object anchor of the same effect.
        if (item->index > wholeObjectIndex)
            item = nullptr;
        else if (item->index != wholeObjectIndex)
            item = wholeObjectAnchorOf(*item);
    }
    if (item) {
        beginAnchorDrag(x, y, 1, item);
        return;
    }
    // With no anchor to press, a double click moves the focus to the object of the camera view, if
    // the frame has one.
    if (isDoubleClick() && edit_)
        if (const AnchorItem* camera = findCameraAnchor()) edit_->setFocusObject(camera->object);
}

void AnchorControl::beginAnchorDrag(int /*x*/, int /*y*/, int button, AnchorItem* pressed) {
    // A second button pressed during a drag must not replace the queued events or open another
    // undo step.
    if (dragState_ != idle) return;
    lastX_ = lastY_ = 0;
    if (!pressed) {
        // The mouse drag starts, but dragState_ stays idle, so moveAnchorDrag and endAnchorDrag do
        // nothing for it.
        startMouseDrag(false);
        return;
    }
    Undo::UndoService* undo = edit_ ? edit_->undoService : nullptr;
    // Events may change the model and the focus; the item's list stays until the next frame, but
    // the copy keeps what the press needs.
    const std::shared_ptr<Edit::Object> object = pressed->object;
    const std::shared_ptr<Effect::EffectBase> effect = pressed->effect;
    const std::uint32_t flags = pressed->flags;
    // The right button drags only the pressed anchor, whatever is selected, and sends neither a
    // click nor a change of focus or selection.
    if (button == 2) {
        queueDrag(*pressed, EventType::RightDrag);
        startMouseDrag(true);
        dragState_ = rightDrag;
        if (undo) {
            undo->beginStep();
            undo->addEffectUpdate(effect);
        }
        return;
    }
    // A button acts at once on the press and starts no drag or undo step.
    if (flags & ControlFlag::Button) {
        AnchorEvent click(*pressed, EventType::Click, &view_);
        sendEvent(click);
        return;
    }
    const bool doubleClick = isDoubleClick();
    if (!keyHeld(Control::Key::control) && edit_) {
        const bool single = edit_->config.singleClickFocusAnchorObject != 0;
        // With the option on, a single click sets the focus; with it off, a double click does. The
        // double click under the single-click option changes nothing here, as its first click
        // already had its turn.
        if (single != doubleClick) edit_->setFocusObject(object);
    }
    if (doubleClick) {
        AnchorEvent event(*pressed, EventType::DoubleClick, &view_);
        // An effect that handles the double click ends the press here; otherwise it goes on as the
        // start of a drag.
        if (sendEvent(event)) return;
    } else {
        if ((flags & ControlFlag::ObjectAnchor) && edit_)
            edit_->addSelectObject(selectionControl(), object, edit_->config.clickAnchorObjectSelectGroup != 0);
        AnchorEvent click(*pressed, EventType::Click, &view_);
        sendEvent(click);
    }
    startMouseDrag(true);
    // The lists are filled only now, after the click has changed the selection, so the drag covers
    // the objects selected at this moment.
    events_.clear();
    view_.draggedObjects.clear();
    const auto scene = edit_ ? edit_->getCurrentScene() : nullptr;
    if (scene && !scene->selection.objects.empty() && (flags & ControlFlag::ObjectAnchor)) {
        for (const AnchorItem* item : view_.hitList)
            if (isSelectedObjectAnchor(*item)) queueDrag(*item, EventType::Drag);
        // The selection may have no whole-object anchor in this frame. The state then stays idle,
        // and neither moves nor an undo step follow.
        if (events_.empty()) return;
    } else {
        queueDrag(*pressed, EventType::Drag);
    }
    dragState_ = leftDrag;
    if (!undo) return;
    // The step opens before the first move and holds the effect of each dragged anchor, so undoing
    // it reverts them together. endAnchorDrag commits it.
    undo->beginStep();
    for (const auto& event : events_) undo->addEffectUpdate(event.effect);
    // A resize of an output also changes its source's size.
    if (events_.size() == 1 && (flags & ControlFlag::SizeItem) && effect &&
        effect->role == Effect::EffectRole::Output && object && !object->effects.empty())
        undo->addEffectUpdate(object->effects.front());
}

// Takes the offset since the press, not since the last move, and works out each event's step from
// the total it had before. Totals of 10 and then 14 give steps of 10 and 4, so repeated calls with
// the same offset move nothing.
void AnchorControl::moveAnchorDrag(int totalX, int totalY) {
    if (dragState_ == idle) return;
    // Stored before Shift is applied, so that nudgeAnchorDrag continues from the full offset.
    lastX_ = totalX;
    lastY_ = totalY;
    int x = totalX, y = totalY;
    // Shift keeps only the larger direction, and x on a tie. Pressed at an offset of (10, 3), it
    // makes the total (10, 0) and the next step -3 in y, which takes back the sideways part
    // already applied.
    if (keyHeld(Control::Key::shift)) {
        if (std::abs(x) < std::abs(y))
            x = 0;
        else
            y = 0;
    }
    std::exception_ptr failure;
    {
        Edit::UpdateSection section;
        try {
            if (edit_) {
                edit_->beginUpdateSection(section);
                section.refreshSettingValues = true;
                section.updateColorWindow = true;
                section.notifyObject = true;
            }
            for (auto& event : events_) {
                // Such an anchor follows the pointer in both directions even while Shift is held.
                const bool raw = event.flags & ControlFlag::RawOffset;
                const int newX = raw ? totalX : x, newY = raw ? totalY : y;
                event.stepX = newX - event.totalX;
                event.stepY = newY - event.totalY;
                event.totalX = newX;
                event.totalY = newY;
                event.section = section.isOpen() ? &section : nullptr;
                sendEvent(event);
                // The section ends with this block while the events live on to the next move, so
                // they must not keep its address.
                event.section = nullptr;
            }
        } catch (...) {
            // The exception is held back so that the update section is still closed below. If
            // closing fails as well, the first error is the one reported.
            failure = std::current_exception();
        }
        if (edit_ && section.isOpen()) {
            try {
                edit_->endUpdateSection(section);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
    }
    if (failure) {
        failDrag(failure);
        return;
    }
    // Called after each successful move, also with false when no event is refused, so the display
    // can follow the drag in both directions.
    if (dragRefused)
        showDragRefused(std::any_of(events_.begin(), events_.end(),
                                    [this](const AnchorEvent& event) { return dragRefused(event); }));
}

void AnchorControl::failDrag(const std::exception_ptr& failure) {
    // An effect that fails in one step would fail in every following one: the drag ends here,
    // keeping what was applied as one undo step, and the user sees the error once.
    endAnchorDrag();
    cancelMouseDrag();
    // Shown last: the drag is idle by now, so moves that arrive while the dialog is open are
    // ignored.
    System::showExceptionDialog(System::exceptionText(failure));
}

// Moves the drag by one pixel from its last offset: left at (12, 5) sends (11, 5). Returns false
// for other keys and when nothing is being dragged, so the caller can use the key otherwise.
bool AnchorControl::nudgeAnchorDrag(unsigned key) {
    if (dragState_ == idle) return false;
    int x = lastX_, y = lastY_;
    switch (key) {
    case Control::Key::left: --x; break;
    case Control::Key::up: --y; break;
    case Control::Key::right: ++x; break;
    case Control::Key::down: ++y; break;
    default: return false;
    }
    moveAnchorDrag(x, y);
    return true;
}

void AnchorControl::endAnchorDrag() {
    if (dragState_ == idle) return;
    events_.clear();
    view_.draggedObjects.clear();
    dragState_ = idle;
    // A drag without an undo service, or whose step is no longer recording, has nothing to commit.
    // Nothing is rolled back here: what the moves applied stays.
    if (edit_ && edit_->undoService && edit_->undoService->isRecording()) edit_->undoService->commit();
}

// Gives a key for styleBrush, not a brush. For section points the current one is \"AnchorIn\", and
// in view mode 2 the one after it is \"AnchorOut\": with current 1, index 1 and index 2. Without a
// current point they use the plain key.
const char* AnchorControl::getAnchorBrush(const AnchorItem& item) const {
    if ((item.kind == Kind::Point || item.kind == Kind::Rect) && hasSection(item) && item.object) {
        const auto& panel = Effect::settingPanelAccess();
        if (panel.currentPoint)
            if (const auto current = panel.currentPoint(*item.object)) {
                if (item.index == *current) return "AnchorIn";
                if (panel.sectionViewMode && panel.sectionViewMode() == 2 && item.index == *current + 1)
                    return "AnchorOut";
            }
        return "Anchor";
    }
    if (item.kind == Kind::Line) {
        if (item.flags & ControlFlag::AxisX) return "HandleX";
        if (item.flags & ControlFlag::AxisY) return "HandleY";
        if (item.flags & ControlFlag::AxisZ) return "HandleZ";
    }
    return "Anchor";
}

void AnchorControl::drawAnchor(cairo_t* context, const AnchorItem& item, cairo_pattern_t* brush, float width,
                               bool dashed, bool hovered) {
    const auto& p = item.screenPoints;
    if (p.empty() && item.kind != Kind::CameraView) return;
    cairo_pattern_t* edge = styleBrush("AnchorEdge");
    // Every shape goes down twice: in the dark edge colour, slightly wider, then in its own.
    const auto twice = [&](const auto& path, float edgeWidth, float ownWidth, bool ownDashed, const auto& ownSource) {
        path();
        setSource(context, edge);
        strokeWith(context, edgeWidth, ownDashed);
        path();
        ownSource();
        strokeWith(context, ownWidth, ownDashed);
    };
    const auto own = [&] { setSource(context, brush); };
    const auto colour = [&] { setColour(context, item.colour); };
    switch (item.kind) {
    case Kind::Handler:
        if (p.size() < 2) break;
        // The hovered pass draws only the frame; the picture comes from the normal pass before it,
        // in drawAnchors.
        if (hovered) {
            const auto rect = [&] { cairo_rectangle(context, p[0].x, p[0].y, p[1].x - p[0].x, p[1].y - p[0].y); };
            twice(rect, 2.8f, 2.2f, false, own);
        } else if (item.icon) {
            const int iw = cairo_image_surface_get_width(item.icon), ih = cairo_image_surface_get_height(item.icon);
            if (iw <= 0 || ih <= 0) break;
            cairo_save(context);
            // The icon is scaled to fill the button's rectangle whatever its own size; save and
            // restore keep the scaling from later shapes.
            cairo_translate(context, p[0].x, p[0].y);
            cairo_scale(context, (p[1].x - p[0].x) / iw, (p[1].y - p[0].y) / ih);
            cairo_set_source_surface(context, item.icon, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_BILINEAR);
            cairo_paint(context);
            cairo_restore(context);
        }
        break;
    case Kind::Mark: {
        const auto mark = [&] {
            cairo_move_to(context, p[0].x - 8, p[0].y);
            cairo_line_to(context, p[0].x + 8, p[0].y);
            cairo_move_to(context, p[0].x, p[0].y - 8);
            cairo_line_to(context, p[0].x, p[0].y + 8);
            circlePath(context, p[0], 4);
        };
        twice(mark, 2.8f, 2.2f, false, own);
        break;
    }
    case Kind::ColouredMark: twice([&] { circlePath(context, p[0], 4); }, 2.8f, 2.2f, false, colour); break;
    case Kind::Line:
        if (p.size() < 2) break;
        cairo_move_to(context, p[0].x, p[0].y);
        cairo_line_to(context, p[1].x, p[1].y);
        setSource(context, edge);
        strokeWith(context, 2.8f, false);
        // The end circle is 5.3 in the edge colour under 5 in the handle's own, the same 0.3 pixel
        // rim as along the line. The inner radius equals the reach in hitTest.
        circlePath(context, p[1], 5.3f);
        cairo_fill(context);
        cairo_move_to(context, p[0].x, p[0].y);
        cairo_line_to(context, p[1].x, p[1].y);
        own();
        strokeWith(context, 2.2f, false);
        circlePath(context, p[1], 5);
        cairo_fill(context);
        break;
    case Kind::Corner: {
        const auto square = [&] { cairo_rectangle(context, p[0].x - 6, p[0].y - 6, 12, 12); };
        if (hovered) {
            square();
            own();
            cairo_fill(context);
        } else {
            twice(square, width + 0.6f, width, false, own);
        }
        break;
    }
    case Kind::ObjectPoint:
    case Kind::ClipPoint:
    case Kind::Point: {
        const float radius = item.kind == Kind::ObjectPoint ? 20.0f : item.kind == Kind::ClipPoint ? 10.0f : 36.0f;
        twice([&] { circlePath(context, p[0], radius); }, width + 0.6f, width, dashed, own);
        break;
    }
    case Kind::Rect: {
        const auto polygon = [&] {
            cairo_move_to(context, p[0].x, p[0].y);
            for (std::size_t i = 1; i < p.size(); ++i) cairo_line_to(context, p[i].x, p[i].y);
            cairo_close_path(context);
        };
        twice(polygon, width + 0.6f, width, dashed, own);
        break;
    }
    case Kind::ColouredPath:
    case Kind::Path: {
        const auto path = [&] {
            cairo_move_to(context, p[0].x, p[0].y);
            for (std::size_t i = 1; i < p.size(); ++i) cairo_line_to(context, p[i].x, p[i].y);
        };
        if (item.kind == Kind::ColouredPath) {
            twice(path, width + 0.6f, width, dashed, colour);
        } else {
            cairo_pattern_t* line = styleBrush("AnchorLine");
            twice(path, 2.8f, 2.2f, false, [&] { setSource(context, line); });
        }
        break;
    }
    case Kind::Dot:
        circlePath(context, p[0], 3.3f);
        setSource(context, edge);
        cairo_fill(context);
        circlePath(context, p[0], 3);
        own();
        cairo_fill(context);
        break;
    default: break;
    }
    // Dashes stay set in a cairo context, so they are switched off for whatever is stroked next.
    cairo_set_dash(context, nullptr, 0, 0);
}

void AnchorControl::drawAnchors(cairo_t* context, float originX, float originY) {
    if (anchors.empty() || !context) return;
    cairo_save(context);
    cairo_translate(context, originX, originY);
    std::vector<const AnchorItem*> order;
    order.reserve(anchors.size());
    for (const auto& item : anchors)
        if (!(item.flags & ControlFlag::NeverDrawn)) order.push_back(&item);
    // Higher kinds first, so that the buttons and areas lie under the points and handles.
    std::stable_sort(order.begin(), order.end(),
                     [](const AnchorItem* a, const AnchorItem* b) { return a->kind > b->kind; });
    const bool hideOthers = edit_ && edit_->config.mouseHoverHideOtherAnchor != 0 && hover_;
    // The hovered anchor too: a button keeps its picture under the hover frame.
    for (const AnchorItem* item : order) {
        // Tested before the two skips below, so a selected object's whole anchor stays visible
        // even when it is hover-only or another owner's anchor is hovered.
        if (isSelectedObjectAnchor(*item)) {
            drawAnchor(context, *item, styleBrush("AnchorSelect"), 2.2f, false, false);
            continue;
        }
        if (item->flags & ControlFlag::HoverOnly) continue;
        // Docked buttons stay visible, as they must remain reachable while other anchors are
        // hidden.
        if (hideOthers && item->owner != hover_->owner && !(item->flags & ControlFlag::Docked)) continue;
        // Whole-object anchors get solid lines and the others dashed ones, for the shapes that use
        // dashes.
        drawAnchor(context, *item, styleBrush(getAnchorBrush(*item)), 1.2f, item->index != wholeObjectIndex, false);
    }
    // Drawn after all the others and wider, so the highlight is not covered by a lower kind.
    if (hover_) {
        const char* key = isSelectedObjectAnchor(*hover_) ? "AnchorSelect" : "AnchorHover";
        if (hover_->kind == Kind::Line) {
            if (hover_->flags & ControlFlag::AxisX)
                key = "HandleXHover";
            else if (hover_->flags & ControlFlag::AxisY)
                key = "HandleYHover";
            else if (hover_->flags & ControlFlag::AxisZ)
                key = "HandleZHover";
        }
        drawAnchor(context, *hover_, styleBrush(key), 2.2f, false, true);
    }
    cairo_restore(context);
}

// Describes the hovered anchor, and is empty without one or when it lacks the flag, an object or
// an effect. The fixed texts come first; other anchors give the layer and effect names.
std::string AnchorControl::toolTipText() const {
    const AnchorItem* item = hover_;
    if (!item || !(item->flags & ControlFlag::ToolTip) || !item->object || !item->effect) return {};
    if (item->index == clippingViewIndex) return "クリッピングオブジェクトの視覚化";
    if (item->index == cameraViewIndex)
        return "カメラ制御の視点モードを切り替え\n緑色:カメラ視点\n白色:カメラ視点(編集不可)\n灰色:編集用視点("
               "自由移動)";
    if (item->flags & ControlFlag::FixedToolTip)
        return (item->flags & ControlFlag::SizeItem) ? "サイズの変更" : "拡大率の変更";
    std::shared_ptr<Effect::EffectBase> effect = item->effect;
    // An output effect is named after the object's first effect instead, which tells the user what
    // the object is.
    if (effect->role == Effect::EffectRole::Output && !item->object->effects.empty())
        effect = item->object->effects.front();
    const std::string layer = edit_ ? edit_->getLayerName(item->object->layer) : std::string();
    return layer + " : " + effect->getDisplayName();
}

} // namespace Anchor
