#pragma once
// The program's own cursors, drawn for it as SVG pictures of 32 × 32 pixels.
#include "media/com_resource.h"

#include <string_view>

namespace Window {

// The SVG text of the cursor with that resource id; empty when there is none.
std::string_view findCursorResource(int id);

struct CursorPicture {
    Media::DrawObject<cairo_surface_t> surface; // 32 × 32, ARGB
    int hotX = 0; // where the cursor points
    int hotY = 0;
};

// The cursor drawn from its picture. A missing or unreadable picture raises "LoadCursor".
CursorPicture drawCursorResource(int id);

} // namespace Window
