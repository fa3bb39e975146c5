// The anchors that position effects publish into a recording list, and what their drags and
// clicks do to the position items.
#include "effect/effect_service.h"
#include "effect/move_effect.h"
#include "effect/move_xy_anchor_effect.h"
#include "effect/move_xyz_anchor_effect.h"
#include "foundation/exception.h"
#include "tests/captured_log.h"
#include "tests/effect/fake_model_environment.h"
#include "tests/effect/fake_placement.h"
#include "tests/effect/registry_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace Effect;
using Anchor::AnchorEvent;
using Anchor::AnchorItem;
namespace Kind = Anchor::Kind;
namespace EventType = Anchor::EventType;

// A filter whose position has two coordinates. In these tests it publishes its anchors as object
// points, for the whole object and, while it moves, for the stored points.
class PointFilter : public MoveXYAnchorEffect {
public:
    PointFilter() {
        name = "グラデーション";
        role = EffectRole::Filter;
        media = EffectMedia::Video;
        // The constructor body runs after the member initialisers below, so the items already
        // exist when their addresses are linked into one position.
        setPositionItems(position, {&x, &y});
    }
    EffectItemNumber x{&items, "X", 0, -2000, 2000, 0.1};
    EffectItemNumber y{&items, "Y", 0, -2000, 2000, 0.1};
    EffectItemNumber::LinkedItems position;
};

// The three-coordinate counterpart of the filter above; the drag test uses it to show that a drag
// in the preview leaves Z alone.
class CoordinateFilter : public MoveXYZAnchorEffect {
public:
    CoordinateFilter() {
        name = "座標";
        role = EffectRole::Filter;
        media = EffectMedia::Video;
        setPositionItems(position, {&x, &y, &z});
    }
    EffectItemNumber x{&items, "X", 0, -2000, 2000, 0.1};
    EffectItemNumber y{&items, "Y", 0, -2000, 2000, 0.1};
    EffectItemNumber z{&items, "Z", 0, -2000, 2000, 0.1};
    EffectItemNumber::LinkedItems position;
};

