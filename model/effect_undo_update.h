#pragma once
// The snapshot that an undo item keeps of an effect: a copy of every parameter in item order, and
// the effect's disable and lock switches. At commit the copies that did not change are dropped
// from both snapshots, and a changed text keeps only its changed middle.
#include "model/undo_item.h"

#include <memory>
#include <vector>

namespace Effect {

class EffectBase;
class EffectItem;

struct EffectUndoUpdate {
    std::vector<std::unique_ptr<EffectItem>> items; // by item position; null where dropped
    bool disable = false;
    bool displayLock = false;

    void capture(const EffectBase& effect);
    // Throws "different number of items." when the effect's item list changed length since.
    void restore(const std::shared_ptr<EffectBase>& effect, Edit::UpdateSection& section) const;
    // Throws "different number of items." when the two snapshots differ in length.
    static bool commit(EffectUndoUpdate& before, EffectUndoUpdate& after);
    // Whether the snapshot holds a copy of the given item of the effect and of no other item.
    static bool hasOnlyEffectItem(const EffectUndoUpdate& snapshot, const EffectBase& effect, const EffectItem& item);
};

} // namespace Effect
