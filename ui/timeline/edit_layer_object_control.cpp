/*
 * Turns mouse, wheel and arrow-key input over the timeline's rows into changes of the selection,
 * the objects, the cursor or the view, and paints the rows. Hovering records the object and part
 * under the pointer, a press picks a drag kind from that record, procDrag carries the drag on, and
 * endDrag settles it. Object drags live in session_, while scrub, pan and rubber band live in
 * drag_, so dragKind() is the way to ask what is going on. The selection must be complete before
 * beginObjectDrag, which hands it to the session. Painting a row discards what the overlay had
 * saved for putting the background back.
 */
#include "ui/timeline/edit_layer_object_control.h"

#include <algorithm>
#include <cmath>

#include "effect/effect_base.h"
#include "effect/effect_context.h"
#include "media/audio_analysis.h"
#include "model/effect_model_environment.h"

#include "foundation/event_service.h"
#include "model/edit_service.h"
#include "model/layer.h"
#include "ui/timeline/edit_component.h"
#include "ui/timeline/timeline_paint.h"
#include "ui/window/tool_tips.h"
#include "ui/window/virtual_keys.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

namespace Component {

namespace {

constexpr unsigned keyLeft = 0x25;
constexpr unsigned keyRight = 0x27;

// Function-local static, so the address stays valid for the paint code that is handed a pointer to
// it.
const Media::StrokeStyle& dashStyle() {
    static const Media::StrokeStyle style{
        Media::CapStyle::Flat, Media::LineJoin::Miter, 10, Media::DashStyle::Dash, {}};
    return style;
}

const Media::StrokeStyle& dotStyle() {
    static const Media::StrokeStyle style{
        Media::CapStyle::Flat, Media::LineJoin::Miter, 10, Media::DashStyle::Custom, {3, 3}};
    return style;
}

// The source's waveform, when its cache has it ready (asking never waits: the cache tells the
// panel when it is ready), with the point each scene frame plays.
std::optional<WaveSource> waveSource(Edit::Scene& scene, const std::shared_ptr<Edit::Object>& object) {
    // The first effect is taken as the source of the sound, so the object's effect list must not
    // be empty here.
    const std::shared_ptr<Effect::EffectBase> source = object->effects.front();
    auto buffer = source->getWaveform();
    if (!buffer) {
        return std::nullopt;
    }
    // One context is built per call and shared by all copies of the returned function, which
    // overwrites its frame and time at each query. It holds the scene by plain pointer, so the
    // result must not outlive the scene.
    auto context = std::make_shared<Effect::EffectContext>();
    context->facts = Edit::effectFacts();
    context->scene = &scene;
    context->layer = object->layer;
    context->setObject(object);
    return WaveSource{std::move(buffer), [context, source](double frame) {
                          // The context gets both the whole frame and the exact time: 12.75 gives
                          // frame 12 and time 12.75. Rounding down rather than toward zero sends
                          // -0.5 to frame -1.
                          context->frame = static_cast<int>(std::floor(frame));
                          context->time = frame;
                          return static_cast<double>(source->getWaveformPosition(*context));
                      }};
}

// Frame and pixel arithmetic runs in 64 bits; values that leave the int range stick at its ends
// instead of wrapping, so 3000000000 becomes 2147483647.
int clampInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

} // namespace

EditLayerObjectControl::EditLayerObjectControl(EditComponent& owner, Window::WindowControl& parent, int x, int y,
                                               int width, int height)
    : WindowControlRenderTarget(parent, x, y, width, height), owner_(owner), session_(owner.edit()) {
    rightButtonTarget = true;
    wheelTarget = true;
    contextMenuTarget = true;
    dropTarget = true;
}

// Without a window service a key counts as not pressed.
bool EditLayerObjectControl::keyDown(unsigned key) const { return service && service->platform().isKeyDown(key); }

// An active session owns the record of the drag. beginObjectDrag empties drag_, so reading drag_
// alone would report no drag while objects are being moved.
DragKind EditLayerObjectControl::dragKind() const { return session_.active() ? session_.drag().kind : drag_.kind; }

// Finds the row from y, then the object from x within that row. A negative y lies above the first
// row and hits nothing. The layer is checked against the scene's count while still 64 bits wide,
// so the narrowing cast cannot change it.
std::shared_ptr<Edit::Object> EditLayerObjectControl::hitTestObject(int x, int y) const {
    const Edit::Scene* scene = owner_.scene();
    if (!scene || y < 0) {
        return nullptr;
    }
    const TimelineView view = owner_.view();
    const int64_t layer = view.layerAtPixel(y);
    if (layer < 0 || layer >= scene->getLayerCount()) {
        return nullptr;
    }
    return Component::hitTestObject(view, scene->getLayerEntry(static_cast<int>(layer)), x);
}

// Repaints just the rows whose highlight changes. The early return keeps pointer moves within one
// part from painting, and a change within one layer paints that row once.
void EditLayerObjectControl::setHover(std::shared_ptr<Edit::Object> object, PartHit part) {
    if (object == hover && part == hoverPart) {
        return;
    }
    // A negative layer means there is no row to repaint. The old layer has to be read before hover
    // is replaced, and hover replaced before painting, because paintRow reads it.
    const int oldLayer = hover ? hover->layer : -1;
    hover = std::move(object);
    hoverPart = part;
    const int newLayer = hover ? hover->layer : -1;
    if (oldLayer >= 0 && oldLayer != newLayer) {
        paintRow(oldLayer);
    }
    if (newLayer >= 0) {
        paintRow(newLayer);
        trackMouseEvent();
    }
}

void EditLayerObjectControl::procHover(int x, int y) {
    // The hovered object and part stay frozen during a drag: the edge and midpoint code keeps
    // reading hoverPart.midpoint until the drag ends.
    if (dragKind() != DragKind::none) {
        return;
    }
    auto object = hitTestObject(x, y);
    PartHit part;
    if (object) {
        const Edit::Scene* scene = owner_.scene();
        const auto& layer = scene->getLayerEntry(object->layer).layer;
        // An entry without a layer record counts as unlocked.
        part = hitTestPart(owner_.view(), *object, x, layer && layer->lock);
    }
    setHover(std::move(object), part);
    // With Ctrl down a press on an edge starts a move instead of a resize, so the resize cursor is
    // not shown.
    if (hover && hoverPart.part != ObjectPart::body && !keyDown(Control::Key::control) && service) {
        service->currentCursor = &Window::MouseCursor::sizeWestEast;
    }
}

void EditLayerObjectControl::procLeave() { setHover(nullptr, {}); }

// Records the view's origin along with the pressed layer and frame. Pan and rubber band work from
// that origin later, even if the view has scrolled since.
void EditLayerObjectControl::beginDrag(DragKind kind, int x, int y) {
    const TimelineView view = owner_.view();
    drag_ = {};
    drag_.kind = kind;
    drag_.firstLayer = view.firstLayer;
    drag_.firstFrame = view.firstFrame;
    drag_.startLayer = drag_.currentLayer = clampInt(view.layerAtPixel(y));
    drag_.startFrame = drag_.currentFrame = clampInt(view.frameAtPixel(x));
}

// Builds the record through beginDrag, then passes it to the session with the scene's current
// selection. Callers must have finished selecting by then.
void EditLayerObjectControl::beginObjectDrag(DragKind kind, int x, int y, int midpoint) {
    beginDrag(kind, x, y);
    Edit::Scene* scene = owner_.scene();
    if (!scene) {
        return;
    }
    DragRecord record = drag_;
    // With Shift a midpoint drag moves the part on the pointer's side of it.
    if (kind == DragKind::midpoint && keyDown(Control::Key::shift) && hover) {
        // The side is 1 left of the midpoint and 2 on or right of it: with the midpoint at frame
        // 50, a press at 48 gives 1 and a press at 50 gives 2.
        record.side = record.startFrame < midpointFrame(*hover, midpoint) ? 1 : 2;
    }
    // From here the session holds the drag, and dragKind() must no longer find a kind in drag_
    // once the session ends.
    drag_ = {};
    session_.begin(record, scene->selection.objects, midpoint);
    showMoveTime();
}

// Picks what an edge drag resizes when nothing is selected yet; an existing selection is left as
// it is and is dragged instead. In a group whose members start at 10, 10 and 25, pressing the
// start edge of the first also takes the second, and the third joins only with Shift.
void EditLayerObjectControl::selectEdgeGroup(DragKind kind) {
    Edit::Scene* scene = owner_.scene();
    if (!scene || !scene->selection.objects.empty() || !hover) {
        return;
    }
    auto& edit = owner_.edit();
    edit.selectObject(hover, false);
    if (hover->group) {
        const bool all = keyDown(Control::Key::shift);
        for (const auto& member : Edit::getGroupObjects(*hover->group, *scene)) {
            if (member->selected || member->layer < 0) {
                continue;
            }
            const bool sameEdge =
                kind == DragKind::startEdge ? member->start == hover->start : member->end == hover->end;
            if (all || sameEdge) {
                edit.selectObject(member, false); // skips locked layers
            }
        }
    }
    // Raised once after the loop, so listeners see the whole group rather than a half-built
    // selection.
    if (!scene->selection.objects.empty() && edit.eventService) {
        edit.eventService->selectionListeners.raise();
    }
}

// Acts on hover as the last procHover left it and does no hit test of its own. An object under the
// pointer comes first, then Ctrl for a rubber band, then a double click above the rows to clear
// the frame range, and what remains scrubs the cursor.
void EditLayerObjectControl::procLeftDown(int x, int y) {
    Edit::Scene* scene = owner_.scene();
    if (!scene || !service) {
        return;
    }
    auto& edit = owner_.edit();
    const bool ctrl = keyDown(Control::Key::control);
    const bool doubleClick = service->isDoubleClick();
    pressX_ = x;
    pressY_ = y;
    if (hover && hover->layer >= 0) {
        // An own reference keeps the object alive and the same one through the calls below, even
        // if hover changes meanwhile.
        const auto object = hover;
        if (!ctrl) {
            // A double click on the focused object drops the focus. Otherwise the option decides
            // whether a single or a double click sets it; with single-click focus on, a double
            // click on an unfocused object changes nothing here.
            if (doubleClick && scene->focusObject == object) {
                edit.setFocusObject(nullptr);
            } else if (edit.config.singleClickFocusLayerObject ? !doubleClick : doubleClick) {
                edit.setFocusObject(object);
            }
        } else if (doubleClick) {
            for (const auto& found : objectsByPart(scene->getLayerEntry(object->layer), *object, hoverPart.part)) {
                edit.selectObject(found, false);
            }
            if (!scene->selection.objects.empty()) {
                // A key hold that is already in place is left with its holder.
                if (!service->heldKeyObject()) {
                    service->holdKey(*this, Control::Key::control);
                }
                if (edit.eventService) edit.eventService->selectionListeners.raise();
            }
        }
        if (hoverPart.part != ObjectPart::body && !ctrl) {
            // The zero offset makes later moves arrive in control coordinates, unlike the pan
            // drag, which passes the press point.
            service->beginDrag(0, 0, &Window::MouseCursor::sizeWestEast);
            DragKind kind = DragKind::midpoint;
            if (hoverPart.part == ObjectPart::startEdge) {
                kind = DragKind::startEdge;
                selectEdgeGroup(kind);
            } else if (hoverPart.part == ObjectPart::endEdge) {
                kind = DragKind::endEdge;
                selectEdgeGroup(kind);
            } else {
                edit.selectObject(object, true);
            }
            // Comes after the selection calls above, since the session starts from what the scene
            // has selected now.
            beginObjectDrag(kind, x, y, hoverPart.midpoint);
            paintRow(object->layer);
            return;
        }
        service->beginDrag(0, 0, &Window::MouseCursor::arrow);
        edit.addSelectObject(this, object, edit.config.clickLayerObjectSelectGroup != 0);
        beginObjectDrag(DragKind::move, x, y, -1);
        return;
    }
    if (ctrl) {
        service->beginDrag(0, 0, &Window::MouseCursor::arrow);
        if (!service->heldKeyObject()) {
            service->holdKey(*this, Control::Key::control);
        }
        beginDrag(DragKind::rubberBand, x, y);
        // The band starts as a single point and stays hidden until the pointer has moved along
        // both axes.
        bandLeft_ = bandRight_ = x;
        bandTop_ = bandBottom_ = y;
        bandShown_ = false;
        return;
    }
    // Negative range ends mean that no range is set, in which case the double click falls through
    // to scrubbing.
    if (y < 0 && scene->frameRangeStart >= 0 && scene->frameRangeEnd >= 0 && doubleClick &&
        !keyDown(Control::Key::shift)) {
        owner_.setFrameRange(-1, -1);
        return;
    }
    service->beginDrag(0, 0, &Window::MouseCursor::arrow);
    beginDrag(DragKind::scrub, x, y);
    // The cursor jumps to the pressed pixel at once, without waiting for the pointer to move.
    owner_.setCursorByPixel(x);
}

void EditLayerObjectControl::procRightDown(int x, int y) {
    if (!service || !owner_.scene()) {
        return;
    }
    // Pan moves come relative to the press point.
    service->beginDrag(x, y, &Window::MouseCursor::sizeAll);
    beginDrag(DragKind::pan, x, y);
}

// Collects what a drag may snap to. It is built anew for each step, so it follows the current view
// and cursor; without a scene the cursor is -1.
SnapTargets EditLayerObjectControl::snapTargets() const {
    SnapTargets targets;
    const Edit::Scene* scene = owner_.scene();
    targets.layers = scene;
    targets.cursor = scene ? scene->cursorFrame : -1;
    if (owner_.config.tempoGrid && scene) {
        const TimelineView view = owner_.view();
        const TempoGrid grid{scene->getRate(), scene->getScale(), owner_.config.tempoBeatPerMinute,
                             owner_.config.tempoBeatTime, owner_.config.tempoOffsetTime};
        // View and grid are captured by value, because the function is used after these locals are
        // gone.
        targets.gridLine = [view, grid](int64_t frame) { return nearestGridLine(view, grid, frame); };
    }
    return targets;
}

// Works in a fixed order: scroll at the edges, turn the pointer into a layer and frame offset,
// lock an axis with Shift, snap, then let the session apply it. The session may apply less than
// was asked, and the repaint follows what was applied.
void EditLayerObjectControl::moveSelection(int x, int y) {
    Edit::Scene* scene = owner_.scene();
    if (!scene || scene->selection.objects.empty()) {
        if (service) service->currentCursor = &Window::MouseCursor::no;
        return;
    }
    TimelineView view = owner_.view();
    auto& state = owner_.state();
    // Near the edges the view scrolls first, so that the pointer reaches further.
    const PanResult scrolled =
        edgeScroll(view, state.layerAxis(), state.frameAxis(), x, y, controlRect.width, controlRect.height);
    if (scrolled.firstLayer != view.firstLayer || scrolled.firstFrame != view.firstFrame) {
        owner_.setViewPosition(scrolled.firstLayer, scrolled.firstFrame, scene->cursorFrame);
        // The offset below must be computed with the scrolled view; the copy taken earlier would
        // place the pointer on the wrong frame and layer.
        view = owner_.view();
    }
    MoveDelta delta = pointerMoveDelta(view, session_.drag(), x, y);
    if (keyDown(Control::Key::shift)) {
        delta = lockMoveAxis(view, session_.drag(), delta);
    }
    // The first selected object is the reference for snapping and the resulting offset goes to the
    // whole selection. A purely vertical move is not snapped, so it cannot slip sideways.
    if (owner_.edit().config.layerObjectMoveSnap && delta.frame != 0 && !scene->selection.objects.empty()) {
        const auto& first = *scene->selection.objects.front();
        delta.frame = clampInt(snapDelta(snapTargets(), DragKind::move, first, -1, view.zoom, delta.frame));
    }
    // Tested after snapping, which can bring a small offset back to zero.
    if (delta == MoveDelta{}) {
        return;
    }
    // Read before the move so that a change of the scene's length can be noticed afterwards.
    const int lastFrame = scene->getLastFrame();
    const MoveDelta applied =
        session_.move(view.firstFrame, state.frameAxis().visible, state.layerAxis().range, delta.layer, delta.frame);
    if (applied != MoveDelta{}) {
        const SelectionSnapshot& snapshot = session_.snapshot();
        // One row is enough when no layer changed, the selection sits on a single layer and the
        // scene's end stayed put.
        showStep(applied.layer == 0 && snapshot.lowestLayer == snapshot.highestLayer &&
                 lastFrame == scene->getLastFrame());
    }
}

// Passes the one layer to refresh, or -1 for a full update. A selected object with a layer range
// forces the full update, whatever the caller asked for.
void EditLayerObjectControl::showStep(bool rowOnly) {
    Edit::Scene* scene = owner_.scene();
    if (!scene) {
        return;
    }
    const auto& objects = scene->selection.objects;
    const bool anyLayerRange =
        std::any_of(objects.begin(), objects.end(), [](const auto& object) { return object->hasLayerRange; });
    owner_.objectsChanged(rowOnly && !anyLayerRange && !objects.empty() ? objects.front()->layer : -1);
}

// Resizes or shifts a midpoint by a number of frames counted from the session's current frame, not
// from the press. The drag kind comes from the session, so one must be active.
void EditLayerObjectControl::stepEdge(int64_t delta) {
    Edit::Scene* scene = owner_.scene();
    if (!scene || delta == 0 || scene->selection.objects.empty()) {
        return;
    }
    const DragKind kind = session_.drag().kind;
    if (owner_.edit().config.layerObjectMoveSnap) {
        const auto& first = *scene->selection.objects.front();
        delta = snapDelta(snapTargets(), kind, first, hoverPart.midpoint, owner_.view().zoom, delta);
    }
    // Narrowed after snapping, which works on the 64-bit distance.
    const int d = clampInt(delta);
    const int lastFrame = scene->getLastFrame();
    int applied = 0;
    switch (kind) {
    case DragKind::startEdge: applied = session_.resizeStart(d); break;
    case DragKind::endEdge: applied = session_.resizeEnd(d); break;
    case DragKind::midpoint: applied = session_.dragMidpoint(d); break;
    default: break;
    }
    if (applied == 0) {
        return;
    }
    // A start edge never moves the scene's end.
    const bool single = scene->selection.objects.size() == 1;
    showStep(single && (kind == DragKind::startEdge || lastFrame == scene->getLastFrame()));
    showMoveTime();
}

void EditLayerObjectControl::showMoveTime() {
    Edit::Scene* scene = owner_.scene();
    const DragKind kind = dragKind();
    // Relies on startEdge to midpoint being consecutive in the enum; a plain move lies outside
    // that span and shows no time.
    if (!scene || kind < DragKind::startEdge || kind > DragKind::midpoint) {
        return;
    }
    if (owner_.config.showMoveObjectTime && !scene->selection.objects.empty()) {
        const auto& first = *scene->selection.objects.front();
        // An object's end is its last frame, so the edge lies one further: for an object from 10
        // to 19 the end edge shows 20.
        const int64_t frame = kind == DragKind::endEdge    ? int64_t{first.end} + 1
                              : kind == DragKind::midpoint ? midpointFrame(first, hoverPart.midpoint)
                                                           : int64_t{first.start};
        // Under the object's row, at the dragged frame.
        const TimelineView view = owner_.view();
        // With first layer 1, row height 20 and an object on layer 3, y is (3 - 1 + 1) * 20 + 3 =
        // 63, three pixels below the row's bottom at 60.
        const Window::ScreenPoint at =
            screenPoint(clampInt(view.pixelOfFrame(frame)),
                        clampInt((int64_t{first.layer} - view.firstLayer + 1) * view.layerHeight + 3));
        if (Window::WindowService::exists())
            Window::ToolTips::show(at.x, at.y, formatMoveTime(frame, first.start, scene->getRate(), scene->getScale()),
                                   0);
    }
}

void EditLayerObjectControl::procDrag(int x, int y) {
    switch (dragKind()) {
    case DragKind::move: moveSelection(x, y); break;
    case DragKind::startEdge:
    case DragKind::endEdge:
    case DragKind::midpoint: stepEdge(owner_.view().frameAtPixel(x) - session_.drag().currentFrame); break;
    case DragKind::scrub: owner_.setCursorByPixel(x); break;
    case DragKind::rubberBand:
        bandLeft_ = std::min(pressX_, x);
        bandRight_ = std::max(pressX_, x);
        bandTop_ = std::min(pressY_, y);
        bandBottom_ = std::max(pressY_, y);
        // A band without width or height is not drawn, though the selection below is still updated
        // from it.
        bandShown_ = x != pressX_ && y != pressY_;
        selectInRectangle();
        procPaint();
        break;
    case DragKind::pan: {
        // Here x and y are distances from the press point, so they are applied to the view as it
        // was then. Using the current view would add the same distance again at each move.
        const TimelineView atPress{drag_.firstFrame, drag_.firstLayer, owner_.view().zoom, owner_.layerHeight()};
        auto& state = owner_.state();
        const PanResult result = panView(atPress, state.layerAxis(), state.frameAxis(), x, y);
        if (Edit::Scene* scene = owner_.scene()) {
            owner_.setViewPosition(result.firstLayer, result.firstFrame, scene->cursorFrame);
        }
        break;
    }
    default: break;
    }
}

// Lets the left and right arrows nudge an object drag by one frame, without snapping. Returns true
// once the key belongs to such a drag, even if the session could not move anything.
bool EditLayerObjectControl::procDragKey(unsigned key) {
    if (key != keyLeft && key != keyRight) {
        return false;
    }
    const int d = key == keyLeft ? -1 : 1;
    const DragKind kind = dragKind();
    if (kind < DragKind::move || kind > DragKind::midpoint) {
        return false;
    }
    Edit::Scene* scene = owner_.scene();
    if (!scene) {
        return false;
    }
    auto& state = owner_.state();
    // Taken before the step, as in moveSelection, to tell whether the scene's end moved with it.
    const int lastFrame = scene->getLastFrame();
    const SelectionSnapshot& snapshot = session_.snapshot();
    if (session_.keyStep(d, owner_.view().firstFrame, state.frameAxis().visible, state.layerAxis().range) != 0) {
        const bool sameEnd = lastFrame == scene->getLastFrame();
        const bool single = scene->selection.objects.size() == 1;
        showStep(kind == DragKind::move ? snapshot.lowestLayer == snapshot.highestLayer && sameEnd
                                        : single && (kind == DragKind::startEdge || sameEnd));
        showMoveTime();
    }
    return true;
}

// Adds the objects under the band to the selection. Nothing is taken out again, so objects stay
// selected when the band shrinks.
void EditLayerObjectControl::selectInRectangle() {
    Edit::Scene* scene = owner_.scene();
    if (!scene) {
        return;
    }
    // Uses the origin from the press, because the band's corners are pixels of that view, but the
    // current zoom and row height.
    const TimelineView view{drag_.firstFrame, drag_.firstLayer, owner_.view().zoom, owner_.layerHeight()};
    const RectangleSpan span =
        rectangleSpan(view, bandLeft_, bandTop_, bandRight_, bandBottom_, controlRect.width, controlRect.height);
    auto& edit = owner_.edit();
    for (const auto& object : objectsInSpan(*scene, span)) {
        if (!object->selected) {
            edit.selectObject(object, false);
        }
    }
    if (edit.eventService) edit.eventService->selectionListeners.raise();
}

// May be called twice in a row: the session is finished only while active, and clearing drag_
// again changes nothing.
void EditLayerObjectControl::finishObjectDrag() {
    if (session_.active()) {
        session_.finish();
    }
    drag_ = {};
    if (Window::WindowService::exists()) Window::ToolTips::hide();
}

// Settles a drag: hides the band, finishes an object drag and tells the listeners or repaints.
// Passing false for clear keeps the selection, as a cancelled drag does.
void EditLayerObjectControl::endDrag(bool clear) {
    Edit::Scene* scene = owner_.scene();
    bool repaint = false;
    bool objectsDue = false;
    if (bandShown_) {
        bandShown_ = false;
        repaint = true;
    }
    // Must be read before finishObjectDrag, which resets the kind.
    const DragKind kind = dragKind();
    if (kind >= DragKind::move && kind <= DragKind::midpoint && scene) {
        if (service && service->dragStarted()) {
            // If the pointer really dragged, the objects may have changed and their listeners are
            // due. Otherwise the press was a plain click, and the object noted in lastClicked
            // leaves the selection while the others stay.
            objectsDue = true;
        } else if (scene->selection.lastClicked) {
            repaint = true;
            Edit::Object* clicked = scene->selection.lastClicked;
            // Cleared at once, so that the end of a later drag does not deselect the same object
            // again.
            scene->selection.lastClicked = nullptr;
            auto& objects = scene->selection.objects;
            const auto found =
                std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.get() == clicked; });
            // The object's selected flag and its place in the list change together;
            // selectInRectangle trusts the flag alone to skip objects.
            if (found != objects.end()) {
                (*found)->selected = false;
                objects.erase(found);
            }
        }
        finishObjectDrag();
    }
    auto& edit = owner_.edit();
    if (clear && scene) {
        edit.clearSelectionByClick(this);
    }
    // Raised after the session has finished, so listeners see the final state. The plain repaint
    // is for cases where no object notice goes out.
    if (objectsDue && edit.eventService) {
        edit.eventService->objectListeners.raise(nullptr);
    } else if (repaint) {
        owner_.repaintParts(true, false, false, false);
    }
}