// An output publishes a frame with corner handles rather than object points. It links a position
// like the filters do and also names the item that a corner drag scales.
class Output : public MoveEffect {
public:
    Output() {
        name = "標準描画";
        role = EffectRole::Output;
        media = EffectMedia::Video;
        setPositionItems(position, {&x, &y, &z});
        zoomItem = &zoom;
    }
    EffectItemNumber x{&items, "X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{&items, "Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{&items, "Z", 0, -100000, 100000, 0.01};
    EffectItemNumber zoom{&items, "拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber::LinkedItems position;
};

// An input with a single size item. When it stands in front of an output in the chain, a corner
// drag changes this size and leaves the output's zoom alone.
class Figure : public EffectBase {
public:
    Figure() {
        name = "図形";
        role = EffectRole::Input;
        media = EffectMedia::Video;
    }
    EffectItemNumber size{&items, "サイズ", 100, 0, 4000, 1};
};

// Midpoints are offsets from the object's start, in rising order, and n of them make n + 1
// sections. With start 0 and a midpoint at 50, frame 42 is in section 0, while frame 50 is already
// in section 1 with offset 0, because upper_bound passes over a midpoint equal to the frame.
void sections(SectionPosition& section, const Edit::Object& object, int frame, double time) {
    section.count = static_cast<int>(object.midpoints.size()) + 1;
    section.index =
        static_cast<int>(std::upper_bound(object.midpoints.begin(), object.midpoints.end(), frame - object.start) -
                         object.midpoints.begin());
    section.offset = time - (section.index == 0 ? object.start : object.start + object.midpoints[section.index - 1]);
}

// Gives the item one value per point of the object and the linear movement.
void moveLinearly(EffectItemNumber& item, std::initializer_list<double> values) {
    item.setMovement(Effect::linearSpeedMovement);
    // The count is set before the writes so that every index has a slot. An object without
    // midpoints has two points, its start and its end, and each midpoint adds one.
    item.resizeValues(static_cast<int>(values.size()));
    int i = 0;
    for (double value : values) item.setPointValue(value, i++);
}

// Prepares one object over frames 0 to 99, focused and unlocked, with a context that publishes
// into the list and a view of 64 x 64 pixels. Half the view is 32 pixels, so a normalised
// coordinate times 32 is a distance from the centre in pixels.
class Anchors : public RegistryTest::Fixture {
protected:
    void SetUp() override {
        RegistryTest::Fixture::SetUp();
        model.section = sections;
        context.facts = model.facts(placement.services());
        object->start = 0;
        object->end = 99;
        context.scene = &scene;
        context.object = object;
        context.anchorList = &list;
        model.focus = object.get();
        view.right = 64;
        view.bottom = 64;
    }
    void TearDown() override {
        // A test may install callbacks that capture its local variables. Clearing them here keeps
        // them from being called after those variables are gone.
        setSettingPanelAccess({});
        RegistryTest::Fixture::TearDown();
    }
    template <typename T>
    std::shared_ptr<T> place() {
        // The effect goes to the end of the chain, so the order of the calls is the order of the
        // effects. Publishing needs this step, as an effect outside the chain adds no anchors.
        auto effect = std::make_shared<T>();
        object->effects.push_back(effect);
        return effect;
    }
    // The pointers lead into the list and go stale when it is cleared or grows, so the tests call
    // this again after each new pass.
    std::vector<const AnchorItem*> ofKind(int kind) const {
        std::vector<const AnchorItem*> found;
        for (const auto& item : list)
            if (item.kind == kind) found.push_back(&item);
        return found;
    }
    AnchorEvent eventFor(const AnchorItem& item, int type) {
        // The event copies the anchor's drag data but points at the fixture's view, so hit and
        // snap lists set on the view are seen by the event.
        AnchorEvent event(item, type, &view);
        event.facts = model.facts(placement.services());
        return event;
    }

    ModelTest::FakeModel model;
    PlacementTest::FakePlacement placement;
    Edit::Scene scene;
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
    Anchor::AnchorList list;
    EffectContext context;
    Anchor::AnchorViewState view;
};

// Locks and a missing place in the chain stop filters and outputs alike, but focus matters just to
// filters: an output of an unfocused object still publishes. Each row differs from the first by
// one condition, apart from the output rows.
TEST_F(Anchors, TheGateDecidesWhoPublishes) {
    struct Case {
        const char* what;
        bool filter;
        bool displayLock, layerLocked, inChain, focused;
        bool published;
    };
    const Case cases[] = {
        {"a focused filter", true, false, false, true, true, true},
        {"a display-locked effect", true, true, false, true, true, false},
        {"a locked layer", true, false, true, true, true, false},
        {"an effect outside the chain", true, false, false, false, true, false},
        {"a filter of another object", true, false, false, true, false, false},
        {"the output of another object", false, false, false, true, false, true},
        {"a locked output", false, true, false, true, true, false},
    };
    for (const auto& c : cases) {
        // The list, the chain and the locks outlive a row, so they are emptied first; otherwise an
        // anchor or a lock from the row before would decide the result.
        list.clear();
        object->effects.clear();
        model.locked.clear();
        std::shared_ptr<AnchorEffectBase> effect;
        if (c.filter)
            effect = std::make_shared<PointFilter>();
        else
            effect = std::make_shared<Output>();
        if (c.inChain) object->effects.push_back(effect);
        effect->displayLock = c.displayLock;
        if (c.layerLocked) model.locked.insert(object.get());
        model.focus = c.focused ? object.get() : nullptr;
        effect->publishAnchors(context, 40, 30);
        EXPECT_EQ(!list.empty(), c.published) << c.what;
    }
}

// Publishing evaluates the position at other times and has to hand the context back for the rest
// of the render. The time returns exactly, while the frame is taken from it again: 42.5 gives
// frame 42 with offset 0, not the 40 and 3 set here. Frame 42 lies before the midpoint at 50,
// hence section 0.
TEST_F(Anchors, ThePassRestoresThePositionAndTimeItSampled) {
    auto filter = place<PointFilter>();
    object->midpoints = {50};
    moveLinearly(filter->x, {0, 10, 20});
    context.time = 42.5;
    context.frame = 40;
    context.frameOffset = 3;
    context.transform.x = 7;
    filter->publishAnchors(context, 40, 30);
    EXPECT_EQ(context.time, 42.5);
    EXPECT_EQ(context.frame, 42);
    EXPECT_EQ(context.frameOffset, 0);
    EXPECT_EQ(context.transform.x, 7);
    EXPECT_EQ(context.section.index, 0);
}

// The rows share 0x18000. The pair 0x6000000, which asks for snap points, is present unless a
// camera or a turning group is involved. 0x20000000 appears when the object is unfocused or its
// position moves; the camera row has it because it is unfocused too.
TEST_F(Anchors, FlagsOfTheMainAnchor) {
    struct Case {
        const char* what;
        bool camera, group, groupTranslationOnly, focused, moving;
        int kind;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {"plain, focused", false, false, true, true, false, Kind::Rect, 0x6018000},
        {"plain, another object", false, false, true, false, false, Kind::Rect, 0x26018000},
        {"plain, moving", false, false, true, true, true, Kind::Rect, 0x26018000},
        {"a group that only moves", false, true, true, true, false, Kind::Rect, 0x6018000},
        {"a group that turns", false, true, false, true, false, Kind::Rect, 0x18000},
        {"a camera", true, false, true, false, false, Kind::Rect, 0x20018000},
    };
    for (const auto& c : cases) {
        list.clear();
        object->effects.clear();
        auto output = place<Output>();
        // The placement controls are shared by the rows, so every field is set again each time,
        // even to its neutral value.
        PlacementTest::controls().cameraDirection = c.camera ? std::optional<Vector3>(Vector3{0, 0, 1}) : std::nullopt;
        PlacementTest::controls().cameraViewProjection = PlacementTest::screenMatrix({}, 64, 64);
        PlacementTest::controls().group = c.group;
        PlacementTest::controls().groupTranslationOnly = c.groupTranslationOnly;
        PlacementTest::controls().groupView = PlacementTest::screenMatrix({}, 64, 64);
        model.focus = c.focused ? object.get() : nullptr;
        if (c.moving) moveLinearly(output->x, {0, 10});
        output->publishAnchors(context, 40, 30);
        ASSERT_FALSE(list.empty()) << c.what;
        // The main anchor is published first, ahead of marks and corners, so index 0 finds it.
        EXPECT_EQ(list[0].kind, c.kind) << c.what;
        EXPECT_EQ(list[0].index, Anchor::wholeObjectIndex) << c.what;
        EXPECT_EQ(list[0].flags, c.flags) << c.what;
    }
}

// A corner carries the zoom and the position at the start, 100 and 10, so that a drag can work
// from the values of that point. At time 0 the handles belong to point 0. At time 20, between the
// points at the two ends, no single point fits, and the whole-object index is used.
TEST_F(Anchors, TheFocusedOutputShowsItsCentreHandlesAndCorners) {
    auto output = place<Output>();
    output->x.setPointValue(10, 0);
    context.transform.x = 10; // the render's placement holds the output's X
    output->publishAnchors(context, 40, 30);
    EXPECT_EQ(ofKind(Kind::Rect).size(), 1u);
    EXPECT_EQ(ofKind(Kind::Mark).size(), 1u); // the centre
    EXPECT_TRUE(ofKind(Kind::Line).empty()); // axis handles only under a camera
    const auto corners = ofKind(Kind::Corner);
    ASSERT_EQ(corners.size(), 4u);
    for (const auto* corner : corners) {
        EXPECT_EQ(corner->index, 0); // the frame lies on the start point
        EXPECT_EQ(corner->flags & 0x200000u, 0x200000u);
        EXPECT_EQ(corner->dragVectors[3][0], 100.0f); // the zoom at the start
        EXPECT_EQ(corner->dragVectors[3][1], 10.0f); // X at the start
    }

    // Under a camera, three axis handles; between two points the handles stand for the whole object.
    // (The camera is turned a little: a handle pointing straight at it has no length on the screen.)
    list.clear();
    PlacementTest::controls().cameraDirection = Vector3{0, 0, 1};
    PlacementTest::controls().cameraViewProjection =
        multiply(PlacementTest::rotationY(30), PlacementTest::screenMatrix({}, 64, 64));
    context.time = context.frame = 20;
    output->publishAnchors(context, 40, 30);
    const auto axes = ofKind(Kind::Line);
    ASSERT_EQ(axes.size(), 3u);
    // The three handles come in the order X, Y, Z, and one of the bits 4, 8 and 0x10 says which
    // coordinate a handle moves.
    EXPECT_EQ(axes[0]->flags, 0x100004u);
    EXPECT_EQ(axes[1]->flags, 0x100008u);
    EXPECT_EQ(axes[2]->flags, 0x100010u);
    EXPECT_EQ(axes[0]->index, Anchor::wholeObjectIndex);
}

// Clipping alone does not bring up the button: the second pass runs on the same clipping object,
// and turning off the pending flag is enough to remove it.
TEST_F(Anchors, AClippingObjectOffersTheViewSwitchWhilePending) {
    auto output = place<Output>();
    model.clipping.insert(object.get());
    output->publishAnchors(context, 40, 30);
    ASSERT_EQ(ofKind(Kind::Handler).size(), 1u);
    EXPECT_EQ(ofKind(Kind::Handler)[0]->index, Anchor::clippingViewIndex);
    list.clear();
    context.clippingSwitchPending = false;
    output->publishAnchors(context, 40, 30);
    EXPECT_TRUE(ofKind(Kind::Handler).empty());
}

// With one midpoint, both coordinates must be able to supply a value for points 0, 1 and 2. Three
// stored values do, and so does a single constant value, but two values cannot be matched to three
// points, and then no per-point anchors appear.
TEST_F(Anchors, PerPointAnchorsForValuesStoredPerPointOrConstant) {
    object->midpoints = {50}; // three points
    struct Case {
        const char* what;
        std::function<void(PointFilter&)> set;
        std::vector<int> points;
    };
    const Case cases[] = {
        {"a position that does not move", [](PointFilter&) {}, {}},
        {"both moving",
         [](PointFilter& f) {
             moveLinearly(f.x, {0, 10, 20});
             moveLinearly(f.y, {5, 5, 5});
         },
         {0, 1, 2}},
        // A value count that is not the point count: the values are not stored per point.
        {"two values on three points",
         [](PointFilter& f) {
             moveLinearly(f.x, {0, 10, 20});
             f.y.setMovement(Effect::movieRangeMovement);
         },
         {}},
        // The constant Y's one value stands for every point.
        {"one coordinate constant",
         [](PointFilter& f) {
             moveLinearly(f.x, {0, 10, 20});
         },
         {0, 1, 2}},
    };
    for (const auto& c : cases) {
        list.clear();
        object->effects.clear();
        auto filter = place<PointFilter>();
        c.set(*filter);
        filter->publishAnchors(context, 40, 30);
        // The whole-object anchor has the same kind and is filtered out here, which leaves the
        // point indices in the order they were published.
        std::vector<int> points;
        for (const auto* item : ofKind(Kind::ObjectPoint))
            if (item->index != Anchor::wholeObjectIndex) points.push_back(item->index);
        EXPECT_EQ(points, c.points) << c.what;
        for (const auto* item : ofKind(Kind::ObjectPoint)) {
            if (item->index != Anchor::wholeObjectIndex) {
                EXPECT_EQ(item->flags, 0x88000u) << c.what;
            }
        }
    }
}

// One section is cut into 32 steps, so 64 frames give a sample every 2 frames and 33 in all. Two
// sections give 64 steps over 100 frames, 1.5625 frames apart; the midpoint at 130 falls between
// two steps and is put in as an extra sample, making 66. Passing true doubles the steps to 64.
TEST_F(Anchors, TheMotionPathSamplesTheObjectEvenlyAndAtEachMidpoint) {
    ObjectFrames plain{0, 64, {}};
    const auto times = AnchorEffectBase::motionPathTimes(plain, false);
    ASSERT_EQ(times.size(), 33u);
    EXPECT_EQ(times.front(), 0);
    EXPECT_EQ(times[1], 2);
    EXPECT_EQ(times.back(), 64);

    const std::vector<int> midpoints{30};
    ObjectFrames split{100, 200, midpoints};
    const auto sampled = AnchorEffectBase::motionPathTimes(split, false);
    ASSERT_EQ(sampled.size(), 2u * 32 + 1 + 1);
    EXPECT_TRUE(std::is_sorted(sampled.begin(), sampled.end()));
    EXPECT_NE(std::find(sampled.begin(), sampled.end(), 130.0), sampled.end());
    EXPECT_EQ(AnchorEffectBase::motionPathTimes(plain, true).size(), 2u * 32 + 1);

    // The path anchor holds every sample; a dot marks every fourth.
    auto filter = place<PointFilter>();
    object->end = 64;
    moveLinearly(filter->x, {-10, 10});
    filter->publishAnchors(context, 40, 30);
    const auto paths = ofKind(Kind::Path);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0]->points.size(), 33u);
    // Samples 0, 4, 8 and so on up to 32 get a dot, which makes 9. The setting tested below takes
    // away the dots alone.
    EXPECT_EQ(ofKind(Kind::Dot).size(), 9u);
    // The samples start at the first value: x = -10 from the centre of the 64-pixel frame.
    EXPECT_NEAR(paths[0]->points.front().x, -10.0f / 32, 1e-5f);

