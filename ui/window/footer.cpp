/*
 * Places and paints the strip at the bottom of the window and decides when it needs painting
 * again. FooterState keeps the texts and progress and reports whether a change matters;
 * loadFooterStyle supplies sizes and font. drawFooter measures both texts with Pango, hands the
 * sizes to computeFooterGeometry, which is pure arithmetic, then fills the background and paints
 * the right text before the left one.
 */
#include "ui/window/footer.h"

#include "foundation/setting_service.h"
#include "ui/window/brush_set.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace Window {

FooterGeometry computeFooterGeometry(int layoutWidth, int layoutHeight, int separatorSize, int footerHeight,
                                     TextSize leftText, TextSize rightText, bool busy, double progress) {
    FooterGeometry g;
    g.areaLeft = 0;
    // With S = 5, F = 24 and an 800x600 window the layout size is 803x581, so the area runs from
    // (0, 576) to (800, 600).
    g.areaTop = layoutHeight - separatorSize;
    g.areaRight = std::max(0, layoutWidth + 2 - separatorSize);
    g.areaBottom = layoutHeight - separatorSize + footerHeight;
    const int width = g.areaWidth();
    const int height = g.areaHeight();
    // Truncated, so 0.999 of 800 pixels fills 799. A NaN or negative progress fails the comparison
    // and leaves the width 0.
    if (busy && progress > 0) g.progressWidth = static_cast<int>(std::trunc(width * progress));
    g.margin = height / 3;

    // In an 800 pixel strip with margin 8, a text 101 wide starts at 691, and the left text is
    // clipped one more margin before it, at 683.
    g.rightX = width - static_cast<int>(std::ceil(rightText.width)) - g.margin;
    g.rightY = (height - std::ceil(rightText.height)) / 2;

    const int fullRight = layoutWidth - separatorSize + 2;
    const int beforeRight = g.rightX - g.margin;
    int right = beforeRight == 0 ? fullRight : std::min(fullRight, beforeRight);
    // In a strip too narrow for the right text the limit goes negative; 0 then gives the left text
    // an empty clip, and the right text keeps its place.
    if (right < 1) right = 0;
    g.leftClipRight = right;
    g.leftX = g.margin;
    g.leftY = (height - std::ceil(leftText.height)) / 2;
    return g;
}

// A null pointer leaves that text as it is; clearing one takes a pointer to an empty string.
bool FooterState::setText(const std::string* left, const std::string* right) {
    bool changed = false;
    if (left && *left != left_) {
        left_ = *left;
        changed = true;
    }
    if (right && *right != right_) {
        right_ = *right;
        changed = true;
    }
    return changed;
}

FooterState::Change FooterState::setProgress(std::string_view text, const std::string* detail, float progress) {
    std::string busy(text);
    // An empty text with a null detail ends the busy state. A detail that is given, even an empty
    // one, adds the blank and so keeps the state busy.
    if (detail) busy += " " + *detail;
    if (busy == busy_) {
        // NaN never equals itself, so a NaN on either side always redraws.
        if (progress == progress_) return Change::None;
        progress_ = progress;
        return Change::Redraw;
    }
    // A changed text wins over a changed progress: both are stored, but only BusyChanged is
    // reported.
    busy_ = std::move(busy);
    progress_ = progress;
    return Change::BusyChanged;
}

FooterStyle loadFooterStyle(Setting::SettingService& settings) {
    FooterStyle style;
    style.separatorSize = Setting::Style::windowSeparatorSize;
    style.footerHeight = Setting::Style::footerHeight;
    // "size[,family]", the family defaulting to the interface's.
    const std::string footerFont = settings.font.getOrCreateValue("Footer").toString("12");
    const auto comma = footerFont.find(',');
    const std::string family =
        comma == std::string::npos ? Setting::Style::defaultFontFamily : footerFont.substr(comma + 1);
    // "14,Sans" becomes "Sans 14px", and a plain "12" takes the default family. The px suffix
    // makes Pango read the size as device pixels, not points.
    style.font = family + " " + footerFont.substr(0, comma) + "px";
    return style;
}

namespace {

// Owns one reference to a Pango layout, hence no copying: a second destructor would release it
// again. The size is the logical extent, which follows the font's line height and not the ink of
// the letters.
struct Layout {
    PangoLayout* layout = nullptr;
    TextSize size;
    Layout(cairo_t* cr, const PangoFontDescription* font, const std::string& text) {
        layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        size = {static_cast<double>(logical.width), static_cast<double>(logical.height)};
    }
    ~Layout() { g_object_unref(layout); }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
};

} // namespace

FooterGeometry drawFooter(WindowRenderTarget& target, const FooterState& state, const FooterStyle& style,
                          BrushSet& brushes, int layoutWidth, int layoutHeight) {
    Media::DrawScope draw(target);
    cairo_t* cr = target.context();
    PangoFontDescription* font = pango_font_description_from_string(style.font.c_str());
    Layout left(cr, font, state.leftHandText());
    Layout right(cr, font, state.rightText());
    // Each layout keeps its own copy of the description, so it can be freed before they are drawn.
    pango_font_description_free(font);

    const FooterGeometry g = computeFooterGeometry(layoutWidth, layoutHeight, style.separatorSize, style.footerHeight,
                                                   left.size, right.size, state.busy(), state.progress());
    Media::DrawAreaScope strip;
    target.beginDrawArea(strip, g.areaLeft, g.areaTop, g.areaRight, g.areaBottom, true);
    if (state.busy()) {
        target.fillRectangle(0, 0, g.areaWidth(), g.areaHeight(), brushes[BrushSet::footerProgressBack]);
        if (g.progressWidth > 0)
            target.fillRectangle(0, 0, g.progressWidth, g.areaHeight(), brushes[BrushSet::footerProgressFront]);
    } else {
        target.fillRectangle(0, 0, g.areaWidth(), g.areaHeight(), brushes[BrushSet::footer]);
    }
    cairo_pattern_t* text = brushes[BrushSet::text];
    cairo_set_source(cr, text);
    if (!state.rightText().empty()) {
        // Text goes straight to cairo, so the area's origin is added by hand to the area-relative
        // position.
        cairo_move_to(cr, target.originX() + g.rightX, target.originY() + g.rightY);
        pango_cairo_show_layout(cr, right.layout);
    }
    // Opened only after the right text is drawn, since this narrower clip ends before it.
    Media::DrawAreaScope leftText;
    target.beginDrawArea(leftText, g.areaLeft, g.areaTop, g.leftClipRight, g.areaBottom, true);
    if (!state.leftHandText().empty()) {
        cairo_set_source(cr, text);
        cairo_move_to(cr, target.originX() + g.leftX, target.originY() + g.leftY);
        pango_cairo_show_layout(cr, left.layout);
    }
    return g;
}

} // namespace Window
