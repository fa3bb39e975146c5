/*
 * Checks what is left in an anchor list after shapes given in object space or clip space have been
 * projected, clipped and added. Positions become (X / W, Y / W), and whatever lies at or behind
 * the near limit is dropped or cut, so an add may yield no item, one item or several. An add that
 * puts nothing in the list and still has to return a reference returns the shared empty item,
 * which the tests recognise by its address. The matrices are written by rows and multiply a row
 * vector (x, y, z, 1) from the left. The last test carries an added anchor on into the event that
 * a drag works from.
 */
#include "effect/anchor_list.h"
#include "effect/effect_base.h"
#include "tests/effect/stub_types.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Anchor;

// Adds nothing to its base: the tests use an effect as an identity that anchors point back to, and
// never run it.
class AnchoringEffect : public Effect::EffectBase {};

// (x, y, z, 1) -> (x, y, 1, 2 - z): visible while z < 1, projected to (x, y) / (2 - z).
const AnchorMatrix depthMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 2};

// Pairs let EXPECT_EQ compare a whole outline, order included. The comparison is exact, so the
// expected coordinates are binary fractions such as 0.5 and -0.25, which the division by W = 2
// yields without rounding.
std::vector<std::pair<float, float>> pointsOf(const AnchorItem& item) {
    std::vector<std::pair<float, float>> points;
    for (const auto& p : item.points) points.emplace_back(p.x, p.y);
    return points;
}

class AnchorAdders : public ::testing::Test {
protected:
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
    std::shared_ptr<AnchoringEffect> effect = std::make_shared<AnchoringEffect>();
    AnchorList list;
};

// The table fixes the limit itself as hidden: z = 1 gives W = 2 - 1 = 1, equal to Z, and nothing
// is added. Then (1, -0.5, 0) gets W = 2 and lands on (0.5, -0.25). The flags 0x80000 come back as
// 0x88000 because the adder sets 0x8000 itself.
TEST_F(AnchorAdders, PointsAreProjectedOrLeftOutBehindTheNearLimit) {
    struct Case {
        const char* what;
        float z;
        bool added;
    };
    const Case cases[] = {{"in front", 0, true}, {"on the limit", 1, false}, {"behind", 3, false}};
    for (const auto& c : cases) {
        list.clear();
        // The reference points into the list, or at the empty item when nothing was added. It has
        // to be read before the next add or clear, since a growing list moves its items.
        auto& point = list.addPointAnchor(object, effect, 2, 1, 1, c.z, depthMatrix, 0x80000);
        EXPECT_EQ(list.size(), c.added ? 1u : 0u) << c.what;
        EXPECT_EQ(&point == &AnchorList::emptyItem(), !c.added) << c.what;
    }
    list.clear();
    auto& point = list.addPointAnchor(object, effect, 2, 1, -0.5f, 0, depthMatrix, 0x80000);
    EXPECT_EQ(point.kind, Kind::Point);
    EXPECT_EQ(point.flags, 0x88000u);
    EXPECT_EQ(pointsOf(point), (std::vector<std::pair<float, float>>{{0.5f, -0.25f}}));
    EXPECT_EQ(list.addObjectPointAnchor(object, effect, 0, 0, 0, 0, depthMatrix, 0).kind, Kind::ObjectPoint);
    EXPECT_EQ(list.addClipPointAnchor(object, effect, 0, 0, 0, 0, depthMatrix, 0).kind, Kind::ClipPoint);
}