    list.clear();
    model.settings.displayObjectMovePoint = false;
    filter->publishAnchors(context, 40, 30);
    EXPECT_TRUE(ofKind(Kind::Dot).empty());
}

// The totals count from the start of the drag, not from the last event. X starts at 10, so a total
// of 10 gives 20 and a later total of 15 gives 25. Adding the second total to the already moved X
// would give 35.
TEST_F(Anchors, DraggingMovesThePositionStepByStep) {
    auto filter = place<CoordinateFilter>();
    filter->x.setPointValue(10, 0);
    filter->y.setPointValue(5, 0);
    filter->publishAnchors(context, 40, 30);
    const auto points = ofKind(Kind::ObjectPoint);
    ASSERT_EQ(points.size(), 1u);
    // The preview shows the 64-pixel frame at 64 pixels: a pixel of the mouse is a pixel of the frame.
    auto event = eventFor(*points[0], EventType::Drag);
    event.totalX = 10;
    event.totalY = -4;
    EXPECT_TRUE(filter->anchorEvent(event));
    EXPECT_NEAR(filter->x.getPointValue(0), 20, 1e-4);
    EXPECT_NEAR(filter->y.getPointValue(0), 1, 1e-4);
    EXPECT_NEAR(filter->z.getPointValue(0), 0, 1e-4);
    event.totalX = 15;
    filter->anchorEvent(event);
    EXPECT_NEAR(filter->x.getPointValue(0), 25, 1e-4);
    EXPECT_NEAR(filter->y.getPointValue(0), 1, 1e-4);
}

