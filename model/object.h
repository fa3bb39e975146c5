#pragma once
// A timeline object: frames start .. end (inclusive), midpoint offsets from the start, the layer it
// stands on and its effect chain.
#include "model/effect_manager.h"

#include <memory>
#include <vector>

namespace Edit {

class Group;

class Object : public EffectManager {
public:
    // Objects find their effect definitions in the current registry.
    Object();
    explicit Object(EffectRegistry* registry);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::shared_ptr<Group> group;   // empty when the object is in no group
    int start = 0;                  // first frame
    int end = 0;                    // last frame, inclusive
    std::vector<int> midpoints;     // offsets from start, strictly increasing, 0 < offset < end - start
    int layer = -1;                 // -1 when the object is on no layer
    bool clipping = false;
    bool camera = true;
    bool selected = false;          // the object is in its scene's selection
};

} // namespace Edit
