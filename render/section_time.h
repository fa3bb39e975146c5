#pragma once
// Where a frame lies among an object's points: the start, start + each midpoint offset, the end.
#include "effect/effect_context.h"

namespace Edit {
class Object;
}

namespace Render {

// Fills the section position of the object at the frame; time (in frames) gives the offset into
// the section and the position within the object. Lengths below one frame count as one, so the
// last frame of an object always reaches position 1.0 and nothing divides by zero.
void getObjectSectionTime(Effect::SectionPosition& out, const Edit::Object& object, int frame, double time);

} // namespace Render