// The base versions throw instead of doing nothing, so an effect that needs point anchors cannot
// silently go without them. The message names the base class, not the effect it was called on.
TEST_F(Anchors, TheMoveBaseHasNoPointAnchorsOfItsOwn) {
    Output output;
    try {
        output.setCurrentAnchor(context, nullptr, 0, 0);
        FAIL();
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("Effect::AnchorEffectBase::setCurrentAnchor"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("not implement."), std::string::npos);
    }
    EXPECT_THROW(output.setSectionAnchor(context, nullptr, 0, 0), System::Exception);
}

// The ratio compares lengths along the old diagonal, and a length below 16 counts as 16. Moving
// from (30, 40) to (70, 10) gives (30 * 70 + 40 * 10) / 50 = 50, so the ratio is 1. For the tiny
// frame both 5 and 10 are raised to 16, again giving 1, and a point past the opposite corner gives
// 16 / 50.
TEST_F(Anchors, ACornerDraggedPastTheOppositeOneGivesTheSmallestSize) {
    struct Case {
        const char* what;
        float x, y, nx, ny;
        double ratio;
    };
    const Case cases[] = {
        {"doubled along the diagonal", 30, 40, 60, 80, 2.0},
        {"sideways counts along the diagonal", 30, 40, 30 + 40, 40 - 30, 1.0},
        {"past the opposite corner", 30, 40, -30, -40, 16.0 / 50},
        {"onto the opposite corner", 30, 40, 0, 0, 16.0 / 50},
        {"a tiny frame", 3, 4, 6, 8, 16.0 / 16},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(MoveEffect::resizeRatio(c.x, c.y, c.nx, c.ny, 0, 0), c.ratio, 1e-9) << c.what;

    // A 40 x 30 frame (diagonal 50) at 100 %: its bottom-right corner dragged past the top-left one.
    auto output = place<Output>();
    output->publishAnchors(context, 40, 30);
    const auto corners = ofKind(Kind::Corner);
    ASSERT_EQ(corners.size(), 4u);
    // The third corner handle is the bottom-right one, carrying the top-left as its opposite.
    auto event = eventFor(*corners[2], EventType::Drag);
    // The corner goes from (20, 15) to (-40, -30), past the fixed one at (-20, -15), so the
    // smallest ratio 0.32 applies. Zoom becomes 32, and the centre moves to (-13.6, -10.2).
    event.totalX = -60;
    event.totalY = -45;
    output->anchorEvent(event);
    EXPECT_NEAR(output->zoom.getPointValue(0), 100 * 16.0 / 50, 1e-3);
    // The top-left corner (-20, -15) stays: the centre moves to it plus the shrunk half diagonal.
    EXPECT_NEAR(output->x.getPointValue(0), -20 + 20 * 16.0 / 50, 1e-2);
    EXPECT_NEAR(output->y.getPointValue(0), -15 + 15 * 16.0 / 50, 1e-2);

    // A figure whose size is a constant number is resized by its size instead.
    list.clear();
    object->effects.clear();
    auto figure = place<Figure>();
    output = place<Output>();
    output->publishAnchors(context, 40, 30);
    for (const auto* corner : ofKind(Kind::Corner)) EXPECT_EQ(corner->flags & 0x400000u, 0x400000u);
    // The bottom-right corner moved by the diagonal's length: twice the diagonal from the top-left.
    auto grow = eventFor(*ofKind(Kind::Corner)[2], EventType::Drag);
    // Seen from the top-left corner, the dragged one goes from (40, 30) to (80, 60), a ratio of 2.
    // The size goes from 100 to 200 and the zoom keeps its 100, since scaling both would enlarge
    // the figure twice.
    grow.totalX = 40;
    grow.totalY = 30;
    output->anchorEvent(grow);
    EXPECT_NEAR(figure->size.getPointValue(0), 200, 1e-3);
    EXPECT_NEAR(output->zoom.getPointValue(0), 100, 1e-9);
}

// An axis drag uses the step since the last event, times the units per pixel kept in the third
// drag vector. Ten pixels along the X handle give -10 * 0.5 = -5. Four pixels against the Y handle
// raise Y by 4. The other coordinate is checked each time, because a handle must not disturb it.
TEST_F(Anchors, AnAxisHandleMovesOneCoordinate) {
    PlacementTest::controls().cameraDirection = Vector3{0, 0, 1};
    PlacementTest::controls().cameraViewProjection = PlacementTest::screenMatrix({}, 64, 64);
    auto output = place<Output>();
    output->publishAnchors(context, 40, 30);
    // Looking straight along z, the z handle has no length on the screen and is left out.
    const auto axes = ofKind(Kind::Line);
    ASSERT_EQ(axes.size(), 2u);
    // The x handle points left on the screen; the control gives half a unit per pixel.
    auto event = eventFor(*axes[0], EventType::Drag);
    event.dragVectors[2][0] = 0.5f;
    event.stepX = -10;
    output->anchorEvent(event);
    EXPECT_NEAR(output->x.getPointValue(0), -5, 1e-4);
    EXPECT_NEAR(output->y.getPointValue(0), 0, 1e-9);
    auto down = eventFor(*axes[1], EventType::Drag);
    down.dragVectors[2][0] = 1.0f;
    down.stepY = 4; // the y handle points up on the screen: moving down raises y
    output->anchorEvent(down);
    EXPECT_NEAR(output->y.getPointValue(0), 4, 1e-4);
    EXPECT_NEAR(output->x.getPointValue(0), -5, 1e-4);
}

TEST_F(Anchors, ADragSnapsToAnotherObjectsCornerWithinEightPixels) {
    auto output = place<Output>();
    output->publishAnchors(context, 40, 30);
    // This reference is used in every row, so the loop must not publish again. It puts X and Y
    // back to 0 by hand, since the drag before has moved them.
    const AnchorItem& main = list[0];
    ASSERT_EQ(main.snapPoints.size(), 4u);
    view.hitList = {&main};
    // Another object's corner at pixel x 32 + 26 (its left corners are at 12 + ...).
    Edit::Object other;
    // Positions here are normalised, so 46 / 32 stands for 46 pixels right of the centre. A snap
    // adds the gap to the drag: 20 pixels moved plus the missing 6 give 26. With a move of 4 the
    // right corners stand at 24, 22 short of that corner, and X stays at 4.
    view.snapList = {{&other, 46.0f / 32, -3.0f / 32}, {nullptr, 1, 1}, {nullptr, -1, -1}};
    struct Case {
        const char* what;
        bool setting;
        int totalX;
        float x;
    };
    const Case cases[] = {
        // The right corners at x 20 move by 20 to 40, 6 pixels short of 46: they snap.
        {"within reach", true, 20, 26},
        {"snapping off", false, 20, 20},
        {"out of reach", true, 4, 4},
    };
    for (const auto& c : cases) {
        output->x.setPointValue(0, 0);
        output->y.setPointValue(0, 0);
        model.settings.anchorObjectMoveSnap = c.setting;
        auto event = eventFor(main, EventType::Drag);
        event.totalX = c.totalX;
        output->anchorEvent(event);
        EXPECT_NEAR(output->x.getPointValue(0), c.x, 1e-3) << c.what;
    }
}

// A click on a point passes its frame to the settings panel, while a double click moves the cursor
// there; point 1 is the midpoint, frame 40. The whole-object anchor has no frame of its own, so a
// double click on it is taken without a second cursor entry in the trace. An event type that is
// not handled returns false.
TEST_F(Anchors, ClicksAndDoubleClicks) {
    object->midpoints = {40};
    auto filter = place<PointFilter>();
    moveLinearly(filter->x, {0, 10, 20});
    moveLinearly(filter->y, {0, 10, 20});
    filter->publishAnchors(context, 40, 30);
    std::vector<int> selected;
    // The callback writes to a local vector, so it must be removed before that vector is used
    // again; the fixture's TearDown does this.
    setSettingPanelAccess({[&](int frame) { selected.push_back(frame); }, {}, {}});
    const AnchorItem* middle = nullptr;
    const AnchorItem* whole = nullptr;
    for (const auto& item : list) {
        if (item.index == 1) middle = &item;
        if (item.index == Anchor::wholeObjectIndex && item.kind == Kind::ObjectPoint) whole = &item;
    }
    ASSERT_TRUE(middle && whole);
    auto click = eventFor(*middle, EventType::Click);
    EXPECT_TRUE(filter->anchorEvent(click));
    EXPECT_EQ(selected, std::vector<int>{40});
    auto doubleClick = eventFor(*middle, EventType::DoubleClick);
    EXPECT_TRUE(filter->anchorEvent(doubleClick));
    auto onWhole = eventFor(*whole, EventType::DoubleClick);
    EXPECT_TRUE(filter->anchorEvent(onWhole)); // consumed, no cursor move
    EXPECT_EQ(model.trace, std::vector<std::string>{"cursor 40"});
    auto other = eventFor(*middle, EventType::RightDrag);
    EXPECT_FALSE(filter->anchorEvent(other));
}

// The click flips one shared setting, first off and then on again. When the event brings an update
// section, the change is made inside it and the trace shows just the notification. Otherwise a
// section is opened around the change and closed after the notification, so the notification falls
// inside a section both times.
TEST_F(Anchors, TheClippingSwitchTogglesInsideTheSectionTheEventBrings) {
    auto output = place<Output>();
    model.clipping.insert(object.get());
    output->publishAnchors(context, 40, 30);
    const auto switches = ofKind(Kind::Handler);
    ASSERT_EQ(switches.size(), 1u);
    TestSupport::CapturedLog log;
    Edit::UpdateSection dragSection;
    auto click = eventFor(*switches[0], EventType::Click);
    click.section = &dragSection;
    EXPECT_TRUE(output->anchorEvent(click));
    EXPECT_FALSE(PlacementTest::controls().visibleClipping);
    EXPECT_EQ(model.trace, std::vector<std::string>{"notify"}); // no section of its own
    // Without a section the switch opens one.
    click.section = nullptr;
    output->anchorEvent(click);
    EXPECT_TRUE(PlacementTest::controls().visibleClipping);
    EXPECT_EQ(model.trace, (std::vector<std::string>{"notify", "section", "notify", "section end"}));
    const auto lines = log.find("INFO", "Edit::EditCommand::setVisibleClippingObjectView");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "set visible clipping object enable=0");
    EXPECT_EQ(lines[1].text, "set visible clipping object enable=1");
}

