// The level meter painted into a Cairo image surface and probed pixel by pixel: the three zone
// cases, thresholds outside −60..0, the hold mark and the average notch, and the labels.
#include "ui/timeline/preview_level_meter.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <array>
#include <cstdint>
#include <memory>

namespace {

using Component::LevelMeterBrushes;
using Component::LevelMeterGeometry;

// Owns the eight Cairo patterns behind the brushes: the constructor creates them and the
// destructor releases them, so the brushes are valid only while the palette lives. Every colour
// differs from the others, which lets one probed pixel tell both the zone and whether it is lit.
struct Palette {
    Palette() {
        const auto make = [](std::uint32_t colour) {
            // Dividing by 255.0 lets each channel come back from the 8-bit surface as the same
            // byte, so the probes can compare colours exactly.
            return cairo_pattern_create_rgb((colour >> 16 & 0xff) / 255.0, (colour >> 8 & 0xff) / 255.0,
                                            (colour & 0xff) / 255.0);
        };
        brushes.greenLit = make(greenLit);
        brushes.greenUnlit = make(greenUnlit);
        brushes.yellowLit = make(yellowLit);
        brushes.yellowUnlit = make(yellowUnlit);
        brushes.redLit = make(redLit);
        brushes.redUnlit = make(redUnlit);
        brushes.background = make(background);
        brushes.text = make(text);
    }
    ~Palette() {
        for (auto* brush : {brushes.greenLit, brushes.greenUnlit, brushes.yellowLit, brushes.yellowUnlit,
                            brushes.redLit, brushes.redUnlit, brushes.background, brushes.text})
            cairo_pattern_destroy(brush);
    }
    // Among these colours only the text has a blue part above 0x80; the label test counts text
    // pixels by it.
    static constexpr std::uint32_t greenLit = 0x00ff00, greenUnlit = 0x004000, yellowLit = 0xffff00,
                                   yellowUnlit = 0x404000, redLit = 0xff0000, redUnlit = 0x400000,
                                   background = 0x202020, text = 0xffffff;
    LevelMeterBrushes brushes;
};

// Holds one meter's geometry, its brushes and the surface it is painted on. The geometry is
// computed from the same width and height as the surface, so positions taken from it can be used
// directly as pixel coordinates.
class MeterImage {
public:
    MeterImage(int width, int height, int yellow, int red)
        : geometry(Component::levelMeterGeometry(width, height, yellow, red)),
          surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {}
    ~MeterImage() { cairo_surface_destroy(surface_); }

    // Without a font no labels are drawn. The context lives for one call only, and the surface is
    // flushed after it because the probes read the memory directly, which Cairo allows only once
    // pending drawing has been written out.
    void paint(const std::array<float, 8>& levels, const PangoFontDescription* font = nullptr) {
        cairo_t* context = cairo_create(surface_);
        Component::paintLevelMeter(context, geometry, levels, palette.brushes, font);
        cairo_destroy(context);
        cairo_surface_flush(surface_);
    }
    // The colour of bar 1 (or 2) at a height counted up from the bottom.
    std::uint32_t at(int bar, int height) const {
        // Height 0 is the bottom row, hence the −1. The probe uses the bar's leftmost column.
        return pixel(bar == 1 ? geometry.bar1Left : geometry.bar2Left, geometry.bottom - 1 - height);
    }
    std::uint32_t pixel(int x, int y) const {
        // The stride is in bytes and may include padding, so the row is found with byte arithmetic
        // before the cast to 32-bit pixels. The top byte of an RGB24 pixel is unused and gets
        // masked off.
        const auto* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffff;
    }

