/*
 * Applies one drag of timeline objects to the scene, step by step. A drag starts with begin, which
 * snapshots the selection and opens the undo step, goes through any number of move, resize or
 * midpoint steps, and ends with finish, which commits. Each step first limits the wanted delta and
 * opens an edit section only if something is left to apply. The drag record's current position
 * advances by what was applied, so it follows the objects and not the pointer.
 */
#include "ui/timeline/object_drag_session.h"

#include <stdexcept>

#include "effect/effect_context.h"
#include "model/effect_model_environment.h"
#include "model/undo_service.h"

namespace Component {

namespace {

// Opens one step's edit section with the flags every drag step raises.
void openStep(Edit::SectionOwner& owner, Edit::UpdateSection& section) {
    // The section must be begun before its flags are raised, and the caller has to close it with
    // endUpdateSection.
    owner.beginUpdateSection(section);
    section.flushLayers = true;
    section.resetSections = true;
    section.updateTimeWindow = true;
}

// Marks the layer the object is on now, so it has to run after setObjectLayer when a move changes
// layers. Changed frames can upset the order of the layer's objects, and an object with a layer
// range also makes the range index stale.
void markSlot(Edit::Scene& scene, const Edit::Object& object) {
    Edit::LayerEntry& entry = scene.layerEntryAt(object.layer);
    entry.sortNeeded = true;
    if (object.hasLayerRange) {
        entry.rangeIndexStale = true;
    }
}

} // namespace

Edit::Scene& ObjectDragSession::scene() const {
    auto current = owner_.getCurrentScene();
    if (!current) {
        throw std::logic_error("no current scene");
    }
    return *current;
}

void ObjectDragSession::begin(const DragRecord& drag, std::vector<std::shared_ptr<Edit::Object>> selection,
                              int midpoint) {
    drag_ = drag;
    midpoint_ = midpoint;
    selection_ = std::move(selection);
    // Taken before any step, because planMove and notifyTrim rely on the state from before the
    // drag.
    snapshot_ = takeSnapshot(selection_);
    // The range test relies on the enum listing the object drags together, from move to midpoint.
    // Other kinds open no undo step.
    if (drag_.kind >= DragKind::move && drag_.kind <= DragKind::midpoint && owner_.undoService) {
        owner_.undoService->beginStep();
        for (const auto& object : selection_) {
            owner_.undoService->addObjectUpdate(object);
        }
    }
}

MoveDelta ObjectDragSession::move(int firstFrame, int visibleFrames, int layerRange, int dL, int dF) {
    Edit::Scene& current = scene();
    const MoveContext context{&current, &snapshot_, firstFrame, visibleFrames, layerRange};
    // One delta is planned for the whole selection, so the objects keep their distances from each
    // other.
    const MoveDelta delta = planMove(context, drag_, dL, dF);
    if (delta == MoveDelta{}) {
        return delta;
    }
    Edit::UpdateSection section;
    openStep(owner_, section);
    for (const auto& object : selection_) {
        if (delta.layer != 0) {
            current.setObjectLayer(object, object->layer + delta.layer);
        }
        object->start += delta.frame;
        object->end += delta.frame;
        markSlot(current, *object);
    }
    owner_.endUpdateSection(section);
    drag_.currentLayer += delta.layer;
    drag_.currentFrame += delta.frame;
    return delta;
}

int ObjectDragSession::resizeStart(int d) { return resizeEdge(d, limitStartDelta, applyStartDelta); }

int ObjectDragSession::resizeEnd(int d) { return resizeEdge(d, limitEndDelta, applyEndDelta); }

// Both edges move alike: the first selected object sets the step, every other one takes its own limit.
template <typename Limit, typename Apply>
int ObjectDragSession::resizeEdge(int d, Limit limit, Apply apply) {
    if (selection_.empty()) {
        return 0;
    }
    Edit::Scene& current = scene();
    const Edit::Object& first = *selection_.front();
    // If the first object cannot move, nothing does, even when others could. For d = 5 with limits
    // of 3 for the first and 5 for the second, they move by 3 and 5, and 3 is returned.
    const int applied = limit(current.getLayerEntry(first.layer), first, d);
    if (applied == 0) {
        return 0;
    }
    Edit::UpdateSection section;
    openStep(owner_, section);
    for (const auto& object : selection_) {
        const int own =
            object == selection_.front() ? applied : limit(current.getLayerEntry(object->layer), *object, d);
        apply(*object, own);
        markSlot(current, *object);
    }
    owner_.endUpdateSection(section);
    drag_.currentFrame += applied;
    return applied;
}

int ObjectDragSession::dragMidpoint(int d) {
    // Works on exactly one object, and midpoints are numbered from 1, so the default of -1 means
    // there is none.
    if (selection_.size() != 1 || midpoint_ < 1) {
        return 0;
    }
    Edit::Scene& current = scene();
    Edit::Object& object = *selection_.front();
    const int applied = limitMidpointDelta(current.getLayerEntry(object.layer), object, midpoint_, drag_.side, d);
    if (applied == 0) {
        return 0;
    }
    Edit::UpdateSection section;
    owner_.beginUpdateSection(section);
    section.resetSections = true;
    section.updateTimeWindow = true;
    // Only a drag with a nonzero side flushes the layers and marks the layer for sorting; with
    // side 0 both are skipped.
    if (drag_.side != 0) {
        section.flushLayers = true;
        markSlot(current, object);
    }
    applyMidpointDelta(object, midpoint_, drag_.side, applied);
    owner_.endUpdateSection(section);
    drag_.currentFrame += applied;
    return applied;
}

int ObjectDragSession::keyStep(int d, int firstFrame, int visibleFrames, int layerRange) {
    switch (drag_.kind) {
    case DragKind::move: return move(firstFrame, visibleFrames, layerRange, 0, d).frame;
    case DragKind::startEdge: return resizeStart(d);
    case DragKind::endEdge: return resizeEnd(d);
    case DragKind::midpoint: return dragMidpoint(d);
    default: return 0;
    }
}

// Runs only for an edge drag of a single object. If its start went from 30 to 45, the effect is
// told 30, the snapshot's earliest start.
void ObjectDragSession::notifyTrim() {
    if ((drag_.kind != DragKind::startEdge && drag_.kind != DragKind::endEdge) || selection_.size() != 1) {
        return;
    }
    Edit::UpdateSection section;
    owner_.beginUpdateSection(section);
    Effect::EditEvent event;
    event.facts = Edit::effectFacts();
    event.section = &section;
    // The snapshot holds the object's frames from before the drag.
    if (drag_.kind == DragKind::startEdge) {
        event.kind = Effect::EditEventKind::StartChanged;
        event.detail = snapshot_.earliestStart;
    } else {
        event.kind = Effect::EditEventKind::EndChanged;
        event.detail = snapshot_.latestEnd;
    }
    // The event points at the local section, so the effect has to be told before that section is
    // closed.
    selection_.front()->notifyInputEffect(event);
    owner_.endUpdateSection(section);
}

void ObjectDragSession::finish() {
    // Must come first: it needs the drag's kind, snapshot and selection, which are cleared below,
    // and what the effect changes in reply falls before the commit.
    notifyTrim();
    if (drag_.kind >= DragKind::move && drag_.kind <= DragKind::midpoint && owner_.undoService &&
        owner_.undoService->isRecording()) {
        owner_.undoService->commit();
    }
    // Resetting the kind is what makes active() return false.
    drag_ = {};
    snapshot_ = {};
    selection_.clear();
    midpoint_ = -1;
}

} // namespace Component
