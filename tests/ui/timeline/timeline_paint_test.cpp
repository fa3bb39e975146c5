// The timeline's rows and time gauge drawn into an image surface with fixed style colours, and
// probed pixel by pixel.
#include "ui/timeline/timeline_paint.h"

#include "effect/effect_base.h"
#include "effect/effect_item_value.h"
#include "media/audio_analysis.h"
#include "media/audio_buffer.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/project.h"
#include "tests/media/style_fixture.h"
#include "ui/window/brush_set.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pango-font.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Component {
namespace {

constexpr unsigned layerColour = 0x102030;
constexpr unsigned disabledColour = 0x404040;
constexpr unsigned cursorColour = 0xff0000;
constexpr unsigned wideCursorColour = 0x00ff00;
constexpr unsigned borderColour = 0x808080;
constexpr unsigned selectColour = 0xffff00;
constexpr unsigned backgroundColour = 0x000000;
constexpr unsigned rangeColour = 0x00ffff;
constexpr unsigned outsideColour = 0xff00ff;
constexpr unsigned guideColour = 0x204060;

const char* const style = "[Color]\r\nLayer=102030\r\nLayerDisable=404040\r\nLayerHover=505050\r\n"
                          "FrameCursor=ff0000\r\nFrameCursorWide=00ff00\r\nBorder=808080\r\n"
                          "ObjectControl=0000ff,000001\r\nObjectControlSelect=ffff00\r\nBackground=000000\r\n"
                          "FrameRangeSelect=00ffff\r\nFrameRangeOutside=ff00ff\r\nGuideLine=204060\r\n"
                          "ObjectAudio=0000ff,000001\r\nObjectWaveform=ffffff,00ff00\r\n"
                          "LayerRange=303030\r\nLayerRangeFrame=606060\r\nText=ff8000\r\nTextDisable=0000ff\r\n"
                          "PlayerCursor=a0a0a0\r\nObjectVideo=000080,000081\r\n";
constexpr unsigned waveColour = 0x00ff00;
constexpr unsigned bandColour = 0x303030;
constexpr unsigned bandFrameColour = 0x606060;
constexpr unsigned playerColour = 0xa0a0a0;

// An audio source as the row sees it.
class SoundSource : public Effect::EffectBase {
public:
    SoundSource() {
        role = Effect::EffectRole::Input;
        media = Effect::EffectMedia::Audio;
    }
};

// A control acting on the layers after its own, as a group control does.
class RangeControl : public Effect::EffectBase {
public:
    explicit RangeControl(int layers) {
        role = Effect::EffectRole::Control;
        range.value = layers;
    }
    Effect::EffectItemInteger& getLayerRange() override { return range; }
    Effect::EffectItemInteger range{&items, Effect::ItemType::LayerRange, "range"};
};

// A source with a name to show.
class NamedSource : public Effect::EffectBase {
public:
    NamedSource() {
        role = Effect::EffectRole::Input;
        media = Effect::EffectMedia::Video;
        name = "Clip";
    }
};

// One block of 128 points from a square wave of the given amplitude (0: silence).
std::shared_ptr<Media::WaveformBuffer> squareWave(float amplitude) {
    Media::AudioBuffer sound;
    sound.resize(1280, 2);
    for (int k = 0; k < 1280; ++k)
        for (int c = 0; c < 2; ++c) sound.getChannelBuffer(c)[k] = (k / 5) % 2 ? amplitude : -amplitude;
    auto buffer = std::make_shared<Media::WaveformBuffer>(1);
    buffer->setBlock(&sound, 0);
    return buffer;
}

class TimelinePaint : public ::testing::Test {
protected:
    static constexpr int width = 400;
    static constexpr int height = 60;
    static constexpr int lh = 26;

    void SetUp() override {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        state.surface = surface;
        target = std::make_unique<Media::RenderTarget>(state);
        target->setArea({0, 0, width, height});
        scene = project.getScene(0);
        row.scene = scene.get();
        row.view = {0, 0, 10000, lh};
        row.width = width;
    }
    void TearDown() override {
        target.reset();
        cairo_surface_destroy(surface);
    }
    std::shared_ptr<Edit::Object> place(int layer, int start, int end) {
        auto object = scene->addObject(layer, start, end);
        scene->flushLayers();
        return object;
    }
    void paint(int layer = 0) {
        Media::DrawScope draw(*target);
        paintRow(*target, brushes, row, layer, 0);
    }
    unsigned pixel(int x, int y) {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const std::uint32_t*>(data)[x] & 0xFFFFFF;
    }

