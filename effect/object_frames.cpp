#include "effect/object_frames.h"

#include <algorithm>

namespace Effect {
namespace {

// Installed at start-up before any render thread runs; read-only afterwards.
ObjectFramesLookup objectFramesLookup = nullptr;

} // namespace

int ObjectFrames::pointFrame(int i) const {
    if (i <= 0) return start;
    if (i > midpointCount()) return end;
    return start + midpoints[static_cast<std::size_t>(i - 1)];
}

void setObjectFramesLookup(ObjectFramesLookup lookup) { objectFramesLookup = lookup; }

ObjectFrames getObjectFrames(const Edit::Object& object) {
    return objectFramesLookup ? objectFramesLookup(object) : ObjectFrames{};
}

} // namespace Effect
