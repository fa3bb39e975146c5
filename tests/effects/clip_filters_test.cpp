// The clipping and mask filters against their item tables.
#include "effect/anchor_list.h"
#include "effect/object_frames.h"
#include "effects/clip_filters.h"
#include "model/effect_model_environment.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/effect/fake_placement.h"
#include "tests/effects/filter_test_support.h"

#include <gtest/gtest.h>

#include <span>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;

// Checks the item tables of four clipping and mask filters, then the edge anchors of the plain
// clipping. The anchor fixture holds a scene with one edited object; its helper has the filter
// publish anchors into a list reached through the context, and the tests build drag events from
// entries of that list and hand them back to the filter. Publishing must therefore come before an
// edge is looked up, and the frame and section in the context decide which edges are there.
class ClipFilters : public BuiltinTest::Registry {};

// The filters are built directly, and their items are compared as ordered vectors, so an item that
// is added, missing or moved to another place fails the test.
TEST_F(ClipFilters, HeadersAndItems) {
    ClipFilter clip;
    EXPECT_EQ(describeHeader(clip), "クリッピング|3|1|1|クリッピング");
    EXPECT_EQ(describeItems(clip), (Lines{
                                       "上|1|0|0|4000|1",
                                       "下|1|0|0|4000|1",
                                       "左|1|0|0|4000|1",
                                       "右|1|0|0|4000|1",
                                       "中心の位置を変更|2|0",
                                   }));

    LineClipFilter line;
    EXPECT_EQ(describeHeader(line), "斜めクリッピング|3|1|1|クリッピング");
    EXPECT_EQ(describeItems(line), (Lines{
                                       "中心X|1|0|-5000|5000|0.1",
                                       "中心Y|1|0|-5000|5000|0.1",
                                       "角度|1|0|-3600|3600|0.01",
                                       "ぼかし|1|1|0|2000|1",
                                       "幅|1|0|-2000|2000|1",
                                   }));
    // Compared by address: the link must hold this instance's own two items, X before Y.
    EXPECT_EQ(*line.positionItems, (EffectItemNumber::LinkedItems{&line.centerX, &line.centerY}));

    AngleClipFilter fan;
    EXPECT_EQ(describeHeader(fan), "扇クリッピング|3|1|1|クリッピング");
    EXPECT_EQ(describeItems(fan), (Lines{
                                      "中心X|1|0|-5000|5000|0.1",
                                      "中心Y|1|0|-5000|5000|0.1",
                                      "基準角|1|0|-3600|3600|0.01",
                                      "範囲角|1|90|-360|360|0.01",
                                      "ぼかし|1|1|0|2000|1",
                                      "基準角を中央にする|2|0",
                                  }));
    EXPECT_EQ(*fan.positionItems, (EffectItemNumber::LinkedItems{&fan.centerX, &fan.centerY}));

    MaskFilter mask;
    EXPECT_EQ(describeHeader(mask), "マスク|3|1|1|クリッピング");
    EXPECT_EQ(describeItems(mask), (Lines{
                                       "X|1|0|-5000|5000|0.1",
                                       "Y|1|0|-5000|5000|0.1",
                                       "回転|1|0|-3600|3600|0.01",
                                       "サイズ|1|100|0|4000|1",
                                       "縦横比|1|0|-100|100|0.01",
                                       "ぼかし|1|0|0|1000|1",
                                       "マスクの種類|15|円",
                                       "シーンの長さを合わせる|2|0",
                                       "マスクの反転|2|0",
                                       "元のサイズに合わせる|2|0",
                                   }));
    EXPECT_EQ(*mask.positionItems, (EffectItemNumber::LinkedItems{&mask.x, &mask.y}));
    // The item line above shows just the name 円, so the raw figure number and the scene value
    // behind it are checked separately.
    EXPECT_EQ(mask.mask.figure, 1);
    EXPECT_EQ(mask.mask.scene, -1);
    EXPECT_EQ(mask.mask.fitScene, &mask.fitScene);
}

TEST_F(ClipFilters, EveryItemSurvivesASection) {
    ClipFilter clip;
    LineClipFilter line;
    AngleClipFilter fan;
    MaskFilter mask;
    // The list type is spelled out because the four pointers have different types and would not
    // deduce to one.
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&clip, &line, &fan, &mask})
        FilterTest::expectRoundTrip(*effect);
}

// ---- the edge anchors of "クリッピング"

