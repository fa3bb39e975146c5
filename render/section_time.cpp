/*
 * Passes the section calculation on to the object model and overwrites out.
 */
#include "render/section_time.h"

#include "model/object.h"

namespace Render {

void getObjectSectionTime(Effect::SectionPosition& out, const Edit::Object& object, int frame, double time) {
    out = Edit::sectionPositionOf(object, frame, time);
}

} // namespace Render