    MediaTest::StyleScope scope{style};
    Window::BrushSet brushes;
    cairo_surface_t* surface = nullptr;
    Media::WindowDrawState state;
    std::unique_ptr<Media::RenderTarget> target;
    Edit::Project project;
    std::shared_ptr<Edit::Scene> scene;
    RowPaint row;
};

TEST_F(TimelinePaint, TheCursorIsALineAtOnePixelPerFrameAndABlockWhenFramesAreWider) {
    place(0, 0, 999);
    scene->cursorFrame = 10;
    paint();
    EXPECT_EQ(pixel(10, 3), cursorColour);
    EXPECT_EQ(pixel(11, 3), layerColour);
    EXPECT_EQ(pixel(9, 3), layerColour);

    row.view.zoom = 100000; // ten pixels per frame: frame 10 covers x 100 to 109
    paint();
    EXPECT_EQ(pixel(100, 3), wideCursorColour);
    EXPECT_EQ(pixel(109, 3), wideCursorColour);
    EXPECT_EQ(pixel(110, 3), layerColour);
    EXPECT_EQ(pixel(99, 3), layerColour);
}

TEST_F(TimelinePaint, RowsAfterTheScenesEndAreShadedFromTheFirstFrameAfterIt) {
    place(1, 0, 99);
    scene->cursorFrame = 390; // out of the way
    paint(0);
    EXPECT_EQ(pixel(50, 10), layerColour);
    EXPECT_EQ(pixel(99, 10), layerColour);
    EXPECT_EQ(pixel(100, 10), guideColour); // the line at px(last + 1)
    EXPECT_EQ(pixel(101, 10), disabledColour);
    EXPECT_EQ(pixel(250, 10), disabledColour);
    EXPECT_EQ(pixel(50, 0), borderColour); // the row's top line
}

TEST_F(TimelinePaint, AHiddenLayerPaintsItsBackgroundDisabledAndObjectsKeepTheirBodies) {
    place(0, 0, 299);
    scene->layerEntryAt(0).layer->hide = true;
    scene->cursorFrame = 350;
    paint();
    EXPECT_EQ(pixel(50, 3), disabledColour);
    // The body's gradient starts at its left edge in the first colour.
    EXPECT_EQ(pixel(0, 10) & 0xFFFF00, 0u);
    EXPECT_GT(pixel(0, 10) & 0xFF, 0xF0u);
    row.headerHoverLayer = 0;
    paint();
    EXPECT_EQ(pixel(50, 3), 0x505050u); // the header's hovered layer wins
}

TEST_F(TimelinePaint, SelectedObjectsAreSolidAndBodiesSpanFromSixPixelsDown) {
    auto object = place(0, 20, 119);
    object->selected = true;
    scene->cursorFrame = 350;
    paint();
    EXPECT_EQ(pixel(20, 6), selectColour);
    EXPECT_EQ(pixel(119, lh - 1), selectColour);
    EXPECT_EQ(pixel(70, 5), layerColour);
    EXPECT_EQ(pixel(19, 10), layerColour);
    EXPECT_EQ(pixel(120, 10), guideColour);
}

TEST_F(TimelinePaint, TheTempoGridChoosesBeatsThenBarsWhileLinesStaySixPixelsApart) {
    const TempoGrid grid{30, 1, 120.0, 4, 0.0};
    struct Case {
        int zoom;
        double spacing;
        bool bars;
    };
    const Case cases[] = {{10000, 15, false}, {1000, 60, true}, {500, 0, false}, {100000, 15, false}};
    for (const Case& c : cases) {
        const GridLines lines = chooseGridLines({0, 0, c.zoom, lh}, grid);
        EXPECT_DOUBLE_EQ(lines.spacing, c.spacing) << c.zoom;
        if (c.spacing > 0) {
            EXPECT_EQ(lines.bars, c.bars) << c.zoom;
        }
    }
    // Fewer than two beats a bar: no bars when the beats lie too close.
    EXPECT_EQ(chooseGridLines({0, 0, 1000, lh}, TempoGrid{30, 1, 120.0, 1, 0.0}).spacing, 0);
}

TEST_F(TimelinePaint, BeatLinesEveryFifteenPixelsAtOnePixelPerFrame) {
    place(0, 1000, 1001);
    scene->cursorFrame = 2000;
    row.tempoGrid = true;
    row.grid = {30, 1, 120.0, 4, 0.0};
    paint();
    // Lines 0, 60, 120... are bars in "Border"; the beats between them in "GuideLine" (dashed, so
    // probed where the dash is on: its first pixels below the top).
    const auto inColumn = [&](int x, unsigned colour) {
        for (int y = 2; y < lh; ++y)
            if (pixel(x, y) == colour) return true;
        return false;
    };
    EXPECT_TRUE(inColumn(60, borderColour));
    EXPECT_FALSE(inColumn(60, guideColour));
    EXPECT_TRUE(inColumn(15, guideColour));
    EXPECT_TRUE(inColumn(30, guideColour));
    EXPECT_FALSE(inColumn(20, guideColour));
    EXPECT_FALSE(inColumn(20, borderColour));
}

TEST_F(TimelinePaint, AFullScaleSquareWaveFillsItsColumnsAndSilenceDrawsNothing) {
    auto object = place(0, 0, 99);
    object->effects.push_back(std::make_shared<SoundSource>());
    scene->cursorFrame = 390;
    std::shared_ptr<Media::WaveformBuffer> wave = squareWave(1.0f);
    row.waveform = [&](const std::shared_ptr<Edit::Object>&) {
        return std::optional<WaveSource>(WaveSource{wave, [](double frame) { return frame; }});
    };
    paint();
    for (const int y : {7, 12, 18, lh - 1}) EXPECT_EQ(pixel(50, y), waveColour) << y;
    EXPECT_NE(pixel(50, 5), waveColour);
    EXPECT_NE(pixel(99, 15), waveColour); // the columns end 2 pixels before the right edge

    wave = squareWave(0.0f);
    paint();
    for (const int y : {7, 12, 18, lh - 1}) EXPECT_NE(pixel(50, y), waveColour) << y;

    // A hidden layer draws no waveform.
    wave = squareWave(1.0f);
    scene->layerEntryAt(0).layer->hide = true;
    paint();
    EXPECT_NE(pixel(50, 15), waveColour);
}

TEST_F(TimelinePaint, ALayerRangeControlBandsTheLayersItGovernsAndUnderlinesTheLast) {
    // A group control on layer 3 acting on two layers: bands on 4 and 5, the bottom line on 5 only.
    auto control = place(3, 100, 199);
    control->effects.push_back(std::make_shared<RangeControl>(2));
    control->hasLayerRange = true;
    scene->layerEntryAt(3).rangeIndexStale = true;
    place(6, 0, 399); // out of the control's reach; the scene runs past the area
    scene->flushLayers();
    scene->cursorFrame = 390;
    row.displayLayerRange = true;
    struct Case {
        int layer;
        bool band;
        bool bottomLine;
    };
    const Case cases[] = {{2, false, false}, {3, false, false}, {4, true, false}, {5, true, true}, {6, false, false}};
    for (const Case& c : cases) {
        paint(c.layer);
        SCOPED_TRACE(c.layer);
        if (!c.band) {
            EXPECT_NE(pixel(150, 10), bandColour);
            EXPECT_NE(pixel(150, 3), bandColour);
            EXPECT_NE(pixel(101, 10), bandFrameColour);
            continue;
        }
        EXPECT_EQ(pixel(150, 10), bandColour);
        EXPECT_EQ(pixel(99, 10), layerColour); // the band starts at px(start)
        EXPECT_EQ(pixel(201, 10), layerColour); // and ends at px(end + 1)
        // The side lines, two pixels wide, centred on left + 1 and right - 1 = px(200) - 1 (half
        // of each of the pixels beside).
        for (const int x : {101, 199}) EXPECT_EQ(pixel(x, 10), bandFrameColour) << x;
        EXPECT_EQ(pixel(103, 10), bandColour);
        EXPECT_EQ(pixel(197, 10), bandColour);
        EXPECT_EQ(pixel(150, lh - 1) == bandFrameColour, c.bottomLine);
        EXPECT_EQ(pixel(150, lh - 3), bandColour);
    }
    // Switched off, no band at all.
    row.displayLayerRange = false;
    paint(4);
    EXPECT_EQ(pixel(150, 10), layerColour);
}

TEST_F(TimelinePaint, OneFrameObjectsCrowdedIntoAPixelDrawTheFirstOnePixelWideAndSkipTheRestInsideIt) {
    // At zoom 20 a pixel holds 500 frames.
    row.view.zoom = 20;
    struct Placement {
        int start;
        int end;
        bool selected;
    };
    // A widens to pixel 0..1; B and C start inside it and end no later: skipped; D starts at the
    // edge and runs on to px(1501) = 3.
    const Placement objects[] = {{0, 0, true}, {1, 1, false}, {2, 600, true}, {601, 1500, false}};
    for (const Placement& p : objects) place(0, p.start, p.end)->selected = p.selected;
    scene->cursorFrame = 100000; // out of the view
    paint();
    EXPECT_EQ(pixel(0, 10), selectColour); // A, over which B would have drawn its gradient
    EXPECT_NE(pixel(1, 10), selectColour); // D's gradient, not C's select colour
    EXPECT_NE(pixel(1, 10), layerColour);
    EXPECT_NE(pixel(2, 10), layerColour);
    EXPECT_EQ(pixel(3, 10), guideColour); // the shade's line at px(last + 1) = 3
}

TEST_F(TimelinePaint, AHalfScrolledObjectKeepsItsNameAtTheLeftEdgeOnlyWhenNamesShowFromTheHead) {
    PangoFontDescription* font = pango_font_description_from_string("Sans 12px");
    row.font = font;
    row.nameOffset = 6;
    auto object = place(0, 0, 399);
    object->effects.push_back(std::make_shared<NamedSource>());
    scene->cursorFrame = 390;
    row.view.firstFrame = 200; // the object starts 200 pixels left of the area
    const auto inkInColumns = [&](int from, int to) {
        int ink = 0;
        for (int x = from; x < to; ++x)
            for (int y = row.nameOffset; y < lh; ++y) ink += (pixel(x, y) >> 16) > 0x60;
        return ink;
    };
    struct Case {
        bool fromHead;
        bool nameShown;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        row.nameFromHead = c.fromHead;
        paint();
        EXPECT_EQ(inkInColumns(0, 30) > 0, c.nameShown) << c.fromHead;
        EXPECT_EQ(inkInColumns(0, 1), 0) << c.fromHead; // drawn from x 1
    }
    // Unscrolled, the name starts at left + 4 whatever the setting.
    row.view.firstFrame = 0;
    row.nameFromHead = true;
    paint();
    EXPECT_EQ(inkInColumns(0, 4), 0);
    EXPECT_GT(inkInColumns(4, 30), 0);
    // A hidden layer draws the name in "TextDisable", blue here, so no orange ink shows.
    scene->layerEntryAt(0).layer->hide = true;
    paint();
    EXPECT_EQ(inkInColumns(4, 30), 0);
    pango_font_description_free(font);
}

TEST_F(TimelinePaint, AnOverlayMovedOrTakenAwayLeavesTheRowsPixelsAsTheyWere) {
    place(0, 0, 99)->selected = true;
    scene->cursorFrame = 390;
    row.view.zoom = 100000; // frame 5 covers x 50..59, its centre is x 55
    paint(0);
    const auto snapshot = [&] {
        std::vector<unsigned> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels.push_back(pixel(x, y));
        return pixels;
    };
    const std::vector<unsigned> before = snapshot();
    TimelineOverlay overlay;
    {
        Media::DrawScope draw(*target);
        overlay.drawGuideLine(*target, brushes, row.view, width, height, 5);
    }
    EXPECT_TRUE(overlay.valid());
    EXPECT_EQ(pixel(55, 10), guideColour);
    EXPECT_EQ(pixel(55, 0), borderColour); // from y 1 down: the row's top line stays
    EXPECT_EQ(pixel(54, 10), selectColour);
    {
        Media::DrawScope draw(*target);
        overlay.drawGuideLine(*target, brushes, row.view, width, height, 8); // moves: the old strip goes back
    }
    EXPECT_EQ(pixel(55, 10), selectColour);
    EXPECT_EQ(pixel(85, 10), guideColour);
    overlay.restore();
    EXPECT_FALSE(overlay.valid());
    EXPECT_EQ(snapshot(), before);

    // The playback cursor over ten-pixel frames fills a..b and puts back the strip a..b + 1.
    scene->playFrame = 12;
    {
        Media::DrawScope draw(*target);
        overlay.drawPlaybackCursor(*target, brushes, row.view, width, height, 12);
    }
    EXPECT_EQ(pixel(120, 10), playerColour);
    EXPECT_EQ(pixel(129, 30), playerColour);
    overlay.restore();
    EXPECT_EQ(snapshot(), before);

    // A frame out of view saves nothing, and a second put-back changes nothing.
    {
        Media::DrawScope draw(*target);
        overlay.drawGuideLine(*target, brushes, row.view, width, height, 1000);
    }
    EXPECT_FALSE(overlay.valid());
    overlay.restore();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TimelinePaint, ARowRepaintUnderAnOverlayMakesItsSavedStripInvalid) {
    scene->cursorFrame = 390;
    paint(0);
    TimelineOverlay overlay;
    {
        Media::DrawScope draw(*target);
        overlay.drawGuideLine(*target, brushes, row.view, width, height, 20);
    }
    EXPECT_EQ(pixel(20, 10), guideColour);
    // The row repaints with the cursor now at frame 20; the object area marks the strip invalid
    // as every row repaint does, so putting it back must not bring the old row back.
    scene->cursorFrame = 20;
    paint(0);
    overlay.invalidate();
    overlay.restore();
    EXPECT_EQ(pixel(20, 10), cursorColour);
}

TEST(TimeGaugeTicks, TheStepFollowsTheZoomAndNeverReachesZeroFrames) {
    struct Case {
        float scale;
        int zoom;
        int frames;
    };
    const Case cases[] = {{1, 10000, 10}, {1, 100000, 1}, {1, 1000, 100}, {0.5f, 100000, 1}, {2, 10000, 20}};
    for (const Case& c : cases) EXPECT_EQ(gaugeTickFrames(c.scale, c.zoom), c.frames) << c.scale << " " << c.zoom;
}

TEST(TimeGaugeTicks, LabelsShowHoursMinutesSecondsAndHundredths) {
    EXPECT_EQ(gaugeLabel(5400, 30, 1), "00:03:00.00");
    EXPECT_EQ(gaugeLabel(0, 30, 1), "00:00:00.00");
    EXPECT_EQ(gaugeLabel(15, 30, 1), "00:00:00.50");
    EXPECT_EQ(gaugeLabel(30 * 3661, 30, 1), "01:01:01.00");
    EXPECT_EQ(gaugeLabel(1001, 30000, 1001), "00:00:33.40");
}

TEST_F(TimelinePaint, TheGaugeDrawsTicksFromTheFirstLabelledFrameAndTheRangeInItsLowerHalf) {
    GaugePaint gauge;
    gauge.view = {1234, 0, 10000, lh};
    gauge.width = width;
    gauge.height = 40;
    gauge.cursor = 1300; // x 66
    gauge.rangeStart = 1250; // x 16
    gauge.rangeEnd = 1259;
    {
        Media::DrawScope draw(*target);
        paintTimeGauge(*target, brushes, gauge);
    }
    // The first tick is frame 1200 at x -33, not drawn; the first line is frame 1240 at x 6, a minor
    // tick from y 30, and frame 1300 is a major one from y 20 (under the cursor here).
    EXPECT_EQ(pixel(6, 39), borderColour);
    EXPECT_EQ(pixel(6, 28), outsideColour);
    EXPECT_EQ(pixel(6, 15), backgroundColour);
    EXPECT_EQ(pixel(16, 35), borderColour); // the minor tick at 1250 over the band
    EXPECT_EQ(pixel(16, 25), rangeColour);
    EXPECT_EQ(pixel(17, 39), rangeColour);
    EXPECT_EQ(pixel(25, 39), rangeColour);
    EXPECT_EQ(pixel(26, 39), borderColour); // the tick at 1260 over the band
    EXPECT_EQ(pixel(27, 39), outsideColour);
    EXPECT_EQ(pixel(20, 15), backgroundColour); // the band stays below the major tick top
    EXPECT_EQ(pixel(66, 1), cursorColour); // the cursor crosses the whole height
    EXPECT_EQ(pixel(66, 39), cursorColour);
    // At ten pixels per frame ticks come every frame, and major ones every ten.
    gauge.view = {0, 0, 100000, lh};
    gauge.rangeStart = gauge.rangeEnd = -1;
    gauge.cursor = 1000;
    {
        Media::DrawScope draw(*target);
        paintTimeGauge(*target, brushes, gauge);
    }
    EXPECT_EQ(pixel(10, 35), borderColour);
    EXPECT_EQ(pixel(10, 25), backgroundColour);
    EXPECT_EQ(pixel(100, 25), borderColour);
    // Half scale at the largest zoom still ends.
    gauge.uiScale = 0.5f;
    {
        Media::DrawScope draw(*target);
        paintTimeGauge(*target, brushes, gauge);
    }
    EXPECT_EQ(pixel(10, 35), borderColour);
}

} // namespace
} // namespace Component
