#include "model/layer_undo.h"

#include "model/edit_section.h"
#include "model/layer.h"
#include "model/scene.h"

namespace Edit {

namespace {

void setLayerChangeFlags(UpdateSection& section, bool flush) {
    if (flush) section.flushLayers = true;
    section.notifyObject = true;
    section.notifyLayer = true;
}

// Takes an inserted layer out again. The model refuses to delete an empty layer beyond the last
// used one, but an insertion there took the entry from just behind the last used layer and moved
// it down; moving it back there and giving that entry a fresh record undoes the insertion.
void removeInsertedLayer(Scene& scene, int number) {
    const int lastLayer = scene.getLastLayer();
    const bool sceneEmpty = lastLayer == 0 && scene.getLayerEntry(0).objects.empty();
    if (number <= lastLayer && !sceneEmpty) {
        scene.deleteLayer(number);
        return;
    }
    if (number < 0 || number >= scene.getLayerCount()) return;
    const int home = lastLayer + 1;
    scene.extendLayers(home);
    scene.moveLayer(number, home);
    renewLayer(scene.layerEntryAt(home));
}

} // namespace

void LayerUndoUpdate::capture(const Layer& layer) {
    hide = layer.hide;
    lock = layer.lock;
    name = layer.name;
}

void LayerUndoUpdate::restore(const std::shared_ptr<Layer>& layer, UpdateSection& section) const {
    setLayerChangeFlags(section, false);
    layer->hide = hide;
    layer->lock = lock;
    layer->name = name;
}

bool LayerUndoUpdate::commit(LayerUndoUpdate& before, LayerUndoUpdate& after) {
    return before.hide != after.hide || before.lock != after.lock || before.name != after.name;
}

void LayerUndoMove::capture(const Layer& layer) { number = layer.number; }

void LayerUndoMove::restore(const std::shared_ptr<Layer>& layer, UpdateSection& section) const {
    setLayerChangeFlags(section, true);
    getSectionScene(section).moveLayer(layer->number, number);
}

bool LayerUndoMove::commit(LayerUndoMove& before, LayerUndoMove& after) { return before.number != after.number; }

void LayerUndoCreateDelete::capture(const Layer& layer) { number = layer.number; }

void LayerUndoCreateDelete::restore(const std::shared_ptr<Layer>& layer, UpdateSection& section) const {
    setLayerChangeFlags(section, true);
    Scene& scene = getSectionScene(section);
    if (number == -1) {
        removeInsertedLayer(scene, layer->number);
    } else {
        layer->number = number;
        scene.insertLayer(number, layer);
    }
}

bool LayerUndoCreateDelete::commit(LayerUndoCreateDelete& before, LayerUndoCreateDelete& after) {
    return before.number != after.number;
}

} // namespace Edit
