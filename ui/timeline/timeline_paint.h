#pragma once
// How the timeline's object area draws one layer row, the cursor and the rubber band, apart from
// the widget: everything a row needs comes in a RowPaint record, so that a row is drawn the same
// into the window and into an image surface in a test.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "media/render_target.h"
#include "model/scene.h"
#include "ui/timeline/timeline_drag.h"
#include "ui/timeline/timeline_geometry.h"

typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace Media {
class WaveformBuffer;
}

namespace Window {
class BrushSet;
}

namespace Component {

// The indices of the brushes the timeline draws with (Window::BrushSet::table()).
namespace TimelineBrush {
inline constexpr std::size_t background = 0;
inline constexpr std::size_t border = 6;
inline constexpr std::size_t borderSelect = 8;
inline constexpr std::size_t text = 14;
inline constexpr std::size_t textDisable = 15;
inline constexpr std::size_t layer = 28;
inline constexpr std::size_t layerHeader = 29;
inline constexpr std::size_t layerHover = 30;
inline constexpr std::size_t layerDisable = 31;
inline constexpr std::size_t layerRange = 32;
inline constexpr std::size_t layerRangeFrame = 33;
inline constexpr std::size_t objectVideo = 34; // gradient; + 1 is its select colour
inline constexpr std::size_t objectVideoFilter = 36;
inline constexpr std::size_t objectAudio = 38;
inline constexpr std::size_t objectAudioFilter = 40;
inline constexpr std::size_t objectControl = 42;
inline constexpr std::size_t objectAudioFade = 44;
inline constexpr std::size_t clippingFade = 45;
inline constexpr std::size_t objectHover = 47;
inline constexpr std::size_t objectSection = 48;
inline constexpr std::size_t objectWaveform = 49; // + 1: its second colour
inline constexpr std::size_t frameRangeSelect = 51;
inline constexpr std::size_t frameRangeOutside = 52;
inline constexpr std::size_t frameCursor = 53;
inline constexpr std::size_t frameCursorWide = 54;
inline constexpr std::size_t playerCursor = 55;
inline constexpr std::size_t guideLine = 56;
} // namespace TimelineBrush

// The body brush of an object type (1 to 7): the family's gradient, or its select colour.
std::size_t objectBodyBrush(int objectType, bool selected);

// The tempo grid as painted: the line spacing in frames and whether bars are drawn; spacing 0
// draws nothing.
struct GridLines {
    double spacing = 0;
    double offset = 0;
    bool bars = false;
    int beatsPerBar = 0;
};
GridLines chooseGridLines(const TimelineView& view, const TempoGrid& grid);

// An audio source's waveform as a row draws it: the points, and the fractional point a scene frame
// plays.
struct WaveSource {
    std::shared_ptr<const Media::WaveformBuffer> buffer;
    std::function<double(double frame)> position;
};

// Object names drawn once into masks and reused: a full repaint shows the same few names thousands
// of times, and laying out text is by far the dearest part of a row.
class NameImages {
public:
    NameImages() = default;
    ~NameImages();
    NameImages(const NameImages&) = delete;
    NameImages& operator=(const NameImages&) = delete;
    // The text drawn in the format with the brush (numbered `brushIndex` of the set), made on first
    // use; the format must stay the same.
    cairo_surface_t* get(const std::string& text, const PangoFontDescription* font, cairo_pattern_t* brush,
                         std::size_t brushIndex);
    void clear();

private:
    std::map<std::string, cairo_surface_t*, std::less<>> images_;
};

// What a row paint reads besides the scene.
struct RowPaint {
    const Edit::Scene* scene = nullptr;
    TimelineView view;
    int width = 0; // the object area's width in pixels
    int nameOffset = 0; // top of the name band
    const PangoFontDescription* font = nullptr;
    NameImages* names = nullptr; // none: each name is laid out where it is drawn
    bool displayLayerRange = true;
    bool tempoGrid = false;
    TempoGrid grid;
    bool nameFromHead = false;
    int headerHoverLayer = -1; // the layer the header reports under the pointer
    // The hovered object with its part and midpoint, and the drag under way.
    std::shared_ptr<Edit::Object> hover;
    ObjectPart hoverPart = ObjectPart::body;
    int hoverMidpoint = -1;
    DragKind drag = DragKind::none;
    // The waveform of an object whose source plays sound; none while it is not ready.
    bool displayWaveform = true;
    bool hideNameOverWaveform = false;
    std::function<std::optional<WaveSource>(const std::shared_ptr<Edit::Object>&)> waveform;
    // Frames the waveform of a single object shifts by during a start-edge drag, so that it stays on
    // the media.
    int waveShift = 0;
    // Dash styles 0 (3 on, 3 off) and 1 (the standard dash).
    const Media::StrokeStyle* dashes = nullptr;
    const Media::StrokeStyle* dash = nullptr;

    int lastFrame() const; // L: the last frame the area shows
};

// Draws row `layer` at y `top` of the target's area (the caller clips to the row).
void paintRow(Media::RenderTarget& target, Window::BrushSet& brushes, const RowPaint& row, int layer, int top);

// The rubber band outline.
void paintRubberBand(Media::RenderTarget& target, Window::BrushSet& brushes, const Media::StrokeStyle* dash, int left,
                     int top, int right, int bottom);

// The one-line overlays of the object area (the guide line of a menu or a drop, the playback cursor)
// drawn over a strip of the area saved just before, so that moving one puts the rows back without
// repainting them. A row repaint overwrites what the strip holds, so it makes the strip invalid.
class TimelineOverlay {
public:
    // Puts back the saved strip, then, when the frame is in view, saves the one-pixel strip at the
    // frame's centre over the area's height and draws the guide line there.
    void drawGuideLine(Media::RenderTarget& target, Window::BrushSet& brushes, const TimelineView& view, int width,
                       int height, int64_t frame);
    // Saves the strip a..b + 1 of the played frame and draws the playback cursor over it.
    void drawPlaybackCursor(Media::RenderTarget& target, Window::BrushSet& brushes, const TimelineView& view, int width,
                            int height, int64_t frame);
    // Draws the saved strip back while it is still valid.
    void restore();
    void invalidate() { valid_ = false; }
    bool valid() const { return valid_; }

private:
    Media::WindowTemporaryImage saved_;
    bool valid_ = false;
};

} // namespace Component

namespace Component {

// What the time gauge reads.
struct GaugePaint {
    TimelineView view;
    int width = 0;
    int height = 0;
    int rate = 30;
    int scale = 1;
    int cursor = 0;
    int rangeStart = -1;
    int rangeEnd = -1;
    float uiScale = 1;
    const PangoFontDescription* font = nullptr;
    int textHeight = 0;
};
// The frames between two ticks: at least one.
int gaugeTickFrames(float uiScale, int zoom);
// A label: "%02d:%02d:%02d.%02d" of the frame's time.
std::string gaugeLabel(int64_t frame, int rate, int scale);
void paintTimeGauge(Media::RenderTarget& target, Window::BrushSet& brushes, const GaugePaint& gauge);

} // namespace Component
