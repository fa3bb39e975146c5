/*
 * Takes snapshots of single aspects of a timeline object and writes them back when an edit is
 * undone or redone. For each aspect, capture copies the state out of the object, commit compares
 * the snapshots from before and after an edit and tells whether they differ, and restore puts one
 * snapshot back. Restores that affect layers, sections or effects also set flags in the shared
 * UpdateSection, and those that touch frames or the layer range mark the object's layer entry as
 * out of date. Place and midpoint changes are split between two snapshot types, so commit of the
 * first may drop its midpoints and leave them to the second.
 */
#include "model/object_undo.h"

#include "effect/effect_base.h"
#include "effect/effect_item_value.h"
#include "foundation/exception.h"
#include "model/edit_section.h"
#include "model/group.h"
#include "model/object.h"
#include "model/scene.h"

namespace Edit {

namespace {

// Puts the object on the layer, or takes it off for -1.
void placeObject(Scene& scene, const std::shared_ptr<Object>& object, int layer) {
    if (layer == -1)
        scene.unsetObjectLayer(*object);
    else
        scene.setObjectLayer(object, layer);
}

// The entry of the layer the object stands on; null when it is on none.
LayerEntry* findLayerEntry(Scene& scene, const Object& object) {
    // Covers both -1, for an object on no layer, and a number beyond the scene's present layers.
    if (object.layer < 0 || object.layer >= scene.getLayerCount()) return nullptr;
    return &scene.layerEntryAt(object.layer);
}

// Returns a reference into the effect itself, so restore can write through it. The place names the
// calling method in the exception, which is raised before front() could be used on an empty chain.
Effect::EffectItemInteger& layerRangeItem(const Object& object, const char* place) {
    if (object.effects.empty()) throw System::buildMessageException(place, "the object has no effect.");
    return object.effects.front()->getLayerRange();
}

} // namespace

void ObjectUndoUpdate::capture(const Object& object) {
    layer = object.layer;
    start = object.start;
    end = object.end;
    // An object without midpoints leaves the optional empty, also when the snapshot is used again;
    // restore then does not touch the midpoints.
    midpoints.reset();
    if (!object.midpoints.empty()) midpoints = object.midpoints;
}

void ObjectUndoUpdate::restore(const std::shared_ptr<Object>& object, UpdateSection& section) const {
    Scene& scene = getSectionScene(section);
    section.flushLayers = true;
    section.resetSections = true;
    section.updateTimeWindow = true;
    object->start = start;
    object->end = end;
    // Looked up before the object moves, so this marks the layer it stands on now. New frames can
    // change the order by start there, and an object with a layer range also affects the range
    // index.
    if (LayerEntry* entry = findLayerEntry(scene, *object)) {
        entry->sortNeeded = true;
        if (object->hasLayerRange) entry->rangeIndexStale = true;
    }
    // Placed only after start and end are set, so that the layer receives the object with its
    // restored frames.
    if (object->layer != layer) placeObject(scene, object, layer);
    if (midpoints) object->midpoints = *midpoints;
}

// Offsets 30 and 60 changed to 30 and 70 stay in both snapshots and count as a change. Going from
// 30 alone to 30 and 60 changes the number, so both lists are dropped and only layer, start and
// end decide the result.
bool ObjectUndoUpdate::commit(ObjectUndoUpdate& before, ObjectUndoUpdate& after) {
    const bool placeChanged = before.layer != after.layer || before.start != after.start || before.end != after.end;
    const bool midpointsMoved = before.midpoints && after.midpoints &&
                                before.midpoints->size() == after.midpoints->size() &&
                                *before.midpoints != *after.midpoints;
    if (!midpointsMoved) {
        before.midpoints.reset();
        after.midpoints.reset();
    }
    return placeChanged || midpointsMoved;
}

void ObjectUndoCreateDelete::capture(const Object& object) { layer = object.layer; }

// For a creation on layer 2 the snapshots hold -1 and 2: restoring the first takes the object off
// its layer, restoring the second puts it back.
void ObjectUndoCreateDelete::restore(const std::shared_ptr<Object>& object, UpdateSection& section) const {
    section.flushLayers = true;
    placeObject(getSectionScene(section), object, layer);
}

bool ObjectUndoCreateDelete::commit(ObjectUndoCreateDelete& before, ObjectUndoCreateDelete& after) {
    return before.layer != after.layer;
}

void ObjectUndoSection::capture(const Object& object) { midpoints = object.midpoints; }

void ObjectUndoSection::restore(const std::shared_ptr<Object>& object, UpdateSection& section) const {
    section.resetSections = true;
    section.updateTimeWindow = true;
    object->midpoints = midpoints;
}

bool ObjectUndoSection::commit(ObjectUndoSection& before, ObjectUndoSection& after) {
    // Whole lists are compared, so a moved midpoint counts here as well as an added or removed
    // one.
    return before.midpoints != after.midpoints;
}

void ObjectUndoGroup::capture(const Object& object) { group = object.group; }

void ObjectUndoGroup::restore(const std::shared_ptr<Object>& object, UpdateSection&) const {
    // The object leaves its present group first, so it is never entered in two; with an empty
    // snapshot it stays ungrouped.
    removeObjectFromGroup(*object);
    if (group) addObjectToGroup(*object, group);
}

bool ObjectUndoGroup::commit(ObjectUndoGroup& before, ObjectUndoGroup& after) { return before.group != after.group; }

void ObjectUndoEffect::capture(const Object& object) { effects = object.effects; }

void ObjectUndoEffect::restore(const std::shared_ptr<Object>& object, UpdateSection& section) const {
    setEffectChangeFlags(section);
    object->effects = effects;
}

bool ObjectUndoEffect::commit(ObjectUndoEffect& before, ObjectUndoEffect& after) {
    // Handles compare by address: adding, removing or reordering effects is a change, while a
    // parameter edited inside an effect is not seen.
    return before.effects != after.effects;
}

void ObjectUndoFlag::capture(const Object& object) {
    clipping = object.clipping;
    camera = object.camera;
}

// Both flags are written back together, even if only one of them differed.
void ObjectUndoFlag::restore(const std::shared_ptr<Object>& object, UpdateSection& section) const {
    setEffectChangeFlags(section);
    object->clipping = clipping;
    object->camera = camera;
}

bool ObjectUndoFlag::commit(ObjectUndoFlag& before, ObjectUndoFlag& after) {
    return before.clipping != after.clipping || before.camera != after.camera;
}

void ObjectUndoLayerRange::capture(const Object& object) {
    value = layerRangeItem(object, "Edit::ObjectUndoLayerRange::capture").value;
}

void ObjectUndoLayerRange::restore(const std::shared_ptr<Object>& object, UpdateSection& section) const {
    section.flushLayers = true;
    setEffectChangeFlags(section);
    layerRangeItem(*object, "Edit::ObjectUndoLayerRange::restore").value = value;
    // The frames stay as they are, so unlike ObjectUndoUpdate this needs no new sorting. An object
    // on no layer still gets its value back.
    if (LayerEntry* entry = findLayerEntry(getSectionScene(section), *object)) entry->rangeIndexStale = true;
}

bool ObjectUndoLayerRange::commit(ObjectUndoLayerRange& before, ObjectUndoLayerRange& after) {
    return before.value != after.value;
}

} // namespace Edit
