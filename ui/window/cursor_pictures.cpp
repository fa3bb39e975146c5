/*
 * Renders the SVG text of a cursor, found by its id, into a 32 by 32 ARGB surface and adds the hot
 * spot. Each failing step it checks ends in fail, which throws a library error carrying the id.
 */
#include "foundation/exception.h"
#include "ui/window/cursor_resources.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <string>

namespace Window {
namespace {

constexpr const char* cursorPlace = "Window::WindowMouseService::MouseCursor::updateWindowCursor";

[[noreturn]] void fail(int id, GError* error, const char* fallback) {
    // The message is copied before the error that owns it is freed; without an error the fallback
    // text stands in.
    const std::string message = error ? error->message : fallback;
    if (error) g_error_free(error);
    throw System::buildLibraryErrorException("LoadCursor", cursorPlace, id, message);
}

} // namespace

CursorPicture drawCursorResource(int id) {
    const std::string_view text = findCursorResource(id);
    if (text.empty()) fail(id, nullptr, "the program has no such cursor");
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
    if (!handle) fail(id, error, "unreadable cursor picture");
    CursorPicture picture;
    picture.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32));
    cairo_t* cairo = cairo_create(picture.surface.get());
    const RsvgRectangle viewport{0, 0, 32, 32};
    const bool drawn = rsvg_handle_render_document(handle, cairo, &viewport, &error);
    // Context and handle are released before the result is tested, because fail throws and would
    // skip their release.
    cairo_destroy(cairo);
    g_object_unref(handle);
    if (!drawn) fail(id, error, "the cursor picture does not draw");
    // Finishes pending drawing so that the pixels can be read directly.
    cairo_surface_flush(picture.surface.get());
    // Where each cursor points: the pipette at its tip, the others at their centre.
    picture.hotX = id == 130 ? 3 : 16;
    picture.hotY = id == 130 ? 29 : 16;
    return picture;
}

} // namespace Window