// The position is added to the inherited one: 3 + 10 = 13 for X, and -4 and 7 on top of zero for Y
// and Z. Rotation, zoom and alpha are passed on as inherited, so a zoom item of 300 leaves the
// zoom factor at 2. The output is not in a chain here, as this query does not need one.
TEST_F(Anchors, AControlReportsTheInheritedPlacementMovedByItsPosition) {
    Output control;
    context.transform.x = 3;
    context.transform.rotationY = 30;
    context.transform.zoomX = 2;
    context.transform.alpha = 0.5f;
    const auto unchanged = control.getOutputView(context);
    EXPECT_EQ(unchanged.x, 3);
    EXPECT_EQ(unchanged.rotationY, 30);
    EXPECT_EQ(unchanged.zoomX, 2);
    EXPECT_EQ(unchanged.alpha, 0.5f);
    control.x.setPointValue(10, 0);
    control.y.setPointValue(-4, 0);
    control.z.setPointValue(7, 0);
    control.zoom.setPointValue(300, 0); // only the position counts
    const auto moved = control.getOutputView(context);
    EXPECT_EQ(moved.x, 13);
    EXPECT_EQ(moved.y, -4);
    EXPECT_EQ(moved.z, 7);
    EXPECT_EQ(moved.zoomX, 2);
}

} // namespace
