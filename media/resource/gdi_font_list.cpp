#include "media/resource/gdi_font_list.h"

#include "media/resource/text_format.h"

#include <cmath>

namespace Resource {

GdiFontList::GdiFontList() {
    const StyleFont style = readStyleFont("Control");
    // Whole pixels, as a font height is.
    font_ = TextFormat::create(style.family, std::trunc(style.size));
}

} // namespace Resource
