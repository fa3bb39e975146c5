/*
 * Turns eight dB values into pixel heights and paints them with cairo as stacked strips. The zone
 * borders, bar ends, ticks, marks and labels all get their heights from levelMeterHeight, so they
 * line up with each other. The control's procMove stores the geometry from its size and the
 * player's thresholds; procPaint reads that stored geometry together with the current levels, so a
 * move has to come before a useful paint. Brushes are fetched anew at each paint, and a null one
 * leaves its part undrawn.
 */
#include "ui/timeline/preview_level_meter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <pango/pangocairo.h>

#include "media/resource/resource_service.h"
#include "render/movie_player.h"
#include "ui/window/brush_set.h"
#include "ui/window/window_service.h"

namespace Component {

namespace {

// The heights from and to count upwards from bottom while cairo's y grows downwards: with bottom
// 300, the rows 200 to 210 start at y 90. An empty span draws nothing, so paintBar can pass zones
// of no height without testing them.
void fillRows(cairo_t* context, int left, int width, int bottom, int from, int to, cairo_pattern_t* brush) {
    if (to <= from || !brush) return;
    cairo_set_source(context, brush);
    cairo_rectangle(context, left, bottom - to, width, to - from);
    cairo_fill(context);
}

// Of the channel's four values, the first sets the lit height, the second the notch and the third
// the hold mark; the fourth is not read. Zones, ticks, hold mark and notch are laid on in that
// order, each covering what is below it.
void paintBar(cairo_t* context, const LevelMeterGeometry& g, int left, const float* values,
              const LevelMeterBrushes& b) {
    const int e = levelMeterHeight(g.meterHeight, values[0]);
    const int yellow = g.yellowHeight, red = g.redHeight, top = g.meterHeight;
    const int w = g.barWidth, bottom = g.bottom;
    // While the yellow border is not above the red one, the strips of a branch meet end to end
    // from 0 to the top. With yellow 240, red 285, top 300 and e 260: green lit 0 to 240, yellow
    // lit 240 to 260, yellow unlit 260 to 285, red unlit 285 to 300.
    if (e < yellow) {
        fillRows(context, left, w, bottom, 0, e, b.greenLit);
        fillRows(context, left, w, bottom, e, yellow, b.greenUnlit);
        fillRows(context, left, w, bottom, yellow, red, b.yellowUnlit);
        fillRows(context, left, w, bottom, red, top, b.redUnlit);
    } else if (e < red) {
        fillRows(context, left, w, bottom, 0, yellow, b.greenLit);
        fillRows(context, left, w, bottom, yellow, e, b.yellowLit);
        fillRows(context, left, w, bottom, e, red, b.yellowUnlit);
        fillRows(context, left, w, bottom, red, top, b.redUnlit);
    } else {
        fillRows(context, left, w, bottom, 0, yellow, b.greenLit);
        fillRows(context, left, w, bottom, yellow, red, b.yellowLit);
        fillRows(context, left, w, bottom, red, e, b.redLit);
        fillRows(context, left, w, bottom, e, top, b.redUnlit);
    }
    // Each gap is one row cut into the finished zones: on a meter of 300 rows, −5 gives the height
    // 275 and clears the row from 275 to 276.
    for (int n = -5; n >= -55; n -= 5) {
        const int h = levelMeterHeight(g.meterHeight, static_cast<float>(n));
        fillRows(context, left, w, bottom, h, h + 1, b.background);
    }
    // A mark at −60 would have no rows: it keeps its height at the bottom instead.
    const int hold = levelMeterHeight(g.meterHeight, values[2]);
    // The colour follows the mark's own height, not the bar's, so a red mark can stand above a bar
    // that is green again.
    cairo_pattern_t* holdBrush = hold < yellow ? b.greenLit : hold < red ? b.yellowLit : b.redLit;
    fillRows(context, left, w, bottom, std::max(hold - g.holdHeight, 0), std::max(hold, g.holdHeight), holdBrush);
    const int average = levelMeterHeight(g.meterHeight, values[1]);
    fillRows(context, left, w, bottom, std::max(average - g.holdHeight, 0), std::max(average, g.holdHeight),
             b.background);
}

void paintLabels(cairo_t* context, const LevelMeterGeometry& g, const LevelMeterBrushes& b,
                 const PangoFontDescription* font) {
    PangoLayout* layout = pango_cairo_create_layout(context);
    pango_layout_set_font_description(layout, font);
    // The text hangs down from its level's height, so a −60 label would begin at the bottom edge
    // and fall outside the meter.
    for (int level = 0; level >= -55; level -= 5) {
        const std::string text = std::to_string(level);
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        PangoRectangle ink, logical;
        pango_layout_get_extents(layout, &ink, &logical);
        // Pango measures in units of 1/PANGO_SCALE pixel; rounding up keeps the right-aligned text
        // inside, and the extra pixel in x leaves room for the outline.
        const int textWidth = static_cast<int>(std::ceil(logical.width / static_cast<double>(PANGO_SCALE)));
        const int x = g.width - textWidth - 1;
        const int y = g.bottom - levelMeterHeight(g.meterHeight, static_cast<float>(level));
        // The outline: the text in the background colour one pixel off in the four directions.
        const int offsets[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
        for (const auto& offset : offsets) {
            if (!b.background) break;
            cairo_set_source(context, b.background);
            cairo_move_to(context, x + offset[0], y + offset[1]);
            pango_cairo_show_layout(context, layout);
        }
        if (b.text) {
            cairo_set_source(context, b.text);
            cairo_move_to(context, x, y);
            pango_cairo_show_layout(context, layout);
        }
    }
    g_object_unref(layout);
}

} // namespace

LevelMeterGeometry levelMeterGeometry(int width, int height, int thresholdYellow, int thresholdRed) {
    LevelMeterGeometry g;
    g.width = width;
    g.bottom = height;
    g.meterHeight = std::max(height, 1);
    // The 6 pixels are 2 at the left, 2 between the bars and 2 at the right: a width of 46 gives
    // bars of 20 at 2 and 24, ending at 44. An odd width leaves its spare pixel at the right.
    g.barWidth = std::max((width - 6) / 2, 1);
    g.bar1Left = 2;
    g.bar2Left = g.barWidth + 4;
    g.holdHeight = std::max(height / 200, 3);
    // A threshold outside −60..0 lands on the nearest end of the meter.
    g.yellowHeight = levelMeterHeight(g.meterHeight, static_cast<float>(std::clamp(thresholdYellow, -60, 0)));
    g.redHeight = levelMeterHeight(g.meterHeight, static_cast<float>(std::clamp(thresholdRed, -60, 0)));
    return g;
}

int levelMeterHeight(int meterHeight, float level) {
    // Linear in dB: −20 on 300 rows is 40/60 of them, 200. Levels above 0 fill the meter and those
    // below −60 give 0.
    const double fraction = std::clamp((static_cast<double>(level) + 60.0) / 60.0, 0.0, 1.0);
    return static_cast<int>(std::lround(meterHeight * fraction));
}

void paintLevelMeter(cairo_t* context, const LevelMeterGeometry& geometry, const std::array<float, 8>& levels,
                     const LevelMeterBrushes& brushes, const PangoFontDescription* labelFont) {
    cairo_save(context);
    // Without antialiasing the one-row ticks stay sharp instead of blending into their neighbours.
    cairo_set_antialias(context, CAIRO_ANTIALIAS_NONE);
    if (brushes.background) {
        cairo_set_source(context, brushes.background);
        cairo_rectangle(context, 0, 0, geometry.width, geometry.bottom);
        cairo_fill(context);
    }
    paintBar(context, geometry, geometry.bar1Left, levels.data(), brushes);
    paintBar(context, geometry, geometry.bar2Left, levels.data() + 4, brushes);
    if (labelFont) paintLabels(context, geometry, brushes, labelFont);
    cairo_restore(context);
}

// A key the brush set does not know gives index 0, not an error.
std::size_t styleBrushIndex(const char* key, bool second) { return Window::BrushSet::indexOf(key, second).value_or(0); }

LevelMeterBrushes levelMeterStyleBrushes() {
    LevelMeterBrushes b;
    if (!Window::WindowService::exists()) return b;
    b.greenLit = Window::styleBrush(styleBrushIndex("LevelMeterGreen"));
    b.greenUnlit = Window::styleBrush(styleBrushIndex("LevelMeterGreen", true));
    b.yellowLit = Window::styleBrush(styleBrushIndex("LevelMeterYellow"));
    b.yellowUnlit = Window::styleBrush(styleBrushIndex("LevelMeterYellow", true));
    b.redLit = Window::styleBrush(styleBrushIndex("LevelMeterRed"));
    b.redUnlit = Window::styleBrush(styleBrushIndex("LevelMeterRed", true));
    b.background = Window::styleBrush(Window::BrushSet::background);
    b.text = Window::styleBrush(Window::BrushSet::text);
    return b;
}

LevelMeterControl::LevelMeterControl(Window::LayoutFrame& frame, Render::MoviePlayer& player, int x, int y, int width,
                                     int height)
    : WindowControlRenderTarget(frame, x, y, width, height), player_(player) {
    // The array has no initial value of its own, so it must be filled before the first paint reads
    // it.
    levels.fill(-60.0f);
}

// Changes the values only; the caller repaints.
void LevelMeterControl::resetLevels() { levels.fill(-60.0f); }

// The thresholds are read here and not in procPaint, so a changed one shows once the geometry is
// computed again.
void LevelMeterControl::procMove() {
    geometry = levelMeterGeometry(controlRect.width, controlRect.height, player_.levelMeterThresholdYellow,
                                  player_.levelMeterThresholdRed);
}

void LevelMeterControl::procPaint() {
    if (!visible || !drawState() || controlRect.width <= 0 || controlRect.height <= 0) return;
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    cairo_t* cr = context();
    if (!cr) return;
    const PangoFontDescription* font = nullptr;
    // Labels appear only while the pointer is over the meter during playback; procEnter and
    // procLeave repaint so that they come and go.
    if (hovered && player_.isPlaying() && Resource::ResourceService::exists())
        font = Resource::ResourceService::get().textFormats[6].get();
    cairo_save(cr);
    // paintLevelMeter draws from 0, 0, so the origin is moved to this control first and restored
    // afterwards.
    cairo_translate(cr, originX(), originY());
    paintLevelMeter(cr, geometry, levels, levelMeterStyleBrushes(), font);
    cairo_restore(cr);
}

} // namespace Component
