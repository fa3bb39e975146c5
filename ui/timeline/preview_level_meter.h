#pragma once
// The level meter at the right of the preview: two vertical bars (left and right channel) from −60 dB
// at the bottom to 0 dB at the top, in green, yellow and red zones split by the player's two
// thresholds, with 5 dB tick gaps, a hold mark and an average notch. It computes nothing from audio:
// the preview panel writes the levels and repaints it. Main thread only.
#include <array>

#include "ui/window/window_control.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;
typedef struct _PangoFontDescription PangoFontDescription;

namespace Render {
class MoviePlayer;
}

namespace Component {

// The meter's measures for a control of width × height.
struct LevelMeterGeometry {
    int width = 0;
    int bar1Left = 2;
    int bar2Left = 0;
    int bottom = 0;
    int meterHeight = 1;
    int barWidth = 1;
    int holdHeight = 3;
    int yellowHeight = 0;
    int redHeight = 0;
};
LevelMeterGeometry levelMeterGeometry(int width, int height, int thresholdYellow, int thresholdRed);
// The pixel height of a level (dB) on a meter of that height, from the bottom.
int levelMeterHeight(int meterHeight, float level);

struct LevelMeterBrushes {
    cairo_pattern_t* greenLit = nullptr;
    cairo_pattern_t* greenUnlit = nullptr;
    cairo_pattern_t* yellowLit = nullptr;
    cairo_pattern_t* yellowUnlit = nullptr;
    cairo_pattern_t* redLit = nullptr;
    cairo_pattern_t* redUnlit = nullptr;
    cairo_pattern_t* background = nullptr;
    cairo_pattern_t* text = nullptr;
};

// Paints the whole meter with its top-left at the context's origin: channel 0's four values first,
// then channel 1's. The labels only with a font.
void paintLevelMeter(cairo_t* context, const LevelMeterGeometry& geometry, const std::array<float, 8>& levels,
                     const LevelMeterBrushes& brushes, const PangoFontDescription* labelFont);

class LevelMeterControl : public Window::WindowControlRenderTarget {
public:
    LevelMeterControl(Window::LayoutFrame& frame, Render::MoviePlayer& player, int x, int y, int width, int height);

    void procMove() override;
    void procPaint() override;
    void procEnter() override { procPaint(); }
    void procLeave() override { procPaint(); }

    // All eight values back to −60.
    void resetLevels();

    // Written by the preview panel: the frame of the record (not drawn) and the values.
    int levelFrame = 0;
    std::array<float, 8> levels;
    LevelMeterGeometry geometry;

private:
    Render::MoviePlayer& player_;
};

// The meter's brushes from the main window's brush set (none without a window).
LevelMeterBrushes levelMeterStyleBrushes();
// The index of the brush set's entry for the style colour (its first colour when it holds two).
std::size_t styleBrushIndex(const char* key, bool second = false);

} // namespace Component
