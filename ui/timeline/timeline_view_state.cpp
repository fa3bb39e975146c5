/*
 * Decides where the timeline stands over a scene. Scroll requests end in setLayerScroll or
 * setFrameScroll, which let the geometry helpers work out a new axis, copy its position into the
 * scene and report whether the axis differs from the last one reported. The cursor, wheel, zoom
 * and playback operations compute a target first and then go through these two. Without a scene
 * they do nothing, and listeners are called only after the scene holds the new values.
 */
#include "ui/timeline/timeline_view_state.h"

#include <algorithm>

namespace Component {

namespace {

bool sameAxis(const ScrollAxis& a, const ScrollAxis& b) {
    return a.range == b.range && a.visible == b.visible && a.first == b.first;
}

} // namespace

TimelineViewState::TimelineViewState(Listeners listeners) : listeners_(std::move(listeners)) {}

// Only the zoom is touched here: the scroll axes keep their values until the next setLayerScroll
// and setFrameScroll. The pointer is kept without ownership, so the scene must outlive its use
// here.
void TimelineViewState::setScene(Edit::Scene* scene) {
    scene_ = scene;
    if (scene_) {
        scene_->zoom = timelineZoom(scene_->zoom.get()).get();
    }
}

void TimelineViewState::setArea(int width, int height, int layerHeight) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    // At least 1, so the geometry helpers never receive a row height of zero. The axes are not
    // recomputed here; the new size counts from the next scroll call.
    layerHeight_ = std::max(1, layerHeight);
}

TimelineView TimelineViewState::view() const {
    if (!scene_) {
        return {0, 0, Edit::FrameZoom::defaultZoom, layerHeight_};
    }
    return {scene_->firstVisibleFrame, scene_->firstVisibleLayer, scene_->zoom.get(), layerHeight_};
}

bool TimelineViewState::setLayerScroll(int first, bool force) {
    if (!scene_) {
        return false;
    }
    layers_ = scrollLayers(layers_, visibleLayerCount(height_, layerHeight_), scene_->getLastLayer(), first, force);
    scene_->firstVisibleLayer = layers_.first;
    // The result tells whether the axis changed since the last true result, not whether this call
    // moved it.
    if (sameAxis(layers_, shownLayers_)) {
        return false;
    }
    shownLayers_ = layers_;
    return true;
}

bool TimelineViewState::setFrameScroll(int first, bool force) {
    if (!scene_) {
        return false;
    }
    const int oldFirst = scene_->firstVisibleFrame;
    const int oldCount = scene_->visibleFrameCount;
    frames_ =
        scrollFrames(frames_, visibleFrameCount(width_, scene_->zoom.get()), scene_->getLastFrame(), first, force);
    scene_->firstVisibleFrame = frames_.first;
    scene_->visibleFrameCount = frames_.visible;
    // The listener hears only of a new first frame or count. A scene that merely grew longer can
    // change the axis range, which makes the method return true without this call.
    if ((oldFirst != frames_.first || oldCount != frames_.visible) && listeners_.displayRange) {
        listeners_.displayRange(frames_.first, frames_.visible);
    }
    if (sameAxis(frames_, shownFrames_)) {
        return false;
    }
    shownFrames_ = frames_;
    return true;
}

void TimelineViewState::setZoomRecord(int zoom) {
    if (!scene_) {
        return;
    }
    scene_->zoom = timelineZoom(zoom).get();
    // The number of visible frames depends on the zoom, so the axis is rebuilt around the same
    // first frame.
    setFrameScroll(scene_->firstVisibleFrame, false);
}

void TimelineViewState::setFrameZoom(int zoom, int keepFrame) {
    if (!scene_) {
        return;
    }
    // Both values must be read before setZoomRecord, which overwrites the zoom and may move the
    // first frame; firstFrameKeeping needs the old pair to find where keepFrame stood.
    const int oldFirst = scene_->firstVisibleFrame;
    const int oldZoom = scene_->zoom.get();
    setZoomRecord(zoom);
    const int64_t first = firstFrameKeeping(keepFrame, oldFirst, oldZoom, scene_->zoom.get());
    setFrameScroll(static_cast<int>(std::clamp<int64_t>(first, 0, INT32_MAX)), false);
}