// A 40 x 20 image of the edited object on a 64 x 64 frame, the object at the frame's centre.
class ClipAnchors : public BuiltinTest::Registry {
protected:
    // The environment is installed before the scene gets its object. atFrame() comes last, because
    // it reads the object's midpoints.
    void SetUp() override {
        BuiltinTest::Registry::SetUp();
        Effect::setModelEnvironment(&environment);
        object = scene.addObject(0, 0, 99);
        clip = std::make_shared<ClipFilter>();
        object->effects = {clip};
        // Only the edited object shows its edges, so without this line the tests would find an
        // empty list.
        scene.focusObject = object;
        context.facts = facts();
        context.scene = &scene;
        context.object = object;
        context.anchorList = &list;
        atFrame(0, 0, 0);
    }
    // The global pointer refers to a member of this fixture, so it is cleared before that member
    // is destroyed.
    void TearDown() override {
        Effect::setModelEnvironment(nullptr);
        BuiltinTest::Registry::TearDown();
    }
    // The context at the frame, in the section that starts at its point (offset 0 on a point).
    void atFrame(int frame, int section, double offset) {
        // The section count is derived here, so a test that changes the midpoints has to call this
        // afterwards. One midpoint gives a count of 2.
        context.frame = frame;
        context.time = frame;
        context.section.index = section;
        context.section.offset = offset;
        context.section.count = static_cast<int>(object->midpoints.size()) + 1;
    }
    // Clears the list first, so that anchors of an earlier call are not counted again. The
    // pointers returned here, like those from edge(), point into the list and are stale after the
    // next call.
    std::vector<const Anchor::AnchorItem*> publish() {
        list.clear();
        clip->publishAnchors(context, 40, 20);
        std::vector<const Anchor::AnchorItem*> found;
        for (const auto& item : list) found.push_back(&item);
        return found;
    }
    // Tests a bit instead of comparing, since the published flags carry 0x8000 besides the edge's
    // own bit. Null means that the edge has no anchor.
    const Anchor::AnchorItem* edge(std::uint32_t flag) const {
        for (const auto& item : list)
            if (item.flags & flag) return &item;
        return nullptr;
    }

    // The model's own answers with the test's placements.
    Effect::EffectFacts facts() const { return {Edit::effectFacts().model, placement.services()}; }

    Edit::EffectModelEnvironment environment{[] { return nullptr; }};
    PlacementTest::FakePlacement placement;
    Edit::Scene scene{0, 0};
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<ClipFilter> clip;
    Anchor::AnchorList list;
    EffectContext context;
};

TEST_F(ClipAnchors, FourClipPointsAtTheMiddlesOfTheEdges) {
    const auto anchors = publish();
    // Stops the test on a wrong count, because the loop below indexes four entries.
    ASSERT_EQ(anchors.size(), 4u);
    // Projected onto the 64-unit frame: x / 32, and y upward.
    const struct {
        // The image reaches 20 units to the left and right of the centre and 10 up and down: 20 /
        // 32 = 0.625 and 10 / 32 = 0.3125. The table also fixes the publishing order: left, top,
        // right, bottom.
        std::uint32_t flag;
        float x, y;
    } expected[] = {{ClipFilter::leftEdge, -0.625f, 0},
                    {ClipFilter::topEdge, 0, 0.3125f},
                    {ClipFilter::rightEdge, 0.625f, 0},
                    {ClipFilter::bottomEdge, 0, -0.3125f}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& item = *anchors[i];
        SCOPED_TRACE(expected[i].flag);
        EXPECT_EQ(item.kind, Anchor::Kind::ClipPoint);
        EXPECT_EQ(item.flags, expected[i].flag | 0x8000u);
        EXPECT_EQ(item.object, object);
        EXPECT_EQ(item.effect, clip);
        EXPECT_EQ(item.index, 0);
        ASSERT_EQ(item.points.size(), 1u);
        EXPECT_NEAR(item.points[0].x, expected[i].x, 1e-5);
        EXPECT_NEAR(item.points[0].y, expected[i].y, 1e-5);
    }
}

// One cause is switched on at a time and undone before the next. The four anchors at the end show
// that the empty results came from those causes and not from the setup.
TEST_F(ClipAnchors, NoneForALockedLayerADisplayLockOrAnotherObject) {
    clip->displayLock = true;
    EXPECT_TRUE(publish().empty()) << "display lock";
    clip->displayLock = false;
    scene.extendLayers(0);
    auto& entry = scene.layerEntryAt(0);
    // An entry can come without a layer, and the lock needs one to be set on.
    if (!entry.layer) entry.layer = std::make_shared<Edit::Layer>();
    entry.layer->lock = true;
    EXPECT_TRUE(publish().empty()) << "locked layer";
    entry.layer->lock = false;
    scene.focusObject = nullptr;
    EXPECT_TRUE(publish().empty()) << "not the edited object";
    scene.focusObject = object;
    EXPECT_EQ(publish().size(), 4u);
}

