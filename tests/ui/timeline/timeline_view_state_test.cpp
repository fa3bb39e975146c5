/*
 * Drives one TimelineViewState over a real scene and checks both what it writes into that scene
 * and which callbacks it raises. Scroll position, zoom, cursor, range and anchor are read back
 * from the scene, while the callbacks append to vectors so that their number can be checked too.
 * The tests call setScene before using the view, then usually force a frame scroll so that the
 * axis is computed from a known position.
 */
#include "ui/timeline/timeline_view_state.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace Component {
namespace {

// The callbacks and the range extender capture this, so a fixture must stay where it was built and
// not be copied or moved. The scene and the vectors are declared before state, so they are built
// first and destroyed last.
struct ViewFixture {
    Edit::Scene scene{0, 0};
    std::vector<std::pair<int, int>> displayRanges;
    std::vector<std::pair<int, int>> frameRanges;
    std::vector<int> cursors;
    bool shift = false;
    TimelineViewState state{{[this](int first, int count) { displayRanges.emplace_back(first, count); },
                             [this](int start, int end) { frameRanges.emplace_back(start, end); },
                             [this](int frame) { cursors.push_back(frame); }}};

    // 400 x 320 pixels of object area, rows of 32; objects up to frame 2000 on layer 20.
    ViewFixture() {
        scene.addObject(20, 1000, 2000);
        scene.flushLayers();
        state.setArea(400, 320, 32);
        state.setRangeExtender([this] { return shift; });
    }
};

TEST(TimelineViewState, AStoredZoomThatIsNoLevelOpensAtOnePixelPerFrame) {
    ViewFixture f;
    f.scene.zoom = Edit::FrameZoom([](int&) {}); // a record that keeps anything, as a loaded file may hold
    // The empty normaliser lets 12345 be stored as it is; with the usual one the record would
    // already hold 10000 and setScene would have nothing to correct.
    f.scene.zoom = 12345;
    f.state.setScene(&f.scene);
    EXPECT_EQ(f.scene.zoom.get(), 10000);
    f.state.setZoomRecord(12345);
    EXPECT_EQ(f.scene.zoom.get(), 10000);
}

TEST(TimelineViewState, ScrollingWritesTheSceneAndRaisesTheDisplayRange) {
    ViewFixture f;
    f.state.setScene(&f.scene);
    EXPECT_TRUE(f.state.setLayerScroll(50, true));
    // The area shows 320 / 32 + 1 = 11 rows, so the range is 11 / 2 + 20 = 25 and the requested 50
    // is held at 14.
    EXPECT_EQ(f.scene.firstVisibleLayer, 5 + 20 - 11);
    EXPECT_TRUE(f.state.setFrameScroll(300, true));
    EXPECT_EQ(f.scene.firstVisibleFrame, 300);
    EXPECT_EQ(f.scene.visibleFrameCount, 401);
    // One entry in total: neither setScene nor the layer scroll raised this callback. ASSERT stops
    // the test before back() could be called on an empty vector.
    ASSERT_EQ(f.displayRanges.size(), 1u);
    EXPECT_EQ(f.displayRanges.back(), std::make_pair(300, 401));
    // Nothing changed: no call, and the scroll bar needs no update.
    EXPECT_FALSE(f.state.setFrameScroll(300, false));
    EXPECT_EQ(f.displayRanges.size(), 1u);

    // Zooming in on frame 400 keeps it under its x and keeps the larger range.
    const int range = f.state.frameAxis().range;
    // Frame 400 is at x 100, which is 50 frames at two pixels each, so the first frame becomes
    // 350.
    f.state.setFrameZoom(20000, 400);
    EXPECT_EQ(f.state.view().pixelOfFrame(400), 100);
    EXPECT_EQ(f.state.frameAxis().range, range);
    f.state.setFrameScroll(f.scene.firstVisibleFrame, true);
    // The forced scroll drops the range from 200 + 2000 to 100 + 2000, since only 201 frames are
    // visible now.
    EXPECT_EQ(f.state.frameAxis().range, 201 / 2 + 2000);
}

TEST(TimelineViewState, ShiftExtendsTheRangeFromTheAnchorWithoutShiftOnlyTheAnchorMoves) {
    ViewFixture f;
    f.state.setScene(&f.scene);
    f.state.setFrameScroll(0, true);
    f.state.setViewPosition(0, 0, 50);
    EXPECT_EQ(f.scene.rangeAnchor, 50);
    EXPECT_TRUE(f.frameRanges.empty());
    f.shift = true;
    // The anchor stays at 50 while shift is held, so moving the cursor from 20 to 80 turns the
    // range around it instead of growing it from 20.
    f.state.setViewPosition(0, 0, 20);
    EXPECT_EQ(f.scene.rangeAnchor, 50);
    ASSERT_EQ(f.frameRanges.size(), 1u);
    EXPECT_EQ(f.frameRanges.back(), std::make_pair(20, 50));
    f.state.setViewPosition(0, 0, 80);
    EXPECT_EQ(f.frameRanges.back(), std::make_pair(50, 80));
    f.shift = false;
    f.state.setViewPosition(0, 0, 90);
    EXPECT_EQ(f.scene.rangeAnchor, 90);
    // Still two calls: a move without shift sets the anchor and leaves the range alone.
    EXPECT_EQ(f.frameRanges.size(), 2u);
    // The cursor stays inside the scene.
    f.state.setViewPosition(0, 0, 99999);
    EXPECT_EQ(f.scene.cursorFrame, 2000);
}

TEST(TimelineViewState, FrameRangeRequestsAndCursorPixels) {
    ViewFixture f;
    f.state.setScene(&f.scene);
    f.state.setFrameScroll(100, true);
    EXPECT_TRUE(f.state.setFrameRange(30, -1));
    EXPECT_EQ(f.frameRanges.back(), std::make_pair(30, 2000));
    // The open end above was stored as 2000, so this request equals the current range and reports
    // no change.
    EXPECT_FALSE(f.state.setFrameRange(30, 2000));
    EXPECT_TRUE(f.state.setFrameRange(-1, -1));
    EXPECT_EQ(f.scene.frameRangeStart, -1);

    f.state.setCursorByPixel(15);
    EXPECT_EQ(f.scene.cursorFrame, 115);
    EXPECT_EQ(f.cursors.back(), 115);
    // Past the right edge the view scrolls along.
    f.state.setCursorByPixel(409);
    EXPECT_EQ(f.scene.firstVisibleFrame, 110);
    // The view moved by 10 frames and the cursor sits at its last pixel: 110 + 399.
    EXPECT_EQ(f.scene.cursorFrame, 509);
}

TEST(TimelineViewState, PlaybackPagesAndTheCursorIsCentred) {
    ViewFixture f;
    f.state.setScene(&f.scene);
    f.state.setFrameScroll(0, true);
    // 401 frames are visible from 0, so 400 is still on the page and 401 starts the next one.
    EXPECT_FALSE(f.state.pageForPlayback(400));
    EXPECT_TRUE(f.state.pageForPlayback(401));
    EXPECT_EQ(f.scene.firstVisibleFrame, 401);
    const auto changes = f.state.followCursor(1500);
    EXPECT_TRUE(changes.frames);
    // Half of the 400-pixel area is 200 frames at this zoom.
    EXPECT_EQ(f.scene.firstVisibleFrame, 1500 - 200);
}

TEST(TimelineViewState, WheelZoomsAroundThePointerAndScrolls) {
    ViewFixture f;
    f.state.setScene(&f.scene);
    f.state.setFrameScroll(100, true);
    // Ctrl and a notch up at x 50 (frame 150): one level in, frame 150 stays under x 50.
    f.state.zoomByWheel(50, 120);
    EXPECT_EQ(f.scene.zoom.get(), 15000);
    EXPECT_EQ(f.state.view().frameAtPixel(50), 150);
    // Two notches down from 15000 pass through 10000 to 7500; frame 150 must survive the rounding
    // of each step.
    f.state.zoomByWheel(50, -120);
    f.state.zoomByWheel(50, -120);
    EXPECT_EQ(f.scene.zoom.get(), 7500);
    EXPECT_EQ(f.state.view().frameAtPixel(50), 150);

    // A notch down at zoom 5000 scrolls 200 frames forward; in layer mode one row.
    f.state.setZoomRecord(5000);
    // Read after the zoom change, so the check measures the wheel move alone.
    const int first = f.scene.firstVisibleFrame;
    f.state.scrollByWheel(-120, false);
    EXPECT_EQ(f.scene.firstVisibleFrame, first + 200);
    f.state.setLayerScroll(0, true);
    f.state.scrollByWheel(-120, true);
    EXPECT_EQ(f.scene.firstVisibleLayer, 1);
    f.state.scrollByWheel(120, true);
    EXPECT_EQ(f.scene.firstVisibleLayer, 0);
}

} // namespace
} // namespace Component
