#pragma once
// The snapshots that undo items keep of a timeline layer record.
#include "model/undo_item.h"

#include <memory>
#include <string>

namespace Edit {

class Layer;

// Hide, lock and name.
struct LayerUndoUpdate {
    bool hide = false;
    bool lock = false;
    std::string name;

    void capture(const Layer& layer);
    void restore(const std::shared_ptr<Layer>& layer, UpdateSection& section) const;
    static bool commit(LayerUndoUpdate& before, LayerUndoUpdate& after);
};

// The layer's number, for a layer moved to another place.
struct LayerUndoMove {
    int number = -1;

    void capture(const Layer& layer);
    void restore(const std::shared_ptr<Layer>& layer, UpdateSection& section) const;
    static bool commit(LayerUndoMove& before, LayerUndoMove& after);
};

// The layer's number, -1 while the record is not in the scene (before an insertion, after a
// deletion).
struct LayerUndoCreateDelete {
    int number = -1;

    void capture(const Layer& layer);
    void restore(const std::shared_ptr<Layer>& layer, UpdateSection& section) const;
    static bool commit(LayerUndoCreateDelete& before, LayerUndoCreateDelete& after);
};

} // namespace Edit