TEST_F(AnchorAdders, ARectangleIsClippedToTheVisiblePart) {
    // X = x, Y = y, Z = 1 and W = 1 + y: the upper half is visible.
    const AnchorMatrix upperHalf{1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1};
    // At y = 1, W is 2, so the upper corners shrink to (-0.5, 0.5) and (0.5, 0.5). The sides cross
    // the limit at y = 0, where W is 1, which puts (-1, 0) and (1, 0) between them in outline
    // order.
    auto& half = list.addRectAnchor(object, effect, 100000000, 2, 2, upperHalf, 0);
    EXPECT_EQ(half.kind, Kind::Rect);
    EXPECT_EQ(half.flags, 0x8000u);
    EXPECT_EQ(pointsOf(half), (std::vector<std::pair<float, float>>{{-0.5f, 0.5f}, {-1, 0}, {1, 0}, {0.5f, 0.5f}}));
    // W = x + y: only the corner (1, 1) is visible; it and the two crossings make a triangle.
    const AnchorMatrix oneCorner{1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(list.addRectAnchor(object, effect, 0, 2, 2, oneCorner, 0).points.size(), 3u);
    // Nothing visible: nothing added.
    const AnchorMatrix behind{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0.5f};
    const auto before = list.size();
    EXPECT_EQ(&list.addRectAnchor(object, effect, 0, 2, 2, behind, 0), &AnchorList::emptyItem());
    EXPECT_EQ(list.size(), before);
}

// Either flag, 0x4000000 or 0x2000000, is enough to ask for snap points, but the shape has to lie
// flat as well. In the tilted case y = 1 gives Z / W = 1.1 / 1.9 and y = -1 gives 0.9 / 2.1, while
// the origin has 1 / 2. The four corners stay visible and are drawn, yet none is offered for
// snapping.
TEST_F(AnchorAdders, OnlyARectangleParallelToTheViewOffersItsCornersForSnapping) {
    auto& plain = list.addRectAnchor(object, effect, 0, 4, 2, depthMatrix, 0);
    EXPECT_TRUE(plain.snapPoints.empty());
    auto& snapping = list.addRectAnchor(object, effect, 0, 4, 2, depthMatrix, 0x4000000);
    EXPECT_EQ(snapping.snapPoints.size(), 4u);
    EXPECT_EQ(list.addRectAnchor(object, effect, 0, 4, 2, depthMatrix, 0x2000000).snapPoints.size(), 4u);
    // Tilted: depth grows with y, so no corner lies at the origin's depth.
    const AnchorMatrix tilted{1, 0, 0, 0, 0, 1, 0.1f, -0.1f, 0, 0, 0, -1, 0, 0, 1, 2};
    auto& angled = list.addRectAnchor(object, effect, 0, 4, 2, tilted, 0x4000000);
    EXPECT_EQ(angled.points.size(), 4u);
    EXPECT_TRUE(angled.snapPoints.empty());
}

TEST_F(AnchorAdders, LinesAndCornersCarryTheirDragContext) {
    const ClipVector start{0, 0, 1, 2}, end{1, 0, 1, 2};
    list.addLineAnchor(start, start, object, effect, 3, 5, 6, 7, depthMatrix, 0x100004);
    EXPECT_TRUE(list.empty()); // both ends on one spot
    // The line ends up with three points, its end being stored twice, so code that reads the
    // points must not expect two. Unlike the point and rectangle adders, this one leaves the flags
    // as given, without 0x8000.
    list.addLineAnchor(start, end, object, effect, 3, 5, 6, 7, depthMatrix, 0x100004);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].kind, Kind::Line);
    EXPECT_EQ(list[0].flags, 0x100004u);
    EXPECT_EQ(pointsOf(list[0]), (std::vector<std::pair<float, float>>{{0, 0}, {0.5f, 0}, {0.5f, 0}}));
    EXPECT_EQ(list[0].dragMatrix, depthMatrix);
    EXPECT_EQ(list[0].dragVectors[0], (std::array<float, 4>{5, 6, 7, 1}));
    EXPECT_EQ(list[0].dragVectors[1], list[0].dragVectors[0]);

    // A frame of four corners: each shown through A, carrying its own and the opposite corner
    // through B.
    const AnchorMatrix doubled{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, -1, 0, 0, 1, 2};
    list.clear();
    // The first matrix makes the carried corners and a later one the shown point. For the corner
    // (-2, -1), doubling gives the carried (-4, -2, 1, 2), while the shown point is (-2, -1) / 2 =
    // (-1, -0.5).
    list.addFrameAnchors(object, effect, 100000000, 4, 2, 10, 20, 30, {9, 8, 7, 6}, doubled, depthMatrix, depthMatrix,
                         0x400000);
    ASSERT_EQ(list.size(), 4u);
    // To the given 0x400000 the adder adds 0x200000 and 0x8000, then one of 0x80 and 0x100
    // together with one of 0x20 and 0x40. The four combinations tell the corners apart.
    const std::uint32_t corners[] = {0x6080a0, 0x6080c0, 0x608120, 0x608140};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].kind, Kind::Corner);
        EXPECT_EQ(list[i].flags, corners[i]);
        EXPECT_EQ(list[i].dragVectors[3], (std::array<float, 4>{9, 8, 7, 6}));
        EXPECT_EQ(list[i].dragVectors[4], (std::array<float, 4>{10, 20, 30, 1}));
        // The carried corner is the opposite of the opposite one.
        EXPECT_EQ(list[i].dragVectors[2][0], -list[i].dragVectors[0][0]);
        EXPECT_EQ(list[i].dragVectors[2][1], -list[i].dragVectors[0][1]);
    }
    EXPECT_EQ(pointsOf(list[0])[0], (std::pair<float, float>{-1, -0.5f}));
    EXPECT_EQ(list[0].dragVectors[0], (std::array<float, 4>{-4, -2, 1, 2}));
}

