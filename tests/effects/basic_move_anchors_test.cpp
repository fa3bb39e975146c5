// The anchors of the "座標" filter: where they sit, which flags they carry, and what a drag does.
#include "effects/basic_effects.h"
#include "media/resource_buffer.h"
#include "model/effect_model_environment.h"
#include "model/scene.h"
#include "tests/effect/fake_placement.h"
#include "tests/effects/movement_test_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace Effect;
namespace Kind = Anchor::Kind;

// The list marks every point anchor it adds.
constexpr std::uint32_t listed = 0x8000;

// The project model without an edit service: its settings are the defaults.
class Model : public Edit::EffectModelFacts {
public:
    EditSettings getEditSettings() const override { return {}; }
};

class BasicMoveAnchors : public MovementTest::Registry {
protected:
    void SetUp() override {
        MovementTest::Registry::SetUp();
        object = makeObject(0, 99);
        context = contextAt(object, 0);
        context.facts = facts();
        context.scene = &scene;
        context.anchorList = &list;
        Effect::setModelEnvironment(&environment);
        scene.focusObject = object;
        view.right = PlacementTest::FakePlacement::targetWidth;
        view.bottom = PlacementTest::FakePlacement::targetWidth;
        filter = std::make_shared<BasicMove>();
        object->effects.push_back(filter);
    }
    void TearDown() override {
        Effect::setModelEnvironment(nullptr);
        MovementTest::Registry::TearDown();
    }
    // The chain's pass, then the anchor pass over the placement it left.
    void publish() {
        filter->filterVideo(context, nullptr);
        filter->publishAnchors(context, 40, 30);
    }
    std::vector<const Anchor::AnchorItem*> ofKind(int kind) const {
        std::vector<const Anchor::AnchorItem*> found;
        for (const auto& item : list)
            if (item.kind == kind) found.push_back(&item);
        return found;
    }
    // Where a position of the parent's space lands in the preview (normalised coordinates).
    static Anchor::AnchorPoint onScreen(float x, float y, float z) {
        ObjectTransformContext at;
        at.x = x;
        at.y = y;
        at.z = z;
        const int side = PlacementTest::FakePlacement::targetWidth;
        const auto clip = transformPoint(x, y, z, 1, PlacementTest::screenMatrix(at, side, side));
        return {clip[0] / clip[3], clip[1] / clip[3]};
    }
    static void moveLinearly(EffectItemNumber& item, std::initializer_list<double> values) {
        item.setMovement(linearSpeedMovement);
        item.resizeValues(static_cast<int>(values.size()));
        int i = 0;
        for (double value : values) item.setPointValue(value, i++);
    }

    // The model's answers and the test's placements.
    Effect::EffectFacts facts() const { return {&model, placement.services()}; }

    Model model;
    Edit::EffectModelEnvironment environment{[] { return nullptr; }};
    PlacementTest::FakePlacement placement;
    Edit::Scene scene{0, 0};
    std::shared_ptr<Edit::Object> object;
    Anchor::AnchorList list;
    EffectContext context;
    Anchor::AnchorViewState view;
    std::shared_ptr<BasicMove> filter;
};

TEST_F(BasicMoveAnchors, AConstantOffsetIsOneDraggablePointAtTheObjectsPosition) {
    context.transform.x = 4;
    filter->x.setPointValue(10, 0);
    filter->y.setPointValue(20, 0);
    filter->z.setPointValue(30, 0);
    publish();
    const auto points = ofKind(Kind::ObjectPoint);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0]->index, Anchor::wholeObjectIndex);
    EXPECT_EQ(points[0]->flags, listed);
    const std::array<float, 4> position{14, 20, 30, 1};
    EXPECT_EQ(points[0]->dragVectors[0], position);
    EXPECT_EQ(points[0]->dragVectors[1], position);
    ASSERT_EQ(points[0]->points.size(), 1u);
    const auto expected = onScreen(14, 20, 30);
    EXPECT_NEAR(points[0]->points[0].x, expected.x, 1e-5);
    EXPECT_NEAR(points[0]->points[0].y, expected.y, 1e-5);
    // The guide mark of a point that the user edits directly.
    EXPECT_EQ(ofKind(Kind::ColouredMark).size() + ofKind(Kind::Mark).size(), 1u);
    EXPECT_TRUE(ofKind(Kind::Path).empty() && ofKind(Kind::ColouredPath).empty());
    // The pass leaves the chain's placement as it found it.
    EXPECT_EQ(context.transform.x, 14);
    EXPECT_EQ(context.transform.z, 30);
}

