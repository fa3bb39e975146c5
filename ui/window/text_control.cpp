/*
 * Paints the passive widgets with cairo and Pango. Each procPaint holds a draw area scope for its
 * whole run and has openPaint open it, leaving at once when there is nothing to draw on. Text is
 * laid out as a Line on each paint and measured first, since its size decides where it goes. Later
 * drawing covers earlier drawing, so fills come before text and a border comes last.
 */
#include "ui/window/text_control.h"

#include "foundation/setting_service.h"
#include "foundation/translate_service.h"
#include "ui/window/brush_set.h"
#include "ui/window/button_control.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <pango/pangocairo.h>

#include <algorithm>

namespace Control {
namespace {

constexpr std::size_t titleHeaderBrush = 13; // "TitleHeader"

// The scope belongs to the caller because the area has to outlast this call. False means the
// caller must draw nothing: the control is hidden or has no size, or there is no draw state,
// window service or cairo context.
bool openPaint(Window::WindowControlRenderTarget& control, Media::DrawAreaScope& scope) {
    const Media::PixelRect& r = control.controlRect;
    if (!control.visible || r.width <= 0 || r.height <= 0 || !control.drawState() || !Window::WindowService::exists())
        return false;
    // The area is given by its corners, not its size: x 10 with width 50 ends at 60.
    control.beginDrawArea(scope, r.x, r.y, r.x + r.width, r.y + r.height, true);
    return control.context() != nullptr;
}

// A laid-out line of text in the shared UI font; its size in pixels.
struct Line {
    // Measures before any width limit is set, so width and height are those of the uncut text.
    // Single paragraph mode keeps line breaks in the text from starting a new line.
    explicit Line(cairo_t* cr, const std::string& text) : layout(pango_cairo_create_layout(cr)) {
        pango_layout_set_font_description(layout, uiFont());
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_text(layout, text.c_str(), -1);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        width = logical.width;
        height = logical.height;
    }
    ~Line() { g_object_unref(layout); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    // A negative maximumWidth draws the text in full; 0 or more cuts it with an ellipsis. The
    // limit stays on the layout afterwards, while the width and height fields keep the uncut size.
    void draw(cairo_t* cr, int x, int y, cairo_pattern_t* brush, int maximumWidth = -1) {
        if (!brush) return;
        if (maximumWidth >= 0) {
            pango_layout_set_width(layout, maximumWidth * PANGO_SCALE);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        }
        cairo_save(cr);
        cairo_set_source(cr, brush);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
    }
    PangoLayout* layout;
    int width = 0;
    int height = 0;
};

} // namespace

void RectControl::procPaint() {
    Media::DrawAreaScope scope;
    if (!openPaint(*this, scope)) return;
    if (fillBrush) fillRectangle(0, 0, controlRect.width, controlRect.height, Window::styleBrush(*fillBrush));
    if (paintHandler) {
        // A copy runs, so the handler may replace paintHandler without destroying the function
        // that is executing.
        const auto handler = paintHandler;
        handler(*this);
    }
}

// Unbordered, a 40 by 12 text in a 100 by 20 box gets y (20 - 12) / 2 = 4, and with alignment 1 x
// (100 - 40) / 2 = 30. A text larger than the box gets a negative offset and sticks out on both
// sides.
TextPlace placeText(int alignment, bool bordered, int width, int height, int textWidth, int textHeight) {
    const int margin = bordered ? 2 : 0;
    TextPlace place{margin, margin + (height - textHeight) / 2, -1};
    switch (alignment) {
    case 0: break;
    case 1: place.x = margin + (width - textWidth) / 2; break;
    // Kept at 0 or more because a negative width means uncut: a box 3 wide would otherwise give -1
    // and show the whole text.
    case 2: place.maximumWidth = std::max(0, width - 4); break;
    default: place.y = margin; break;
    }
    return place;
}

TextControl::TextControl(Window::WindowControl& parent, int x, int y, int width, int height, std::string text,
                         int alignment)
    : WindowControlRenderTarget(parent, x, y, width, height), text(std::move(text)), alignment(alignment) {
    if (service) service->unregisterMouse(*this);
}

TextControl::TextControl(Window::LayoutFrame& frame, int x, int width, std::string text)
    : WindowControlRenderTarget(frame, x, 0, width, 0), text(std::move(text)), alignment(0) {
    if (service) service->unregisterMouse(*this);
}

void TextControl::procPaint() {
    Media::DrawAreaScope scope;
    if (!openPaint(*this, scope)) return;
    cairo_t* cr = context();
    if (backgroundBrush)
        fillRectangle(0, 0, controlRect.width, controlRect.height, Window::styleBrush(*backgroundBrush));
    Line line(cr, text);
    const TextPlace place =
        placeText(alignment, borderBrush.has_value(), controlRect.width, controlRect.height, line.width, line.height);
    // Pango draws in the context's coordinates, so the control's origin is added here, unlike for
    // the rectangles.
    line.draw(cr, originX_ + place.x, originY_ + place.y, Window::styleBrush(textBrush), place.maximumWidth);
    if (borderBrush) drawRectangle(0, 0, controlRect.width, controlRect.height, Window::styleBrush(*borderBrush), 2);
}

TitleHeaderControl::TitleHeaderControl(Window::LayoutFrame& frame, std::string title)
    : WindowControlRenderTarget(frame, 0, 0, 0, Setting::Style::titleHeaderHeight + 2), title(std::move(title)) {
    if (service) service->unregisterMouse(*this);
}

void TitleHeaderControl::procPaint() {
    Media::DrawAreaScope scope;
    if (!openPaint(*this, scope)) return;
    cairo_t* cr = context();
    const int t = Setting::Style::titleHeaderHeight;
    fillRectangle(0, 0, controlRect.width, t, Window::styleBrush(titleHeaderBrush));
    // The rows below the title strip take the background brush; the constructor asks for 2 of
    // them.
    fillRectangle(0, t, controlRect.width, controlRect.height, Window::styleBrush(Window::BrushSet::background));
    Line heading(cr, Translate::translateString(title));
    heading.draw(cr, originX_ + 3, originY_ + (t - heading.height) / 2 + 1, Window::styleBrush(Window::BrushSet::text));
    if (!note.empty()) {
        Line side(cr, note);
        // The heading starts at 3, so 9 plus its width leaves a gap of 6 pixels before the note.
        // The note is drawn as it stands, without translation.
        side.draw(cr, originX_ + heading.width + 9, originY_ + (t - side.height) / 2 + 1,
                  Window::styleBrush(Window::BrushSet::text));
    }
}

} // namespace Control
