/*
 * Maps frames, layers and pixels of the timeline onto one another and works out where scrolling,
 * zooming, panning and wheel steps leave the view. The functions keep no state: they take the view
 * and the axes and return new values for the caller to store. Pan and wheel results go through
 * clampFirst, so they need an axis whose range and visible count are up to date. Zoom counts
 * pixels per 10000 frames, hence that constant in the formulas.
 */
#include "ui/timeline/timeline_geometry.h"

#include <algorithm>
#include <climits>

namespace Component {

namespace {

// Saturates instead of wrapping, so a 64-bit result past the int range becomes the nearest int
// limit.
int toInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

} // namespace

int zoomLevelIndex(int zoom) {
    const auto& levels = Edit::FrameZoom::levels;
    auto it = std::find(levels.begin(), levels.end(), zoom);
    return it == levels.end() ? -1 : static_cast<int>(it - levels.begin());
}

Edit::FrameZoom timelineZoom(int zoom) {
    Edit::FrameZoom record(Edit::FrameZoom::defaultValidator);
    record.set(zoom);
    return record;
}

int64_t TimelineView::pixelOfFrame(int64_t frame) const {
    // Adding 5000 rounds to the nearest pixel: at zoom 5000, three frames after the first give
    // 20000 / 10000 = 2.
    return (int64_t{zoom} * (frame - firstFrame) + 5000) / 10000;
}

int64_t TimelineView::frameAtPixel(int64_t x) const { return firstFrame + framesOfPixels(x); }

int64_t TimelineView::framesOfPixels(int64_t pixels) const { return zoom > 0 ? pixels * 10000 / zoom : 0; }

int64_t TimelineView::layerAtPixel(int64_t y) const { return firstLayer + (layerHeight > 0 ? y / layerHeight : 0); }

// Doubling the distance keeps the half frame in integers: at zoom 40000, two frames in, 5 * 40000
// / 20000 = 10, midway between the edges 8 and 12.
int64_t TimelineView::frameCentre(int64_t frame) const { return ((frame - firstFrame) * 2 + 1) * zoom / 20000; }

int visibleFrameCount(int pixels, int zoom) {
    if (zoom <= 0) {
        return 0;
    }
    // The extra one counts the partly visible frame at the right edge: 100 pixels at zoom 30000
    // give 33 + 1.
    return toInt(std::max<int64_t>(0, int64_t{pixels} * 10000 / zoom + 1));
}

int visibleLayerCount(int pixels, int layerHeight) {
    if (layerHeight <= 0) {
        return 0;
    }
    return std::max(0, pixels / layerHeight + 1);
}

int clampFirst(int64_t first, const ScrollAxis& axis) {
    // A range smaller than the visible count gives 0 here, since std::clamp must not get an upper
    // bound below its lower one.
    const int64_t top = std::max<int64_t>(0, int64_t{axis.range} - axis.visible);
    return toInt(std::clamp<int64_t>(first, 0, top));
}

ScrollAxis scrollFrames(ScrollAxis axis, int visible, int lastFrame, int first, bool force) {
    axis.visible = visible;
    const int candidate = toInt(std::max<int64_t>(visible, int64_t{visible} / 2 + lastFrame));
    if (force || candidate >= axis.range) {
        axis.range = candidate;
    }
    axis.first = clampFirst(first, axis);
    return axis;
}

ScrollAxis scrollLayers(ScrollAxis axis, int visible, int lastLayer, int first, bool force) {
    axis.visible = visible;
    const int candidate = toInt(std::max<int64_t>(visible, int64_t{visible} / 2 + lastLayer));
    if (force || candidate > axis.range) {
        axis.range = candidate;
    }
    axis.first = clampFirst(first, axis);
    return axis;
}

int64_t firstFrameKeeping(int64_t keep, int64_t oldFirst, int oldZoom, int newZoom) {
    if (newZoom <= 0) {
        return oldFirst;
    }
    // x is the old pixel of the kept frame. With keep 100, first 0 and zoom 10000 to 20000, x is
    // 100, worth 50 new frames, so the view starts at 50. Zooming out can give a negative result.
    const int64_t x = ((keep - oldFirst) * oldZoom + 5000) / 10000;
    return keep - x * 10000 / newZoom;
}

FrameRange resolveFrameRange(int start, int end, FrameRange stored, int lastFrame) {
    if (start >= 0 && end < 0) {
        // A stored end before the new start is dropped for the last frame. That may itself lie
        // before the start, so the return below sorts the two.
        end = (stored.end >= 0 && stored.end >= start) ? stored.end : lastFrame;
    } else if (start < 0 && end >= 0) {
        start = (stored.start >= 0 && stored.start <= end) ? stored.start : 0;
    }
    if (start < 0 || end < 0) {
        return {};
    }
    return {std::min(start, end), std::max(start, end)};
}

FrameRange extendFrameRange(int anchor, int frame) { return {std::min(anchor, frame), std::max(anchor, frame)}; }

int firstFrameForCursorPixel(const TimelineView& view, const ScrollAxis& frames, int x, int width) {
    if (x < 0) {
        return toInt(std::max<int64_t>(0, view.firstFrame - view.framesOfPixels(-int64_t{x})));
    }
    if (x >= width) {
        // The added 1 brings the cursor onto the last pixel, width - 1, instead of just outside.
        return toInt(std::min<int64_t>(int64_t{frames.range} - frames.visible,
                                       view.firstFrame + view.framesOfPixels(int64_t{x} - width + 1)));
    }
    return view.firstFrame;
}

PanResult panView(const TimelineView& atPress, const ScrollAxis& layers, const ScrollAxis& frames, int dx, int dy) {
    PanResult result;
    const int64_t rows = atPress.layerHeight > 0 ? dy / atPress.layerHeight : 0;
    // Offsets count from the press, so the truncated remainders of single pointer moves do not add
    // up.
    result.firstLayer = clampFirst(atPress.firstLayer - rows, layers);
    result.firstFrame = clampFirst(atPress.firstFrame - atPress.framesOfPixels(dx), frames);
    return result;
}

int wheelFrames(const TimelineView& view, const ScrollAxis& frames, int delta) {
    const int64_t step = view.zoom > 0 ? 1000000 / view.zoom : 0;
    return clampFirst(view.firstFrame + (delta < 1 ? step : -step), frames);
}

int wheelLayers(const TimelineView& view, const ScrollAxis& layers, int delta) {
    return clampFirst(int64_t{view.firstLayer} + (delta < 1 ? 1 : -1), layers);
}

RectangleSpan rectangleSpan(const TimelineView& view, int left, int top, int right, int bottom, int width, int height) {
    auto below1 = [](int64_t v) { return v < 1 ? int64_t{0} : v; };
    RectangleSpan span;
    // A row height of 0 would divide by zero below.
    const int64_t lh = std::max(1, view.layerHeight);
    span.firstLayer = toInt(view.firstLayer + below1(std::max(top, 0)) / lh);
    span.lastLayer = toInt(view.firstLayer + below1(std::min(bottom, height)) / lh);
    span.firstFrame = toInt(view.firstFrame + view.framesOfPixels(below1(std::max(left, 0))));
    span.lastFrame = toInt(view.firstFrame + view.framesOfPixels(below1(std::min(right, width))));
    return span;
}

} // namespace Component