TimelineViewState::Changes TimelineViewState::setViewPosition(int firstLayer, int firstFrame, int cursor) {
    Changes changes;
    if (!scene_) {
        return changes;
    }
    const int oldLayer = scene_->firstVisibleLayer;
    const int oldFrame = scene_->firstVisibleFrame;
    // The setter stands left of the || so that it always runs. The comparison catches a move the
    // setter does not report: if the scene stored layer 5 and the new axis equals the shown one at
    // 0, the setter returns false but 5 differs from 0.
    changes.layers = setLayerScroll(firstLayer, false) || oldLayer != scene_->firstVisibleLayer;
    changes.frames = setFrameScroll(firstFrame, false) || oldFrame != scene_->firstVisibleFrame;
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. With a
    // last frame of 99, a cursor of 150 becomes 99.
    cursor = std::clamp(cursor, 0, std::max(0, scene_->getLastFrame()));
    if (cursor != scene_->cursorFrame) {
        scene_->cursorFrame = cursor;
        trackCursorRange(cursor);
        changes.cursor = true;
    }
    return changes;
}

TimelineViewState::Changes TimelineViewState::setCursorByPixel(int x) {
    if (!scene_) {
        return {};
    }
    const TimelineView current = view();
    const int64_t target = current.frameAtPixel(x);
    if (target == scene_->cursorFrame) {
        return {};
    }
    const int first = firstFrameForCursorPixel(current, frames_, x, width_);
    const Changes changes =
        setViewPosition(scene_->firstVisibleLayer, first, static_cast<int>(std::clamp<int64_t>(target, 0, INT32_MAX)));
    // Passes the stored cursor, which setViewPosition has limited to the scene, rather than the
    // frame under the pixel.
    if (listeners_.cursorFrame) {
        listeners_.cursorFrame(scene_->cursorFrame);
    }
    return changes;
}

void TimelineViewState::trackCursorRange(int frame) {
    if (!scene_) {
        return;
    }
    // A plain move resets the anchor; an extending one leaves it, so successive moves all span
    // from the same anchor. The empty check comes first because calling an empty std::function
    // throws.
    if (!extend_ || !extend_()) {
        scene_->rangeAnchor = frame;
        return;
    }
    const FrameRange range = extendFrameRange(scene_->rangeAnchor, frame);
    if (range == FrameRange{scene_->frameRangeStart, scene_->frameRangeEnd}) {
        return;
    }
    scene_->frameRangeStart = range.start;
    scene_->frameRangeEnd = range.end;
    if (listeners_.frameRange) {
        listeners_.frameRange(range.start, range.end);
    }
}

bool TimelineViewState::setFrameRange(int start, int end) {
    if (!scene_) {
        return false;
    }
    const FrameRange stored{scene_->frameRangeStart, scene_->frameRangeEnd};
    // The outcome is compared with the stored range, so a request that resolves to the same range
    // neither notifies nor returns true.
    const FrameRange range = resolveFrameRange(start, end, stored, scene_->getLastFrame());
    if (range == stored) {
        return false;
    }
    scene_->frameRangeStart = range.start;
    scene_->frameRangeEnd = range.end;
    if (listeners_.frameRange) {
        listeners_.frameRange(range.start, range.end);
    }
    return true;
}

bool TimelineViewState::pageForPlayback(int frame) {
    // The end is exclusive: with first 100 and 50 visible, frame 149 stays and frame 150 turns the
    // page. The sum is 64-bit because first plus visible could overflow an int.
    if (!scene_ || (frame >= frames_.first && int64_t{frame} < int64_t{frames_.first} + frames_.visible)) {
        return false;
    }
    setFrameScroll(frame, false);
    return true;
}

void TimelineViewState::zoomByWheel(int x, int delta) {
    if (!scene_) {
        return;
    }
    const TimelineView current = view();
    const int64_t keep = current.frameAtPixel(x);
    // A delta of 0 counts as a step of -1. The kept frame was taken from the view before the zoom
    // changes.
    setFrameZoom(stepFrameZoom(current.zoom, delta < 1 ? -1 : 1).get(),
                 static_cast<int>(std::clamp<int64_t>(keep, 0, INT32_MAX)));
}

TimelineViewState::Changes TimelineViewState::scrollByWheel(int delta, bool layerMode) {
    if (!scene_) {
        return {};
    }
    const TimelineView current = view();
    if (layerMode) {
        return setViewPosition(wheelLayers(current, layers_, delta), current.firstFrame, scene_->cursorFrame);
    }
    return setViewPosition(current.firstLayer, wheelFrames(current, frames_, delta), scene_->cursorFrame);
}

TimelineViewState::Changes TimelineViewState::followCursor(int frame) {
    Changes changes;
    if (!scene_) {
        return changes;
    }
    trackCursorRange(frame);
    changes.cursor = true;
    if (frame < frames_.first || int64_t{frame} >= int64_t{frames_.first} + frames_.visible) {
        // With 50 frames visible, frame 200 asks for first frame 175. The cursor stored in the
        // scene is not written here.
        setFrameScroll(frame - frames_.visible / 2, false);
        changes.frames = true;
    }
    return changes;
}

} // namespace Component
