/*
 * Checks the integer arithmetic that links frames, layers, zoom levels and pixels against values
 * worked out by hand. A zoom is pixels per frame times 10000, so 20000 means two pixels per frame.
 * The results build on each other: an area size and a zoom give a visible count, which goes into a
 * ScrollAxis, whose limits then bound scrolling, panning and wheel moves. State is passed in and
 * returned, so a test that needs continuity hands the earlier axis back in.
 */
#include "ui/timeline/timeline_geometry.h"

#include <gtest/gtest.h>

namespace Component {
namespace {

TEST(TimelineZoom, AStoredValueThatIsNotALevelOpensAtOnePixelPerFrame) {
    EXPECT_EQ(timelineZoom(12345).get(), 10000);
    EXPECT_EQ(timelineZoom(5000).get(), 5000);
    // -1 marks a value that is not in the level list; the two ends are index 0 (zoom 20) and index
    // 26 (zoom 100000).
    EXPECT_EQ(zoomLevelIndex(12345), -1);
    EXPECT_EQ(zoomLevelIndex(20), 0);
    EXPECT_EQ(zoomLevelIndex(100000), 26);
}

TEST(TimelineZoom, StepsMoveAlongTheLevelsAndStopAtTheEnds) {
    struct Case {
        int zoom;
        int steps;
        int expected;
    };
    // 12345 has index -1 and is not normalised to 10000 before stepping: one step up lands on
    // index 0, zoom 20, where a start from 10000 would give 15000. One step down is clamped to the
    // same level.
    const Case cases[] = {
        {12345, 1, 20},    {12345, -1, 20}, {100000, 1, 100000},  {10000, 1, 15000},
        {10000, -1, 7500}, {20, -5, 20},    {10000, 100, 100000}, {10000, INT32_MIN, 20},
    };
    for (const auto& c : cases) {
        Edit::FrameZoom record = stepFrameZoom(c.zoom, c.steps);
        EXPECT_EQ(record.get(), c.expected) << c.zoom << " " << c.steps;
        record.set(777); // The normaliser travels with the record.
        EXPECT_EQ(record.get(), 10000);
    }
}

TEST(TimelineView, PixelsAndFramesMapBothWays) {
    // The fields are first frame, first layer, zoom and row height, so y 65 falls in the third
    // 32-pixel row, layer 2.
    TimelineView view{100, 0, 10000, 32};
    EXPECT_EQ(view.frameAtPixel(15), 115);
    EXPECT_EQ(view.pixelOfFrame(115), 15);
    EXPECT_EQ(view.layerAtPixel(65), 2);

    struct Case {
        int zoom;
        int64_t frame;
        int64_t px;
    };
    // px rounds half up; the frame under x truncates toward zero.
    const Case cases[] = {{5000, 101, 1}, {5000, 103, 2}, {15000, 101, 2}, {20, 100 + 249, 0}, {20, 100 + 250, 1}};
    for (const auto& c : cases) {
        view.zoom = c.zoom;
        EXPECT_EQ(view.pixelOfFrame(c.frame), c.px) << c.zoom << " " << c.frame;
    }
    view.zoom = 100000;
    EXPECT_EQ(view.frameAtPixel(25), 102);
    // -2.5 frames truncates to -2 and gives 98; rounding down would give 97.
    EXPECT_EQ(view.frameAtPixel(-25), 98);
    // Frame 100 starts at x 0 and is ten pixels wide here, so its centre is x 5.
    EXPECT_EQ(view.frameCentre(100), 5);
}

TEST(TimelineView, HugeFramesDoNotOverflow) {
    TimelineView view{0, 0, 100000, 32};
    // The product does not fit in 32 bits, so the multiplication has to be done in 64.
    EXPECT_EQ(view.pixelOfFrame(2147483647), int64_t{2147483647} * 10);
    view.zoom = 20;
    EXPECT_EQ(view.frameAtPixel(2147483647), int64_t{2147483647} * 500);
}

TEST(TimelineScroll, RangesOnlyGrowUntilForced) {
    // 1000 pixels at zoom 10000 show 1001 frames; the last object frame is 5000.
    ScrollAxis axis = scrollFrames({}, visibleFrameCount(1000, 10000), 5000, 0, false);
    EXPECT_EQ(axis.visible, 1001);
    // The range is half the visible count plus the last frame, and 1001 / 2 is 500.
    EXPECT_EQ(axis.range, 500 + 5000);
    // Zooming in shows fewer frames: the larger range stays.
    ScrollAxis zoomed = scrollFrames(axis, visibleFrameCount(1000, 20000), 5000, 9999, false);
    EXPECT_EQ(zoomed.visible, 501);
    // The new candidate is 501 / 2 + 5000 = 5250, below the 5500 carried over from the earlier
    // axis.
    EXPECT_EQ(zoomed.range, 5500);
    EXPECT_EQ(zoomed.first, 5500 - 501);
    // A forced recompute takes the smaller candidate; first never passes range - visible.
    ScrollAxis forced = scrollFrames(zoomed, 501, 5000, 9999, true);
    EXPECT_EQ(forced.range, 250 + 5000);
    EXPECT_EQ(forced.first, 5250 - 501);
    // An empty scene: the range is the visible count and first stays 0.
    ScrollAxis empty = scrollFrames({}, 1001, 0, 50, true);
    // Half of 1001 is below the visible count, which is the lower bound of the range.
    EXPECT_EQ(empty.range, 1001);
    EXPECT_EQ(empty.first, 0);
}

TEST(TimelineScroll, LayerRangeGrowsOnlyWhenStrictlyLarger) {
    EXPECT_EQ(visibleLayerCount(320, 32), 11);
    ScrollAxis axis = scrollLayers({}, 11, 30, 100, false);
    EXPECT_EQ(axis.range, 35);
    // The requested layer 100 is held at range - visible, 35 - 11.
    EXPECT_EQ(axis.first, 24);
    axis = scrollLayers(axis, 11, 0, 3, false);
    EXPECT_EQ(axis.range, 35);
    EXPECT_EQ(axis.first, 3);
    axis = scrollLayers(axis, 11, 0, 3, true);
    // The candidate 11 / 2 + 0 = 5 is raised to the 11 visible rows, which leaves no room to
    // scroll and pushes first from 3 to 0.
    EXPECT_EQ(axis.range, 11);
    EXPECT_EQ(axis.first, 0);
}

TEST(TimelineScroll, ZoomKeepsTheFrameUnderItsX) {
    struct Case {
        int64_t keep, first;
        int oldZoom, newZoom;
    };
    const Case cases[] = {{300, 100, 10000, 20000}, {300, 100, 10000, 5000}, {1234, 1000, 7500, 100000}};
    for (const auto& c : cases) {
        // In the second case frame 300 sits at x 200, which is 400 frames at zoom 5000, so the
        // result is -100. The function does not clamp; limits have to be applied afterwards.
        const int64_t first = firstFrameKeeping(c.keep, c.first, c.oldZoom, c.newZoom);
        const TimelineView before{static_cast<int>(c.first), 0, c.oldZoom, 32};
        const TimelineView after{static_cast<int>(first), 0, c.newZoom, 32};
        EXPECT_EQ(after.frameAtPixel(before.pixelOfFrame(c.keep)), c.keep) << c.keep;
    }
}

TEST(TimelineFrameRange, OpenEndsAreFilledFromTheStoredRangeOrTheScene) {
    struct Case {
        int start, end;
        FrameRange stored;
        int last;
        FrameRange expected;
    };
    // -1 is an open end. For start 30 a stored end of 50 is taken, but 25 lies before the start,
    // so the scene's last frame is used. For end 5 a stored start of 2 is taken, but 8 lies past
    // it, so 0 is used. Reversed ends are swapped, and two open ends stay open.
    const Case cases[] = {
        {30, -1, {}, 100, {30, 100}},       {30, -1, {}, 10, {10, 30}},    {30, -1, {20, 50}, 100, {30, 50}},
        {30, -1, {20, 25}, 100, {30, 100}}, {-1, 5, {8, 20}, 100, {0, 5}}, {-1, 5, {2, 20}, 100, {2, 5}},
        {-1, -1, {2, 20}, 100, {-1, -1}},   {40, 10, {}, 100, {10, 40}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveFrameRange(c.start, c.end, c.stored, c.last), c.expected) << c.start << " " << c.end;
    }
    EXPECT_EQ(extendFrameRange(50, 20), (FrameRange{20, 50}));
    EXPECT_EQ(extendFrameRange(50, 70), (FrameRange{50, 70}));
}

TEST(TimelineGestures, CursorPixelsPastTheAreaScroll) {
    const TimelineView view{100, 0, 10000, 32};
    const ScrollAxis frames{1000, 401, 100};
    EXPECT_EQ(firstFrameForCursorPixel(view, frames, 10, 400), 100);
    EXPECT_EQ(firstFrameForCursorPixel(view, frames, -30, 400), 70);
    EXPECT_EQ(firstFrameForCursorPixel(view, frames, -300, 400), 0);
    // The last pixel inside the area is 399, so x 409 is 10 pixels past it and scrolls 10 frames.
    EXPECT_EQ(firstFrameForCursorPixel(view, frames, 409, 400), 110);
    EXPECT_EQ(firstFrameForCursorPixel(view, frames, 5000, 400), 599);
}

TEST(TimelineGestures, PanFollowsTheHandAndWheelScrollsOneHundredPixels) {
    const TimelineView view{500, 10, 10000, 32};
    const ScrollAxis layers{100, 11, 10};
    const ScrollAxis frames{5000, 1001, 500};
    // Dragging right by 100 pixels shows 100 earlier frames; one row down shows the row above.
    PanResult pan = panView(view, layers, frames, 100, 32);
    EXPECT_EQ(pan.firstFrame, 400);
    EXPECT_EQ(pan.firstLayer, 9);
    pan = panView(view, layers, frames, -100000, -10000);
    EXPECT_EQ(pan.firstFrame, 5000 - 1001);
    EXPECT_EQ(pan.firstLayer, 100 - 11);

    struct Case {
        int zoom, delta, expected;
    };
    // A negative delta moves forward. 100 pixels are 200 frames at zoom 5000 and 10 at zoom
    // 100000; at zoom 20 they are 50000, so the move stops at 0.
    const Case cases[] = {{5000, -120, 700}, {10000, -120, 600}, {10000, 120, 400}, {100000, 120, 490}, {20, 120, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(wheelFrames({500, 10, c.zoom, 32}, frames, c.delta), c.expected) << c.zoom << " " << c.delta;
    }
    EXPECT_EQ(wheelLayers(view, layers, -120), 11);
    EXPECT_EQ(wheelLayers(view, layers, 120), 9);
    EXPECT_EQ(wheelLayers({0, 0, 10000, 32}, layers, 120), 0);
}

TEST(TimelineGestures, RubberBandCoversRowsAndFramesInsideTheArea) {
    const TimelineView view{100, 2, 10000, 32};
    RectangleSpan span = rectangleSpan(view, -20, -5, 50, 70, 400, 320);
    EXPECT_EQ(span.firstLayer, 2);
    EXPECT_EQ(span.lastLayer, 4);
    EXPECT_EQ(span.firstFrame, 100);
    EXPECT_EQ(span.lastFrame, 150);
    // The far corner is clamped to the area size itself, not to its last pixel: y 320 is ten rows
    // below layer 2, and x 400 is frame 500.
    span = rectangleSpan(view, 10, 40, 9000, 9000, 400, 320);
    EXPECT_EQ(span.firstLayer, 3);
    EXPECT_EQ(span.lastLayer, 12);
    EXPECT_EQ(span.lastFrame, 500);
}

} // namespace
} // namespace Component
