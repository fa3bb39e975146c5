/*
 * Builds up a scene's selection and asks questions of it. An object's selected flag and its entry
 * in the selection list are set together in selectObject, which keeps an object from being listed
 * twice. Group selection goes through the same function for each member, so the lock rule holds
 * there too.
 */
#include "model/selection.h"

#include "model/group.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/scene.h"

#include <algorithm>

namespace Edit {

void selectObject(const std::shared_ptr<Object>& object, Scene& scene) {
    auto& selection = scene.selection;
    if (object->selected) {
        selection.lastClicked = object.get();
        return;
    }
    if (scene.getLayerEntry(object->layer).layer->lock) return;
    if (object->hasLayerRange) selection.hasLayerRange = true;
    selection.highestLayer = std::max(selection.highestLayer, object->layer);
    // A newly added object clears the last clicked one; only a repeated call for a selected object
    // sets it.
    selection.lastClicked = nullptr;
    object->selected = true;
    selection.objects.push_back(object);
}

bool selectObjectWithGroup(const std::shared_ptr<Object>& object, Scene& scene) {
    if (object->selected) return false;
    if (!object->group) {
        selectObject(object, scene);
        return true;
    }
    for (const auto& member : getGroupObjects(*object->group, scene)) selectObject(member, scene);
    // True says that the object was not selected on entry; a locked layer may still have kept it
    // out.
    return true;
}

bool anyTargetObject(const Scene& scene, const std::function<bool(const Object&)>& predicate) {
    const auto& selected = scene.selection.objects;
    if (!selected.empty())
        return std::any_of(selected.begin(), selected.end(), [&](const auto& object) { return predicate(*object); });
    if (scene.focusObject && scene.focusObject->layer != -1) return predicate(*scene.focusObject);
    return false;
}

} // namespace Edit
