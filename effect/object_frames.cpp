#include "effect/object_frames.h"

#include "foundation/exception.h"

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

bool hasObjectFramesLookup() { return objectFramesLookup != nullptr; }

ObjectFrames getObjectFrames(const Edit::Object& object) {
    // Without the look-up every object would seem to have no frames at all.
    if (!objectFramesLookup)
        throw System::buildMessageException("Effect::getObjectFrames", "object frames lookup is not installed.");
    return objectFramesLookup(object);
}

} // namespace Effect
