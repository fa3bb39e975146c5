/*
 * Gives each Cairo and Pango kind its own library's call, which drops one reference for patterns,
 * surfaces and layouts and frees paths and font descriptions outright.
 */
#include "media/com_resource.h"

#include <cairo.h>
#include <pango/pango.h>

namespace Media {

void DrawObjectRelease::operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
void DrawObjectRelease::operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
void DrawObjectRelease::operator()(cairo_path_t* path) const { cairo_path_destroy(path); }
void DrawObjectRelease::operator()(PangoFontDescription* description) const {
    pango_font_description_free(description);
}
void DrawObjectRelease::operator()(PangoLayout* layout) const { g_object_unref(layout); }

} // namespace Media
