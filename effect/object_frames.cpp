/*
 * Maps point indexes to frames, clamping to the object's start and end.
 */
#include "effect/object_frames.h"

namespace Effect {

int ObjectFrames::pointFrame(int i) const {
    if (i <= 0) return start;
    if (i > midpointCount()) return end;
    return start + midpoints[static_cast<std::size_t>(i - 1)];
}

} // namespace Effect