// A hidden sample ends the current piece and the next visible one starts a new piece, so five
// samples with the third hidden give two pieces of two points. A piece of a single point is
// dropped, which is why in, out, in adds nothing. Passing a colour changes the kind as well as the
// colour.
TEST_F(AnchorAdders, PathsAreSplitWhereTheyPassBehindTheCamera) {
    const ClipVector in{0, 0, 1, 2}, out{0, 0, 1, 0.5f};
    const std::vector<ClipVector> five{in, in, out, in, in};
    list.addPathAnchor(effect.get(), five);
    ASSERT_EQ(list.size(), 2u);
    for (const auto& item : list) {
        EXPECT_EQ(item.kind, Kind::Path);
        EXPECT_EQ(item.points.size(), 2u);
        EXPECT_EQ(item.owner, effect.get());
        EXPECT_FALSE(item.object || item.effect);
    }
    list.clear();
    list.addPathAnchor(effect.get(), std::vector<ClipVector>{in, out, in});
    EXPECT_TRUE(list.empty());
    list.addPathAnchor(effect.get(), std::vector<ClipVector>{in, in}, AnchorColour{1, 0, 0, 1});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].kind, Kind::ColouredPath);
    EXPECT_EQ(list[0].colour, (AnchorColour{1, 0, 0, 1}));
}

TEST_F(AnchorAdders, MarksDotsAndButtons) {
    const ClipVector in{2, 4, 1, 2}, out{0, 0, 1, 0.5f};
    list.addMarkAnchor(effect.get(), out);
    list.addDotAnchor(effect.get(), out);
    EXPECT_TRUE(list.empty());
    list.addMarkAnchor(effect.get(), in);
    list.addMarkAnchor(effect.get(), in, AnchorColour{0, 1, 0, 1});
    list.addDotAnchor(effect.get(), in);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].kind, Kind::Mark);
    EXPECT_EQ(list[1].kind, Kind::ColouredMark);
    EXPECT_EQ(list[2].kind, Kind::Dot);
    for (const auto& item : list) {
        EXPECT_EQ(pointsOf(item), (std::vector<std::pair<float, float>>{{1, 2}}));
        EXPECT_FALSE(item.object || item.effect);
    }
    // The button is added without a matrix: its points are the fixed corners (0, 0) and (32, 32),
    // not a projected position.
    auto& button = list.addHandlerAnchor(object, effect, 200000000, nullptr);
    EXPECT_EQ(button.kind, Kind::Handler);
    EXPECT_EQ(button.flags, 0x68000u);
    EXPECT_EQ(pointsOf(button), (std::vector<std::pair<float, float>>{{0, 0}, {32, 32}}));
}

// The event holds its own values for what a drag needs, including the matrix and vectors set after
// the anchor was added. The distance moved starts at zero and is filled in by whoever sends the
// event.
TEST_F(AnchorAdders, AnEventCopiesTheAnchorsIdentityAndDragContext) {
    auto& item = list.addPointAnchor(object, effect, 4, 0, 0, 0, depthMatrix, 0x80000);
    item.dragMatrix = depthMatrix;
    item.dragVectors[0] = {1, 2, 3, 1};
    item.name = "p";
    item.tag = 7;
    const AnchorEvent event(item, EventType::Drag);
    EXPECT_EQ(event.object, object);
    EXPECT_EQ(event.effect, effect);
    EXPECT_EQ(event.index, 4);
    EXPECT_EQ(event.flags, 0x88000u);
    EXPECT_EQ(event.type, EventType::Drag);
    EXPECT_EQ(event.dragMatrix, depthMatrix);
    EXPECT_EQ(event.dragVectors[0], (std::array<float, 4>{1, 2, 3, 1}));
    EXPECT_EQ(event.name, "p");
    EXPECT_EQ(event.tag, 7u);
    EXPECT_EQ(event.totalX, 0);
}

} // namespace
