#pragma once
// The timeline's view arithmetic: zoom levels, the mapping between frames, layers and pixels, and
// the scroll ranges. Every computation runs in 64 bits and divides truncating toward zero, so large
// frames and zooms never overflow on the way.
#include <cstdint>

#include "model/frame_zoom.h"

namespace Component {

// Stepping a zoom by levels is model/frame_zoom.h's stepFrameZoom, shared with the zoom gauge.
// The timeline's zoom record: a value that is not a level becomes the default zoom.
Edit::FrameZoom timelineZoom(int zoom);
// The level index of a zoom, -1 when it is not a level.
int zoomLevelIndex(int zoom);

// Where the view stands: the first visible frame and layer, the zoom and the row height.
struct TimelineView {
    int firstFrame = 0;
    int firstLayer = 0;
    int zoom = Edit::FrameZoom::defaultZoom;
    int layerHeight = 1;

    // Left edge of frame f in pixels; frame f covers [px(f), px(f + 1)).
    int64_t pixelOfFrame(int64_t frame) const;
    int64_t frameAtPixel(int64_t x) const;
    int64_t layerAtPixel(int64_t y) const;
    // Frames spanned by a pixel distance (truncating, signed).
    int64_t framesOfPixels(int64_t pixels) const;
    // Centre of frame f, where marks are drawn.
    int64_t frameCentre(int64_t frame) const;
};

// A scroll axis: the stored range, the visible count and the first visible position.
struct ScrollAxis {
    int range = 0;
    int visible = 0;
    int first = 0;
};

// Frames visible in a width of `pixels` at `zoom`.
int visibleFrameCount(int pixels, int zoom);
// Layers visible in a height of `pixels`.
int visibleLayerCount(int pixels, int layerHeight);

// The frame axis after asking for `first`: the range takes the candidate max(visible, visible / 2 +
// last frame) when it is at least as large or when forced, else keeps its old value; first is
// clamped to 0 .. range - visible.
ScrollAxis scrollFrames(ScrollAxis axis, int visible, int lastFrame, int first, bool force);
// The layer axis likewise, with the candidate max(visible, visible / 2 + last layer with objects);
// the range grows only when the candidate is strictly larger.
ScrollAxis scrollLayers(ScrollAxis axis, int visible, int lastLayer, int first, bool force);
// `first` clamped to 0 .. range - visible.
int clampFirst(int64_t first, const ScrollAxis& axis);

// The first frame that keeps frame `keep` under the same x when the zoom changes from `oldZoom`
// (with first frame `oldFirst`) to `newZoom`.
int64_t firstFrameKeeping(int64_t keep, int64_t oldFirst, int oldZoom, int newZoom);

// A selected frame range; -1 marks an unset end.
struct FrameRange {
    int start = -1;
    int end = -1;
    bool operator==(const FrameRange&) const = default;
};
// The range that a request (start, end) with -1 for an open end stores, given the stored range and
// the scene's last frame.
FrameRange resolveFrameRange(int start, int end, FrameRange stored, int lastFrame);
// The range while the cursor moves with Shift from `anchor` to `frame`.
FrameRange extendFrameRange(int anchor, int frame);

// The first frame after the cursor was put at pixel x of an area `width` wide: scrolls when x lies
// outside the area.
int firstFrameForCursorPixel(const TimelineView& view, const ScrollAxis& frames, int x, int width);

// The first frame and layer while panning with the pointer (dx, dy) away from the press, from the
// view at the press.
struct PanResult {
    int firstLayer = 0;
    int firstFrame = 0;
};
PanResult panView(const TimelineView& atPress, const ScrollAxis& layers, const ScrollAxis& frames, int dx, int dy);

// One wheel notch: delta < 1 scrolls forward. Returns the new first frame (frame mode: 100 pixels
// of frames) or first layer (layer mode: one row).
int wheelFrames(const TimelineView& view, const ScrollAxis& frames, int delta);
int wheelLayers(const TimelineView& view, const ScrollAxis& layers, int delta);

// The rows and frames a rubber band rectangle (object-area pixels) covers in an area of the given size.
struct RectangleSpan {
    int firstLayer = 0;
    int lastLayer = 0;
    int firstFrame = 0;
    int lastFrame = 0;
};
RectangleSpan rectangleSpan(const TimelineView& view, int left, int top, int right, int bottom, int width, int height);

} // namespace Component