    LevelMeterGeometry geometry;
    Palette palette;

private:
    cairo_surface_t* surface_;
};

// Each channel takes four slots: level, average, hold mark and one kept at −60. Both channels
// share the hold and the average, whose defaults put the marks at the very bottom.
std::array<float, 8> levelsOf(float left, float right, float hold = -60, float average = -60) {
    return {left, average, hold, -60, right, average, hold, -60};
}

TEST(LevelMeter, GeometryOfSmallAndOddSizes) {
    const auto g = Component::levelMeterGeometry(24, 120, -20, -3);
    EXPECT_EQ(g.barWidth, 9);
    EXPECT_EQ(g.bar1Left, 2);
    EXPECT_EQ(g.bar2Left, 13);
    EXPECT_EQ(g.holdHeight, 3);
    EXPECT_EQ(g.yellowHeight, 80);
    EXPECT_EQ(g.redHeight, 114);
    EXPECT_EQ(Component::levelMeterGeometry(1, 120, -20, -3).barWidth, 1);
    EXPECT_EQ(Component::levelMeterGeometry(24, 1000, -20, -3).holdHeight, 5);
    EXPECT_EQ(Component::levelMeterGeometry(24, 0, -20, -3).meterHeight, 1);
    const auto outside = Component::levelMeterGeometry(24, 120, -80, 5);
    EXPECT_EQ(outside.yellowHeight, 0);
    EXPECT_EQ(outside.redHeight, 120);
}

TEST(LevelMeter, TheThreeZoneCases) {
    using P = Palette;
    struct Case {
        const char* name;
        float level;
        std::array<std::uint32_t, 6> colours; // at heights 5, 45, 85, 105, 115, 119
    };
    // The levels reach heights 40, 100 and 118, so in each case the colour changes from lit to
    // unlit between two neighbouring probes. The probes ending in 5 lie midway between the tick
    // gaps, which come every 10 rows, and 119 is the top row.
    const Case cases[] = {
        {"below yellow", -40, {P::greenLit, P::greenUnlit, P::yellowUnlit, P::yellowUnlit, P::redUnlit, P::redUnlit}},
        {"in yellow", -10, {P::greenLit, P::greenLit, P::yellowLit, P::yellowUnlit, P::redUnlit, P::redUnlit}},
        {"in red", -1, {P::greenLit, P::greenLit, P::yellowLit, P::yellowLit, P::redLit, P::redUnlit}},
    };
    const int heights[] = {5, 45, 85, 105, 115, 119};
    for (const auto& c : cases) {
        MeterImage meter(24, 120, -20, -3);
        // Hold and average stay at −60, so their marks take up only the lowest rows, under the
        // first probe at 5.
        meter.paint(levelsOf(c.level, -60));
        for (int i = 0; i < 6; ++i) EXPECT_EQ(meter.at(1, heights[i]), c.colours[i]) << c.name << " at " << heights[i];
        // The other channel stays unlit; the gap between the bars is background.
        EXPECT_EQ(meter.at(2, 45), P::greenUnlit) << c.name;
        // Bar 1 covers columns 2 to 10, so 11 is the first column of the gap.
        EXPECT_EQ(meter.pixel(11, 60), P::background) << c.name;
    }
}

TEST(LevelMeter, ThresholdsOutsideTheScaleActAsItsEnds) {
    // The yellow height becomes 0, which leaves no green zone, and the red height becomes 120, one
    // above the top row 119.
    MeterImage meter(24, 120, -80, 5);
    meter.paint(levelsOf(-40, -40));
    EXPECT_EQ(meter.at(1, 5), Palette::yellowLit); // yellow starts at the bottom
    EXPECT_EQ(meter.at(1, 45), Palette::yellowUnlit);
    EXPECT_EQ(meter.at(1, 119), Palette::yellowUnlit); // red never starts
}

TEST(LevelMeter, TickGapsHoldMarkAndAverageNotch) {
    MeterImage meter(24, 120, -20, -3);
    meter.paint(levelsOf(-60, -60, -30, -15));
    // 5 dB gaps: −40 dB is height 40.
    EXPECT_EQ(meter.at(2, 40), Palette::background);
    // The hold mark: 3 rows below −30 dB in its zone's lit colour.
    EXPECT_EQ(meter.at(1, 56), Palette::greenUnlit);
    // −30 dB is height 60, and the mark hangs below it in rows 57 to 59. Row 60 is itself a tick
    // gap, so the next check is at 61.
    for (int h = 57; h < 60; ++h) EXPECT_EQ(meter.at(1, h), Palette::greenLit) << h;
    EXPECT_EQ(meter.at(1, 61), Palette::greenUnlit);
    // The average notch at −15 dB (height 90): 3 rows in the background colour.
    for (int h = 87; h < 90; ++h) EXPECT_EQ(meter.at(1, h), Palette::background) << h;
    EXPECT_EQ(meter.at(1, 86), Palette::yellowUnlit);
    // At exactly −60 both marks stay visible at the bottom; the notch is drawn last.
    MeterImage silent(24, 120, -20, -3);
    // The average goes to −30 here so that its notch, which is painted over the hold mark, does
    // not cover rows 0 to 2.
    silent.paint(levelsOf(-60, -60, -60, -30));
    for (int h = 0; h < 3; ++h) EXPECT_EQ(silent.at(1, h), Palette::greenLit) << h;
    EXPECT_EQ(silent.at(1, 3), Palette::greenUnlit);
}

TEST(LevelMeter, LabelsOnlyWithTheirFont) {
    const auto textPixels = [](MeterImage& meter) {
        int count = 0;
        for (int y = 0; y < meter.geometry.bottom; ++y)
            for (int x = 0; x < meter.geometry.width; ++x)
                count += (meter.pixel(x, y) & 0xff) > 0x80; // only the text has blue
        return count;
    };
    MeterImage plain(40, 300, -20, -3);
    plain.paint(levelsOf(-60, -60));
    EXPECT_EQ(textPixels(plain), 0);
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
        pango_font_description_from_string("Sans 9px"), &pango_font_description_free);
    // The same size and levels as the plain meter, so the font is the only difference. The count
    // has only a lower bound because glyph shapes depend on the fonts installed.
    MeterImage labelled(40, 300, -20, -3);
    labelled.paint(levelsOf(-60, -60), font.get());
    EXPECT_GT(textPixels(labelled), 20);
}

} // namespace
