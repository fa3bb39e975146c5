#include "render/section_time.h"

#include "model/object.h"

#include <algorithm>

namespace Render {

void getObjectSectionTime(Effect::SectionPosition& out, const Edit::Object& object, int frame, double time) {
    const auto& offsets = object.midpoints;
    const int count = static_cast<int>(offsets.size());
    const int index = Edit::findSectionIndex(object, frame);
    const int span = object.end - object.start;
    const int first = index == 0 ? 0 : offsets[index - 1];
    const int next = index == count ? span : offsets[index];
    out.index = index;
    out.count = count + 1;
    out.offset = time - (object.start + first);
    out.length = std::max(next - first, 1);
    out.position = (time - object.start) / std::max(span, 1);
}

} // namespace Render