void EditLayerObjectControl::procCaptureEnd() {
    endDrag(true);
    // endDrag resets the state for object drags alone; this call also ends a scrub, pan or rubber
    // band.
    finishObjectDrag();
}

void EditLayerObjectControl::procDragCancel() {
    endDrag(false);
    finishObjectDrag();
}

void EditLayerObjectControl::procKeyRelease() { endDrag(true); }

// With Ctrl the wheel zooms around the frame under the pointer; otherwise the option chooses
// between scrolling layers and scrolling frames.
void EditLayerObjectControl::procWheel(int x, int, int delta) {
    Edit::Scene* scene = owner_.scene();
    if (!scene) {
        return;
    }
    const TimelineView view = owner_.view();
    if (keyDown(Control::Key::control)) {
        // Taken from the view before the zoom changes and limited to zero or more, so the area
        // left of frame 0 keeps frame 0.
        const int64_t keep = view.frameAtPixel(x);
        owner_.setFrameZoom(stepFrameZoom(view.zoom, delta < 1 ? -1 : 1).get(),
                            static_cast<int>(std::clamp<int64_t>(keep, 0, INT32_MAX)));
        return;
    }
    auto& state = owner_.state();
    if (owner_.config.layerWheelMode) {
        owner_.setViewPosition(wheelLayers(view, state.layerAxis(), delta), view.firstFrame, scene->cursorFrame);
    } else {
        owner_.setViewPosition(view.firstLayer, wheelFrames(view, state.frameAxis(), delta), scene->cursorFrame);
    }
}