TEST_F(ClipAnchors, AnEdgeWithoutItsOwnValueAtTheFrameHasNoAnchor) {
    object->midpoints = {50};
    clip->left.setMovement(Effect::linearSpeedMovement);
    // Three values: for the start, the midpoint at 50 and the end.
    clip->left.resizeValues(3);
    // Between two points the moving edge has no value of its own; the others have one for all.
    atFrame(20, 0, 20);
    auto anchors = publish();
    ASSERT_EQ(anchors.size(), 3u);
    EXPECT_EQ(edge(ClipFilter::leftEdge), nullptr);
    EXPECT_EQ(anchors[0]->index, EffectItemNumber::EveryPoint);
    // On the midpoint every edge has one; a drag there writes the midpoint's value.
    atFrame(50, 1, 0);
    // This call also refills the list that edge() searches below; the earlier one held no left
    // edge.
    ASSERT_EQ(publish().size(), 4u);
    Anchor::AnchorViewState view;
    // The view is as large as the 64-unit frame, so one mouse pixel is one image pixel and a move
    // of 4 cuts 4.
    view.right = 64;
    view.bottom = 64;
    Anchor::AnchorEvent drag(*edge(ClipFilter::leftEdge), Anchor::EventType::Drag, &view);
    drag.facts = facts();
    // The index comes with the anchor, and it is what sends the drag to the second value.
    EXPECT_EQ(drag.index, 1);
    drag.totalX = 4;
    EXPECT_TRUE(clip->anchorEvent(drag));
    EXPECT_EQ(clip->left.values, (std::vector<int>{0, 4, 0}));
}

TEST_F(ClipAnchors, ADragCutsByWholePixelsFromTheLastPositionThatChangedAValue) {
    publish();
    // The frame shown three times its size: three pixels of the mouse are one of the image.
    Anchor::AnchorViewState view;
    view.right = 192;
    view.bottom = 192;
    // Needs a filled list, as it dereferences what edge() finds. Each event starts a drag with
    // totals of its own.
    const auto dragOf = [&](std::uint32_t flag) {
        Anchor::AnchorEvent event(*edge(flag), Anchor::EventType::Drag, &view);
        event.facts = facts();
        return event;
    };
    auto left = dragOf(ClipFilter::leftEdge);
    // Traced: 1 / 3 rounds to 0; 2 / 3 gives 1 and takes position 2; 3 is a third further and adds
    // nothing; 5 is three from 2 and gives 2. At -9 the value stops at 0 and the position is
    // taken; -12 changes nothing; -6 is three from -9 and gives 1.
    const struct {
        int totalX;
        double expected;
    } steps[] = {{1, 0}, {2, 1}, {3, 1}, {5, 2}, {-9, 0}, {-12, 0}, {-6, 1}};
    // Two thirds of a pixel round to one; a third does not, and adds up with the next move. Past
    // 0 nothing changes, so the position is not taken and the way back counts from it.
    for (const auto& step : steps) {
        left.totalX = step.totalX;
        // A drag counts as handled even when it leaves the value as it was.
        EXPECT_TRUE(clip->anchorEvent(left));
        EXPECT_EQ(clip->left.getPointValue(0), step.expected) << step.totalX;
    }
    // Moving inwards raises the cut: left for the right edge, down for the top, up for the bottom.
    // Six, nine and twelve mouse pixels make 2, 3 and 4.
    auto right = dragOf(ClipFilter::rightEdge);
    right.totalX = -6;
    clip->anchorEvent(right);
    auto top = dragOf(ClipFilter::topEdge);
    top.totalY = 9;
    clip->anchorEvent(top);
    auto bottom = dragOf(ClipFilter::bottomEdge);
    bottom.totalY = -12;
    clip->anchorEvent(bottom);
    EXPECT_EQ(clip->right.getPointValue(0), 2);
    EXPECT_EQ(clip->top.getPointValue(0), 3);
    EXPECT_EQ(clip->bottom.getPointValue(0), 4);
    // The left edge keeps its 1, so the other drags wrote to their own items alone.
    EXPECT_EQ(clip->left.getPointValue(0), 1);
    // Only drags are the clipping's.
    auto click = dragOf(ClipFilter::leftEdge);
    click.type = Anchor::EventType::Click;
    EXPECT_FALSE(clip->anchorEvent(click));
}

} // namespace
