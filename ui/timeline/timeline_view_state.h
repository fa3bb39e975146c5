#pragma once
// The timeline panel's view state over the current scene: the scroll axes kept by the panel and the
// cursor, frame range, first visible frame and layer and zoom kept in the scene (so that they are
// saved and follow scene switches). The widgets only show what this state decides; the scroll
// bars learn a new position through `shownAxes` once they exist.
#include <functional>

#include "model/scene.h"
#include "ui/timeline/timeline_geometry.h"

namespace Component {

class TimelineViewState {
public:
    struct Listeners {
        std::function<void(int first, int count)> displayRange;
        std::function<void(int start, int end)> frameRange;
        std::function<void(int frame)> cursorFrame;
    };
    // What a view change touched, for the panel's repaint.
    struct Changes {
        bool layers = false;
        bool frames = false;
        bool cursor = false;
        bool any() const { return layers || frames || cursor; }
    };

    explicit TimelineViewState(Listeners listeners);

    // The scene shown; its zoom is normalised to a level.
    void setScene(Edit::Scene* scene);
    Edit::Scene* scene() const { return scene_; }
    // The object area's size in pixels and the row height.
    void setArea(int width, int height, int layerHeight);
    // Whether a cursor move extends the frame range (the range mode is on and Shift is held).
    void setRangeExtender(std::function<bool()> extend) { extend_ = std::move(extend); }

    TimelineView view() const;
    const ScrollAxis& layerAxis() const { return layers_; }
    const ScrollAxis& frameAxis() const { return frames_; }

    bool setLayerScroll(int first, bool force);
    bool setFrameScroll(int first, bool force);
    void setZoomRecord(int zoom);
    void setFrameZoom(int zoom, int keepFrame);
    Changes setViewPosition(int firstLayer, int firstFrame, int cursor);
    Changes setCursorByPixel(int x);
    void trackCursorRange(int frame);
    bool setFrameRange(int start, int end);
    // The played frame: a frame outside the visible range becomes the first visible one.
    bool pageForPlayback(int frame);
    // A wheel turn with Ctrl at pixel x: one zoom level in or out keeping the frame under x.
    void zoomByWheel(int x, int delta);
    // A wheel turn without Ctrl: rows in layer mode, else 100 pixels of frames.
    Changes scrollByWheel(int delta, bool layerMode);
    // A cursor moved elsewhere: tracks the range and centres a frame outside the view.
    Changes followCursor(int frame);

private:
    Listeners listeners_;
    std::function<bool()> extend_;
    Edit::Scene* scene_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int layerHeight_ = 1;
    ScrollAxis layers_;
    ScrollAxis frames_;
    ScrollAxis shownLayers_;
    ScrollAxis shownFrames_;
};

} // namespace Component