void EditLayerObjectControl::procPaint() {
    Edit::Scene* scene = owner_.scene();
    if (!visible || controlRect.width <= 0 || controlRect.height <= 0 || !drawState() || !scene ||
        !Window::WindowService::exists()) {
        return;
    }
    auto& brushes = Window::WindowService::get().brushes();
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    const TimelineView view = owner_.view();
    // The extra row covers a partly visible last one: height 100 with rows of 30 gives 3 + 1, with
    // tops at 0, 30, 60 and 90. A surplus row is turned away by paintRow, and the lower bound of 1
    // prevents a division by zero.
    const int rows = controlRect.height / std::max(1, view.layerHeight) + 1;
    for (int i = 0; i < rows; ++i) {
        paintRow(view.firstLayer + i);
    }
    // Drawn after the rows, which would otherwise cover it.
    if (bandShown_) {
        paintRubberBand(*this, brushes, &dashStyle(), bandLeft_, bandTop_, bandRight_, bandBottom_);
    }
    Media::RenderTarget::endDrawArea(scope);
}

// Paints one row on its own, so hover changes need no full paint. Layers scrolled out of sight are
// skipped, and the last row is cut at the control's bottom.
void EditLayerObjectControl::paintRow(int layer) {
    Edit::Scene* scene = owner_.scene();
    if (!visible || controlRect.width <= 0 || controlRect.height <= 0 || !drawState() || !scene ||
        !Window::WindowService::exists()) {
        return;
    }
    const TimelineView view = owner_.view();
    const int top = (layer - view.firstLayer) * view.layerHeight;
    if (layer < view.firstLayer || top >= controlRect.height) {
        return;
    }
    RowPaint row;
    row.scene = scene;
    row.view = view;
    row.width = controlRect.width;
    row.nameOffset = owner_.objectTextOffset();
    row.font = owner_.objectFont();
    row.names = &names_;
    row.displayLayerRange = owner_.config.displayLayerRange != 0;
    row.tempoGrid = owner_.config.tempoGrid != 0;
    row.grid = {scene->getRate(), scene->getScale(), owner_.config.tempoBeatPerMinute, owner_.config.tempoBeatTime,
                owner_.config.tempoOffsetTime};
    row.nameFromHead = owner_.config.displayObjectNameFromHead != 0;
    row.headerHoverLayer = headerHoverLayer;
    row.hover = hover;
    row.hoverPart = hoverPart.part;
    row.hoverMidpoint = hoverPart.midpoint;
    row.drag = dragKind();
    row.displayWaveform = owner_.config.displayWaveform != 0;
    row.hideNameOverWaveform = owner_.config.hideObjectNameWaveform != 0;
    // Holds the scene by plain pointer, which suffices because the row description lives no longer
    // than this call.
    row.waveform = [scene](const std::shared_ptr<Edit::Object>& object) { return waveSource(*scene, object); };
    if (dragKind() == DragKind::startEdge && scene->selection.objects.size() == 1) {
        // How far the start has moved from the session's recorded start: 40 recorded and 46 now
        // gives 6. With a single selected object the earliest start is its own.
        row.waveShift = scene->selection.objects.front()->start - session_.snapshot().earliestStart;
    }
    row.dashes = &dotStyle();
    row.dash = &dashStyle();
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y + top, controlRect.x + controlRect.width,
                  std::min(controlRect.y + top + view.layerHeight, controlRect.y + controlRect.height), true);
    Component::paintRow(*this, Window::WindowService::get().brushes(), row, layer, 0);
    Media::RenderTarget::endDrawArea(scope);
    // The pixels saved under a cursor or guide line may no longer match the new row, and restoring
    // them would bring back old content.
    overlay_.invalidate();
}