TEST_F(BasicMoveAnchors, ADragMovesTheOffsetInTheParentsSpaceEvenOnATurnedObject) {
    // The object is turned by a quarter: a drag to the right must still add to "X".
    context.transform.rotationZ = 90;
    filter->x.setPointValue(10, 0);
    publish();
    const auto points = ofKind(Kind::ObjectPoint);
    ASSERT_EQ(points.size(), 1u);
    Anchor::AnchorEvent event(*points[0], Anchor::EventType::Drag, &view);
    event.facts = facts();
    event.totalX = 6;
    event.totalY = 3;
    EXPECT_TRUE(filter->anchorEvent(event));
    EXPECT_NEAR(filter->x.getPointValue(0), 16, 1e-3);
    EXPECT_NEAR(filter->y.getPointValue(0), 3, 1e-3);
    EXPECT_NEAR(filter->z.getPointValue(0), 0, 1e-3);
}

TEST_F(BasicMoveAnchors, AMovingOffsetShowsOnePointPerObjectPointAndItsPath) {
    object->midpoints = {50};
    context.transform.y = 8;
    moveLinearly(filter->x, {0, 10, 20});
    publish();
    std::vector<int> indices;
    const auto points = ofKind(Kind::ObjectPoint);
    for (const auto* item : points) {
        indices.push_back(item->index);
        if (item->index == Anchor::wholeObjectIndex) {
            EXPECT_EQ(item->flags, 0x20000000u | listed);
            continue;
        }
        EXPECT_EQ(item->flags, 0x80000u | listed);
        const float x = 10.0f * static_cast<float>(item->index);
        EXPECT_EQ(item->dragVectors[0], (std::array<float, 4>{x, 8, 0, 1})) << item->index;
        const auto expected = onScreen(x, 8, 0);
        ASSERT_EQ(item->points.size(), 1u);
        EXPECT_NEAR(item->points[0].x, expected.x, 1e-5) << item->index;
    }
    EXPECT_EQ(indices, (std::vector<int>{Anchor::wholeObjectIndex, 0, 1, 2}));
    EXPECT_EQ(ofKind(Kind::Path).size() + ofKind(Kind::ColouredPath).size(), 1u);
    EXPECT_TRUE(ofKind(Kind::Mark).empty() && ofKind(Kind::ColouredMark).empty());
}

TEST_F(BasicMoveAnchors, APointWithoutAValueOfItsOwnHasNoAnchor) {
    object->midpoints = {50};
    moveLinearly(filter->x, {0, 10, 20});
    // Two values on three points: only the ends have one.
    moveLinearly(filter->y, {5, 7});
    publish();
    std::vector<int> indices;
    for (const auto* item : ofKind(Kind::ObjectPoint))
        if (item->index != Anchor::wholeObjectIndex) indices.push_back(item->index);
    EXPECT_EQ(indices, (std::vector<int>{0, 2}));
}

TEST(BasicMoveValueSlot, EachPointReadsItsOwnValueOrNone) {
    struct Case {
        int count, point, midpoints;
        std::optional<int> slot;
    };
    const Case cases[] = {
        {1, 2, 1, 0}, // a constant serves every point
        {3, 0, 1, 0}, {3, -1, 1, 0}, {3, 1, 1, 1}, {2, 1, 1, std::nullopt}, // not one value per point
        {2, 2, 1, 1}, {3, 7, 1, 2}, // the end and beyond read the last value
        {4, 2, 2, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BasicMove::valueSlot(c.count, c.point, c.midpoints), c.slot)
            << c.count << " values, point " << c.point << ", " << c.midpoints << " midpoints";
}

} // namespace
