#pragma once
// The snapshots that undo items keep of a timeline object, one type per watched part.
#include "model/undo_item.h"

#include <memory>
#include <optional>
#include <vector>

namespace Effect {
class EffectBase;
}

namespace Edit {

class Group;
class Object;

// Layer, frames and, when the object has any, its midpoints. The midpoints count only when both
// snapshots hold the same number of them; a change of their number is the section item's.
struct ObjectUndoUpdate {
    int layer = -1;
    int start = 0;
    int end = 0;
    std::optional<std::vector<int>> midpoints;

    void capture(const Object& object);
    void restore(const std::shared_ptr<Object>& object, UpdateSection& section) const;
    static bool commit(ObjectUndoUpdate& before, ObjectUndoUpdate& after);
};

// The object's layer: -1 when it is on no layer (not yet placed, or removed).
struct ObjectUndoCreateDelete {
    int layer = -1;

    void capture(const Object& object);
    void restore(const std::shared_ptr<Object>& object, UpdateSection& section) const;
    static bool commit(ObjectUndoCreateDelete& before, ObjectUndoCreateDelete& after);
};

struct ObjectUndoSection {
    std::vector<int> midpoints;

    void capture(const Object& object);
    void restore(const std::shared_ptr<Object>& object, UpdateSection& section) const;
    static bool commit(ObjectUndoSection& before, ObjectUndoSection& after);
};

// The group by identity; empty for none.
struct ObjectUndoGroup {
    std::shared_ptr<Group> group;

    void capture(const Object& object);
    void restore(const std::shared_ptr<Object>& object, UpdateSection& section) const;
    static bool commit(ObjectUndoGroup& before, ObjectUndoGroup& after);
};

// The effect chain as handles; the effects themselves are not copied.
struct ObjectUndoEffect {
    std::vector<std::shared_ptr<Effect::EffectBase>> effects;

    void capture(const Object& object);
    void restore(const std::shared_ptr<Object>& object, UpdateSection& section) const;
    static bool commit(ObjectUndoEffect& before, ObjectUndoEffect& after);
};

struct ObjectUndoFlag {
    bool clipping = false;
    bool camera = false;

    void capture(const Object& object);
    void restore(const std::shared_ptr<Object>& object, UpdateSection& section) const;
    static bool commit(ObjectUndoFlag& before, ObjectUndoFlag& after);
};

// The value of the layer-range parameter of the object's first effect.
struct ObjectUndoLayerRange {
    int value = 0;

    void capture(const Object& object);
    void restore(const std::shared_ptr<Object>& object, UpdateSection& section) const;
    static bool commit(ObjectUndoLayerRange& before, ObjectUndoLayerRange& after);
};

} // namespace Edit
