#pragma once
// The frames of a timeline object as the effect framework reads them: its start, its inclusive end
// and its midpoint offsets. The object itself belongs to the project model, which answers them
// through the facts of each call (effect/effect_facts.h).
#include <span>

namespace Edit {
class Object;
}

namespace Effect {

struct ObjectFrames {
    int start = 0;
    int end = 0; // inclusive
    std::span<const int> midpoints; // offsets from start, strictly increasing; valid while the object lives

    int midpointCount() const { return static_cast<int>(midpoints.size()); }
    // The frame of point i: 0 the start, k the k-th midpoint, midpointCount() + 1 the end.
    int pointFrame(int i) const;
};

} // namespace Effect