// Does nothing once a row has been painted since the overlay saved its strip, as paintRow
// invalidates it.
void EditLayerObjectControl::restoreBackground() {
    if (!overlay_.valid() || !drawState()) {
        return;
    }
    // The strip goes back where the area's drawing origin is: outside a draw that is the window's corner.
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    overlay_.restore();
    Media::RenderTarget::endDrawArea(scope);
}

// Opens its own draw area, so it can be called outside procPaint; the overlay computes the
// position from the current view.
void EditLayerObjectControl::drawGuideLine(int64_t frame) {
    if (!owner_.scene() || !drawState() || !Window::WindowService::exists()) {
        return;
    }
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    overlay_.drawGuideLine(*this, Window::WindowService::get().brushes(), owner_.view(), controlRect.width,
                           controlRect.height, frame);
    Media::RenderTarget::endDrawArea(scope);
}

void EditLayerObjectControl::drawPlaybackCursor() {
    Edit::Scene* scene = owner_.scene();
    if (!scene || !drawState() || !Window::WindowService::exists()) {
        return;
    }
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    // playFrame is loaded once, so the whole draw uses one value even if playback advances
    // meanwhile.
    overlay_.drawPlaybackCursor(*this, Window::WindowService::get().brushes(), owner_.view(), controlRect.width,
                                controlRect.height, scene->playFrame.load());
    Media::RenderTarget::endDrawArea(scope);
}

} // namespace Component
