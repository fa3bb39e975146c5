/*
 * Runs the arithmetic of timeline drags on real layer objects, without a window. The tests follow
 * a drag: a pointer position is matched to an object and one of its parts, the distance becomes a
 * frame or layer delta, and that delta is limited by neighbouring objects, snapped to boundaries
 * or grid lines, and applied. Other cases cover edge scrolling, the rubber band and selecting part
 * of a layer. At zoom 10000 one pixel is one frame, so pixel distances there can be read as
 * frames.
 */
#include "ui/timeline/timeline_drag.h"

#include <climits>

#include <gtest/gtest.h>

namespace Component {
namespace {

// A scene's layers with objects placed and flushed.
struct Layers {
    Edit::LayerObjectManager manager;
    std::shared_ptr<Edit::Object> add(int layer, int start, int end, std::vector<int> midpoints = {}) {
        auto object = manager.addObject(layer, start, end);
        object->midpoints = std::move(midpoints);
        // Flushed after every add, so that entry() can be used straight away.
        manager.flushLayers();
        return object;
    }
    // Edges and midpoints are dragged on selected objects.
    std::shared_ptr<Edit::Object> addSelected(int layer, int start, int end, std::vector<int> midpoints = {}) {
        auto object = add(layer, start, end, std::move(midpoints));
        object->selected = true;
        // The flag was set after the flush inside add(), so the layers are flushed once more with
        // it in place.
        manager.flushLayers();
        return object;
    }
    const Edit::LayerEntry& entry(int layer) const { return manager.getLayerEntry(layer); }
};

// The reach is counted from the first and the last frame: 100 − 8 = 92 and 199 + 8 = 207 still
// hit, 91 and 208 do not.
TEST(TimelineHitTest, EightPixelsAroundAnObjectHitItNineMiss) {
    Layers layers;
    layers.add(0, 100, 199);
    const TimelineView view{0, 0, 10000, 32};
    struct Case {
        int x;
        bool hit;
        PartHit part;
    };
    const Case cases[] = {
        {92, true, {ObjectPart::startEdge, -1}},  {91, false, {}},
        {100, true, {ObjectPart::startEdge, -1}}, {150, true, {ObjectPart::body, -1}},
        {207, true, {ObjectPart::endEdge, -1}},   {208, false, {}},
    };
    for (const auto& c : cases) {
        auto object = hitTestObject(view, layers.entry(0), c.x);
        ASSERT_EQ(object != nullptr, c.hit) << c.x;
        if (object) {
            EXPECT_EQ(hitTestPart(view, *object, c.x, false), c.part) << c.x;
            // With the last argument true the object is still found, but no part of it is
            // reported, wherever the pointer is.
            EXPECT_EQ(hitTestPart(view, *object, c.x, true), PartHit{}) << c.x;
        }
    }
    // A layer slot that does not exist finds nothing.
    EXPECT_EQ(hitTestObject(view, layers.entry(50), 150), nullptr);
}

TEST(TimelineHitTest, AMidpointBeatsAnEdgeUnlessTheEdgeIsStrictlyNearer) {
    Layers layers;
    // Midpoints at frames 108 and 150.
    auto object = layers.add(0, 100, 199, {8, 50});
    const TimelineView view{0, 0, 10000, 32};
    struct Case {
        int x;
        PartHit expected;
    };
    // Midpoint numbers count from 1, and −1 goes with the parts that are not midpoints. At 129
    // both midpoints are 21 px away, and at 130 the second is 20 px away, so neither is within
    // reach and the body is hit.
    const Case cases[] = {
        {105, {ObjectPart::midpoint, 1}}, // midpoint 3 px away, start edge 5 px away
        {104, {ObjectPart::midpoint, 1}}, // both 4 px away: the midpoint keeps it
        {103, {ObjectPart::startEdge, -1}}, // edge 3 px, midpoint 5 px
        {152, {ObjectPart::midpoint, 2}},   {113, {ObjectPart::midpoint, 1}}, {143, {ObjectPart::midpoint, 2}},
        {129, {ObjectPart::body, -1}}, // equally near both: midpoint 1 is kept, and it lies too far
        {130, {ObjectPart::body, -1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hitTestPart(view, *object, c.x, false), c.expected) << c.x;
    }
    EXPECT_EQ(hitTestMidpoint(view, *object, 129), -1);
    // 116 is 8 px from the midpoint at 108 and still hits it; 117 is 9 px away and does not.
    EXPECT_EQ(hitTestMidpoint(view, *object, 116), 1);
    EXPECT_EQ(hitTestMidpoint(view, *object, 117), -1);
}

struct MoveFixture {
    Layers layers;
    std::vector<std::shared_ptr<Edit::Object>> selection;
    SelectionSnapshot snapshot;
    DragRecord drag;
    // The returned context points at this fixture's manager and snapshot, so the fixture must
    // outlive it. The snapshot is taken here, so objects have to be selected before the call; a
    // later call replaces the snapshot that earlier contexts point to.
    MoveContext context() {
        snapshot = takeSnapshot(selection);
        return {&layers.manager, &snapshot, 0, 1001, 100};
    }
    void select(const std::shared_ptr<Edit::Object>& object) {
        object->selected = true;
        selection.push_back(object);
    }
};

// The object is 100 frames long and starts at 100. Against 120..219 it can end at 119, a move of
// −80, or start at 220, a move of 120, and the shorter one wins. Against 60..159 there is no room
// on the left, so it starts at 160. When the layer step is given up, the frame part of the move is
// still applied on the object's own layer.
TEST(TimelineMove, DraggedObjectsLandInTheNearestGapOrStayOnTheirLayer) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> blockers; // on layer 1
        int dL, dF;
        MoveDelta expected;
    };
    const Case cases[] = {
        {"gap on the left", {{120, 219}}, 1, 0, {1, -80}},
        {"gap on the right", {{60, 159}}, 1, 0, {1, 60}},
        {"full layer", {{0, 1999}}, 1, 0, {0, 0}},
        {"free layer", {}, 1, 0, {1, 0}},
        {"left stops at zero", {}, 0, -500, {0, -100}},
        {"full layer keeps the frame move", {{0, 1999}}, 1, 30, {0, 30}},
    };
    for (const auto& c : cases) {
        // A new fixture for each case keeps the blockers of one case out of the next.
        MoveFixture f;
        f.select(f.layers.add(0, 100, 199));
        for (auto [s, e] : c.blockers) {
            f.layers.add(1, s, e);
        }
        const MoveContext context = f.context();
        EXPECT_EQ(planMove(context, f.drag, c.dL, c.dF), c.expected) << c.name;
    }
}

TEST(TimelineMove, SeveralSelectedObjectsJumpTogetherAndStopAtTheLayerRange) {
    MoveFixture f;
    // Both objects get the same delta, so an obstacle in the way of one of them decides for both.
    f.select(f.layers.add(0, 100, 149));
    f.select(f.layers.add(1, 200, 249));
    f.layers.add(0, 160, 179); // between the first and a move of 30 frames
    MoveContext context = f.context();
    // 30 frames right would overlap 160..179 on layer 0: the nearer landing place of 10 (ending before
    // it) beats 80 (starting after it).
    EXPECT_EQ(planMove(context, f.drag, 0, 30), (MoveDelta{0, 10}));
    // At 60 the first object would cover 160..209. Now 80 is only 20 frames from the wish while 10
    // is 50 frames away, so it lands behind the obstacle.
    EXPECT_EQ(planMove(context, f.drag, 0, 60), (MoveDelta{0, 80}));
    // The layer range caps the move down; the bottom caps the move up.
    context.layerRange = 2;
    EXPECT_EQ(planMove(context, f.drag, 5, 0), (MoveDelta{}));
    EXPECT_EQ(planMove(context, f.drag, -3, 0), (MoveDelta{}));
}

TEST(TimelineMove, StepsPastTheLargestFrameOrLayerApplyNothing) {
    MoveFixture f;
    // The object sits on the last layer and ends one frame before INT_MAX, so a step down or 5
    // frames to the right would leave the valid range. Such a step is dropped as a whole, not
    // shortened, while moving left still works.
    f.select(f.layers.add(Edit::maxLayerIndex, INT_MAX - 10, INT_MAX - 1));
    MoveContext context = f.context();
    context.layerRange = INT_MAX;
    context.firstFrame = INT_MAX - 1000;
    EXPECT_EQ(planMove(context, f.drag, 1, 0), (MoveDelta{}));
    EXPECT_EQ(planMove(context, f.drag, 0, 5), (MoveDelta{}));
    EXPECT_EQ(planMove(context, f.drag, 0, -5), (MoveDelta{0, -5}));
}

TEST(TimelineEdges, StartEdgeLimits) {
    Layers layers;
    layers.add(0, 0, 49);
    auto plain = layers.addSelected(0, 100, 199);
    auto withMidpoints = layers.addSelected(1, 100, 199, {20});
    struct Case {
        const Edit::Object* object;
        int d, expected;
    };
    // The neighbour ends at 49, so the start may go back to 50, a delta of −50. The midpoint lies
    // at frame 120, so the start may advance to 119 at most.
    const Case cases[] = {
        {plain.get(), -80, -50}, // the object on the left stops it at its end + 1
        {plain.get(), 150, 99}, // may shrink to one frame
        {plain.get(), -5, -5},
        {withMidpoints.get(), 50, 19}, // the first section keeps a frame
        {withMidpoints.get(), -500, -100}, // frame 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(limitStartDelta(layers.entry(c.object->layer), *c.object, c.d), c.expected) << c.d;
    }
    Edit::Object& object = *withMidpoints;
    // Midpoints are stored relative to the start. When the start advances by 19, the offset drops
    // from 20 to 1 and the midpoint stays at frame 120.
    applyStartDelta(object, 19);
    EXPECT_EQ(object.start, 119);
    EXPECT_EQ(object.midpoints, std::vector<int>{1});
}

TEST(TimelineEdges, EndEdgeLimits) {
    Layers layers;
    auto plain = layers.addSelected(0, 100, 199);
    layers.add(0, 250, 299);
    auto withMidpoints = layers.addSelected(1, 100, 199, {20, 60});
    auto last = layers.addSelected(2, 100, INT_MAX - 3);
    struct Case {
        const Edit::Object* object;
        int d, expected;
    };
    // The next object starts at 250, so the end may reach 249. With midpoints, the end stops at
    // 161, one frame past the last midpoint at 160. For the object ending at INT_MAX − 3, a growth
    // of 5 would overflow and gives 0.
    const Case cases[] = {
        {plain.get(), 100, 50},      {plain.get(), -500, -99}, {withMidpoints.get(), -80, -38},
        {withMidpoints.get(), 7, 7}, {last.get(), 5, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(limitEndDelta(layers.entry(c.object->layer), *c.object, c.d), c.expected) << c.d;
    }
}

TEST(TimelineEdges, MidpointLimitsAndSides) {
    Layers layers;
    layers.add(0, 0, 49);
    auto object = layers.addSelected(0, 100, 199, {20, 60}); // midpoints at 120 and 160
    layers.add(0, 230, 239);
    const Edit::LayerEntry& entry = layers.entry(0);
    struct Case {
        int index, side, d, expected;
    };
    // Side 0 moves the midpoint alone, between its neighbours: the first may go from 101 to 159.
    // Side 1 takes the start along, so the object ending at 49 limits it to −50. Side 2 takes the
    // end along, which may reach 229 before the object at 230. Midpoint 3 does not exist and gives
    // 0.
    const Case cases[] = {
        {1, 0, -50, -19}, {1, 0, 50, 39}, {2, 0, -50, -39}, {2, 0, 50, 38},
        {1, 1, -80, -50}, {2, 2, 80, 30}, {2, 1, 10, 10},   {3, 0, 5, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(limitMidpointDelta(entry, *object, c.index, c.side, c.d), c.expected)
            << c.index << " " << c.side << " " << c.d;
    }
    Edit::Object copy;
    copy.start = 100;
    copy.end = 199;
    copy.midpoints = {20, 60};
    // The start goes to 90 and midpoint 1 keeps its offset of 20, so it moves to frame 110.
    // Midpoint 2 must stay at frame 160, so its offset grows from 60 to 70.
    applyMidpointDelta(copy, 1, 1, -10); // the start and midpoint 1 move
    EXPECT_EQ(copy.start, 90);
    EXPECT_EQ(copy.midpoints, (std::vector<int>{20, 70}));
    // The start does not move here, so the offset and the end both simply grow by 5.
    applyMidpointDelta(copy, 2, 2, 5); // midpoint 2 and the end move
    EXPECT_EQ(copy.midpoints, (std::vector<int>{20, 75}));
    EXPECT_EQ(copy.end, 204);
    applyMidpointDelta(copy, 1, 0, 4);
    EXPECT_EQ(copy.midpoints, (std::vector<int>{24, 75}));
}

TEST(TimelineSnap, ObjectEdgesWithinEightPixelsPullTheDrag) {
    Layers layers;
    layers.add(0, 0, 99); // end + 1 = 100
    auto dragged = layers.add(1, 200, 249);
    dragged->selected = true;
    // With no grid function and the cursor at −1, only object boundaries pull in the first cases.
    SnapTargets targets{&layers.manager, {}, -1};
    struct Case {
        int64_t delta, expected;
    };
    // The dragged start at 106 snaps to 100; at 110 it stays.
    const Case cases[] = {{-94, -100}, {-90, -90}, {-104, -100}, {-109, -109}};
    for (const auto& c : cases) {
        EXPECT_EQ(snapDelta(targets, DragKind::move, *dragged, -1, 10000, c.delta), c.expected) << c.delta;
    }
    // The cursor wins only when strictly nearer than every object boundary.
    targets.cursor = 104;
    // The start would be at 102, 2 px from both the boundary at 100 and the cursor at 104, and the
    // tie goes to the object. With the cursor at 103 the distance is 1 px and the cursor wins.
    EXPECT_EQ(snapDelta(targets, DragKind::move, *dragged, -1, 10000, -98), -100);
    targets.cursor = 103;
    EXPECT_EQ(snapDelta(targets, DragKind::move, *dragged, -1, 10000, -98), -97);
    // The end edge snaps by end + 1; selected objects are no targets.
    EXPECT_EQ(snapDelta({&layers.manager, {}, -1}, DragKind::endEdge, *dragged, -1, 10000, 0), 0);
}

TEST(TimelineSnap, TempoGridLinesDependOnTheZoom) {
    // At 30 frames per second and 120 beats per minute a beat is 15 frames, and a bar of 4 beats
    // is 60.
    const TempoGrid grid{30, 1, 120.0, 4, 0.0};
    struct Case {
        int zoom;
        int64_t frame, expected;
    };
    // Zoom 10000 uses beat lines: frame 7 goes to 0 and 8 to 15. Zoom 1000 uses only bar lines,
    // and frame 30, halfway, goes up to 60. At zoom 500 there are no lines to snap to, which is
    // reported as −1.
    const Case cases[] = {
        {10000, 7, 0}, {10000, 8, 15}, {10000, 29, 30},  {10000, -8, -15},
        {1000, 29, 0}, {1000, 30, 60}, {1000, 100, 120}, {500, 60, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearestGridLine({0, 0, c.zoom, 32}, grid, c.frame), c.expected) << c.zoom << " " << c.frame;
    }
    Layers layers;
    Edit::Object dragged;
    dragged.start = 40;
    dragged.end = 49;
    SnapTargets targets{&layers.manager, [&](int64_t a) { return nearestGridLine({0, 0, 10000, 32}, grid, a); }, -1};
    // The start would be at 43, and the beat line at 45 is 2 px away, so the delta of 3 becomes 5.
    EXPECT_EQ(snapDelta(targets, DragKind::startEdge, dragged, -1, 10000, 3), 5);
}

TEST(TimelineTooltip, EdgeTimeShowsTheFrameTimeAndTheLengthFromTheStart) {
    // Frame 100 at 30 frames per second is 3.33 seconds, and the 30 frames from 70 to 100 are the
    // 1.00 in brackets. Moving to before the start puts a minus sign on that part only.
    EXPECT_EQ(formatMoveTime(100, 70, 30, 1), "00:00:03.33 ( 00:01.00 )");
    EXPECT_EQ(formatMoveTime(70, 70, 30, 1), "00:00:02.33 ( 00:00.00 )");
    EXPECT_EQ(formatMoveTime(40, 70, 30, 1), "00:00:01.33 ( -00:01.00 )");
}

} // namespace
} // namespace Component

namespace Component {
namespace {

TEST(TimelineMovePointer, ShiftKeepsTheMoveToTheLongerAxis) {
    const TimelineView view{0, 0, 10000, 32};
    DragRecord drag;
    drag.kind = DragKind::move;
    drag.startLayer = drag.currentLayer = 1;
    drag.startFrame = drag.currentFrame = 100;
    struct Case {
        int x, y;
        MoveDelta free, locked;
    };
    // The press was at frame 100 on layer 1 (y 32..63).
    const Case cases[] = {
        {140, 70, {1, 40}, {0, 40}}, // 40 px against one row of 32: horizontal
        {120, 70, {1, 20}, {1, 0}}, // 20 px: vertical
        {132, 70, {1, 32}, {0, 32}}, // equal: horizontal
        {100, 36, {0, 0}, {0, 0}},   {100, 34, {-1, 0}, {-1, 0}}, {100, 2, {-1, 0}, {-1, 0}},
    };
    for (const auto& c : cases) {
        const MoveDelta free = pointerMoveDelta(view, drag, c.x, c.y);
        EXPECT_EQ(free, c.free) << c.x << " " << c.y;
        EXPECT_EQ(lockMoveAxis(view, drag, free), c.locked) << c.x << " " << c.y;
    }
}

TEST(TimelineMovePointer, EdgesOfTheAreaScrollTheView) {
    const TimelineView view{500, 10, 10000, 32};
    // Each axis is given as total, page and position, and the position matches the view. The
    // largest position is total minus page, 100 − 11 = 89 and 5000 − 401 = 4599, which is where
    // the far corner case stops.
    const ScrollAxis layers{100, 11, 10};
    const ScrollAxis frames{5000, 401, 500};
    struct Case {
        int x, y;
        PanResult expected;
    };
    // Inside the area nothing scrolls. Outside it the view moves by the distance: x −50 goes back
    // 50 frames, and x 409, 10 px past the last column 399, goes 10 forward. Below the area it
    // moves by whole rows, 1 at y 321 and 2 at y 384.
    const Case cases[] = {
        {200, 100, {10, 500}},
        {-50, 100, {10, 450}},
        {-5000, 100, {10, 0}},
        {409, 100, {10, 510}},
        {200, -40, {9, 500}},
        {200, 287, {10, 500}},
        // The last visible row (288..319) keeps the view; only below the area does it scroll.
        {200, 300, {10, 500}},
        {200, 319, {10, 500}},
        {200, 320, {10, 500}},
        {200, 321, {11, 500}},
        {200, 384, {12, 500}},
        // The last row's top line: no upward jump while the pointer is near the bottom.
        {200, 288, {10, 500}},
        {99999, 99999, {89, 4599}},
    };
    for (const auto& c : cases) {
        const PanResult result = edgeScroll(view, layers, frames, c.x, c.y, 400, 320);
        EXPECT_EQ(result.firstLayer, c.expected.firstLayer) << c.x << " " << c.y;
        EXPECT_EQ(result.firstFrame, c.expected.firstFrame) << c.x << " " << c.y;
    }
}

TEST(TimelineRubberBand, CoversTheObjectsTouchingTheRowsAndFrames) {
    Layers layers;
    auto a = layers.add(0, 0, 9);
    auto b = layers.add(0, 50, 99);
    auto c = layers.add(1, 95, 120);
    layers.add(1, 121, 130);
    layers.add(3, 60, 70);
    // The span is first and last layer, then first and last frame, with both ends included. Object
    // a ends at 9 and is left out; c starts at 95 and is taken although it runs past 100. The
    // result is ordered by layer.
    const auto found = objectsInSpan(layers.manager, {0, 2, 10, 100});
    EXPECT_EQ(found, (std::vector<std::shared_ptr<Edit::Object>>{b, c}));
    EXPECT_EQ(objectsInSpan(layers.manager, {0, 0, 0, 0}), (std::vector<std::shared_ptr<Edit::Object>>{a}));
    EXPECT_TRUE(objectsInSpan(layers.manager, {5, 900, 0, 100}).empty());
}

TEST(TimelineSelectByPart, ACtrlDoubleClickTakesTheLayerBeforeOrAfterTheObject) {
    Layers layers;
    auto a = layers.add(0, 0, 9);
    auto b = layers.add(0, 20, 29);
    auto c = layers.add(0, 40, 49);
    layers.add(1, 0, 100);
    using List = std::vector<std::shared_ptr<Edit::Object>>;
    struct Case {
        ObjectPart part;
        List expected;
    };
    // Only the body includes the clicked object b itself. The edges take what lies before or after
    // it, and a midpoint selects nothing.
    const Case cases[] = {{ObjectPart::body, {a, b, c}},
                          {ObjectPart::startEdge, {a}},
                          {ObjectPart::endEdge, {c}},
                          {ObjectPart::midpoint, {}}};
    for (const auto& k : cases) {
        // The scoped enum has no stream output of its own, so it is printed as a number.
        EXPECT_EQ(objectsByPart(layers.entry(0), *b, k.part), k.expected) << static_cast<int>(k.part);
    }
}

} // namespace
} // namespace Component
