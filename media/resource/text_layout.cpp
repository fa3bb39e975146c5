/*
 * Lays out text with Pango and measures it in fractional pixels. Each layout is made in the
 * context of the calling thread, which textContext builds once per thread with metric hinting and
 * position rounding turned off. TextLayout::create sets the font and then the text; setTrimming
 * may then limit the width, and getMetrics reads the resulting extents, on which getSize relies.
 */
#include "media/resource/text_layout.h"

#include "foundation/string_util.h"
#include "platform/text/utf8.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <string>

namespace Resource {
namespace {

struct ThreadTextContext {
    PangoContext* context;
    ThreadTextContext() {
        // The default font map of pangocairo belongs to the calling thread, as this context does.
        context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        // The context keeps its own copy of the options, so they can be destroyed right after.
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        // Without this Pango moves glyphs to whole pixels, and widths would lose their fractions
        // despite the unhinted metrics.
        pango_context_set_round_glyph_positions(context, FALSE);
    }
    ~ThreadTextContext() { g_object_unref(context); }
    ThreadTextContext(const ThreadTextContext&) = delete;
    ThreadTextContext& operator=(const ThreadTextContext&) = delete;
};

} // namespace

PangoContext* textContext() {
    // Built on the thread's first call and released when the thread ends; a layout holds its own
    // reference to the context.
    thread_local ThreadTextContext holder;
    return holder.context;
}

TextLayout::TextLayout(const PangoFontDescription* format, std::string_view text) {
    layout_.reset(create(format, text));
}

TextLayout::Pointer TextLayout::create(const PangoFontDescription* format, std::string_view text) {
    Pointer layout(pango_layout_new(textContext()));
    pango_layout_set_font_description(layout.get(), format);
    // File names and plug-in texts may hold ill-formed UTF-8, which Pango only warns about.
    std::string valid;
    if (!Platform::Text::isValidUtf8(text)) {
        // The trip through wide characters rebuilds the text as UTF-8. The string is declared
        // outside the block because the view points into it until Pango has copied the text.
        valid = System::wideToUtf8(System::utf8ToWide(text));
        text = valid;
    }
    // The length is passed because a string_view need not end in a null character.
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
}

void TextLayout::setTrimming(float width, const TrimmingSign* sign) {
    maxWidth_ = std::max(width, 0.0f);
    PangoLayout* layout = get();
    // Pango would wrap at a width without an ellipsis; an unsigned trim only clips when drawn.
    pango_layout_set_ellipsize(layout, sign ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    // -1 means no width limit. With a sign, 100 pixels become 102400 Pango units.
    pango_layout_set_width(layout, sign ? static_cast<int>(maxWidth_ * PANGO_SCALE) : -1);
}

TextMetrics TextLayout::getMetrics() {
    PangoLayout* layout = get();
    PangoRectangle logical;
    // Only the logical rectangle is asked for: it spans advances and line height, so spaces count
    // although they leave no ink.
    pango_layout_get_extents(layout, nullptr, &logical);
    const auto pixels = [](int units) { return static_cast<float>(units) / PANGO_SCALE; };
    return {pixels(logical.x), pixels(logical.y), pixels(logical.width), pixels(logical.height),
            pango_layout_get_line_count(layout)};
}

TextSize TextLayout::getSize() {
    const TextMetrics metrics = getMetrics();
    return {metrics.width, metrics.height};
}

} // namespace Resource
