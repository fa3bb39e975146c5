/*
 * Exercises how a scene finds objects by layer and frame, reports the layer ranges of control
 * objects, and builds objects from effect names. Each test creates the fake registry before its
 * scene, so effect names resolve against it for the scene's whole life. The lookup and range tests
 * then create objects, call flushLayers and query; changes to an effect's disable flag or a
 * layer's hide flag are seen by later lookups without another flush.
 */
#include "model/layer.h"
#include "model/object.h"
#include "model/scene.h"

#include "foundation/exception.h"
#include "tests/model/fake_effects.h"

#include <gtest/gtest.h>

namespace {

TEST(FindLayerObject, AnswersByMediaKind) {
    FakeEffects::FakeRegistry registry;
    struct Case {
        const char* effect;
        bool found[5];
    }; // requested kinds 0 to 4
    // The index into found is the requested kind. Kind 0 matches every row, the camera light
    // otherwise answers only to 4, and the generic filter to nothing else.
    const Case cases[] = {
        {"画像ファイル", {true, true, false, true, false}},
        {"音声ファイル", {true, false, true, true, false}},
        {"動画ファイル", {true, true, true, true, false}},
        {"時間制御(オブジェクト)", {true, true, true, true, false}},
        {"並行光源(カメラ制御)", {true, false, false, false, true}},
        {"汎用フィルタ(fake)", {true, false, false, false, false}},
    };
    for (const auto& c : cases) {
        Edit::Scene scene(0, 0);
        auto object = scene.createObject(c.effect, 1, 10, 19);
        scene.flushLayers();
        // The result is compared with the object itself, so a null answer counts as not found.
        // Frame 15 lies inside 10 to 19, leaving the kind as the only variable.
        for (int kind = 0; kind <= 4; ++kind)
            EXPECT_EQ(scene.findLayerObject(1, 15, static_cast<Effect::EffectMedia>(kind)) == object, c.found[kind])
                << c.effect << " kind " << kind;
    }
}

TEST(FindLayerObject, FramesHiddenLayersAndDisabledEffects) {
    FakeEffects::FakeRegistry registry;
    Edit::Scene scene(0, 0);
    auto image = scene.createObject("画像ファイル", 0, 10, 19);
    auto filters = scene.createObject("ぼかし", 1, 10, 19);
    // A second filter is needed to show that an object made only of filters stays findable until
    // all of them are disabled.
    filters->addEffectByName("色調補正");
    scene.flushLayers();
    struct Case {
        int frame;
        bool found;
    };
    // Both ends are inclusive: frames 10 and 19 hit, 9 and 20 miss.
    const Case frames[] = {{9, false}, {10, true}, {19, true}, {20, false}};
    for (const auto& c : frames)
        EXPECT_EQ(scene.findLayerObject(0, c.frame, Effect::EffectMedia::Any) != nullptr, c.found) << c.frame;

    filters->effects[0]->disable = true;
    EXPECT_EQ(scene.findLayerObject(1, 15, Effect::EffectMedia::Any), filters); // one filter still on
    filters->effects[1]->disable = true;
    EXPECT_EQ(scene.findLayerObject(1, 15, Effect::EffectMedia::Any), nullptr);

    image->effects[1]->disable = true; // a disabled output does not hide a source object
    EXPECT_EQ(scene.findLayerObject(0, 15, Effect::EffectMedia::Any), image);
    image->effects[0]->disable = true;
    EXPECT_EQ(scene.findLayerObject(0, 15, Effect::EffectMedia::Any), nullptr);
    // Enabled again first, so that the null result below can come only from the hidden layer.
    image->effects[0]->disable = false;

    scene.layerEntryAt(0).layer->hide = true;
    EXPECT_EQ(scene.findLayerObject(0, 15, Effect::EffectMedia::Any), nullptr);
}

TEST(LayerRange, ForEachLayerRangeObject) {
    FakeEffects::FakeRegistry registry;
    struct Call {
        int start;
        int end;
        bool last;
    };
    // The control sits on layer 0 and layerCount is the layer being asked about. A range of 3
    // covers layers 1 to 3, so asking for 3 reports last as true, 2 reports false and 4 gives no
    // call. The frame window is inclusive and only selects: the window 19 to 19 still reports the
    // full 10 to 19.
    struct Case {
        int range;
        int layerCount;
        int first;
        int last;
        std::vector<Call> calls;
    };
    const Case cases[] = {
        {3, 3, 0, 100, {{10, 19, true}}},
        {3, 2, 0, 100, {{10, 19, false}}},
        {3, 4, 0, 100, {}},
        {0, 3, 0, 100, {{10, 19, false}}}, // 0: every following layer
        {0, 9999, 0, 100, {{10, 19, false}}},
        {3, 3, 20, 100, {}}, // outside the frames asked for
        {3, 3, 0, 9, {}},
        {3, 3, 19, 19, {{10, 19, true}}},
        {3, 0, 0, 100, {}}, // layer 0 itself is not below 0
    };
    for (const auto& c : cases) {
        Edit::Scene scene(0, 0);
        auto control = scene.createObject("グループ制御", 0, 10, 19);
        // The cast is unchecked and relies on the registry having supplied a FakeEffect. The field
        // is written directly, without telling the scene, so it is set ahead of flushLayers.
        static_cast<FakeEffects::FakeEffect&>(*control->effects[0]).range.value = c.range;
        scene.flushLayers();
        std::vector<Call> calls;
        scene.forEachLayerRangeObject(c.layerCount, c.first, c.last, [&calls](int start, int end, bool last) {
            calls.push_back({start, end, last});
        });
        // A fatal check, because the loop below indexes both vectors by the size of calls.
        ASSERT_EQ(calls.size(), c.calls.size()) << c.range << " " << c.layerCount;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].start, c.calls[i].start);
            EXPECT_EQ(calls[i].end, c.calls[i].end);
            EXPECT_EQ(calls[i].last, c.calls[i].last) << c.range << " " << c.layerCount;
        }
    }
}

TEST(LayerRange, IndexFollowsMovesAndFlushes) {
    FakeEffects::FakeRegistry registry;
    Edit::Scene scene(0, 0);
    auto control = scene.createObject("カメラ制御", 2, 10, 19);
    // An ordinary object shares the layer, so the index size of 1 shows that only the control is
    // entered.
    scene.createObject("画像ファイル", 2, 30, 39);
    scene.flushLayers();
    ASSERT_EQ(scene.getLayerEntry(2).rangeIndex.size(), 1u);
    EXPECT_EQ(scene.getLayerEntry(2).rangeIndex[0].range, Edit::unlimitedLayerRange);
    // The move has to clear the entry on layer 2 as well as add one on layer 3; a leftover would
    // keep the control acting from its old layer.
    scene.setObjectLayer(control, 3);
    scene.flushLayers();
    EXPECT_TRUE(scene.getLayerEntry(2).rangeIndex.empty());
    ASSERT_EQ(scene.getLayerEntry(3).rangeIndex.size(), 1u);
    EXPECT_EQ(scene.getLayerEntry(3).rangeIndex[0].start, 10);
}

TEST(CreateObject, BuildsTheChainOrLeavesNoTrace) {
    FakeEffects::FakeRegistry registry;
    Edit::Scene scene(0, 0);
    auto object = scene.createObject("動画ファイル", 4, 0, 29);
    EXPECT_EQ(object->layer, 4);
    EXPECT_EQ(object->start, 0);
    EXPECT_EQ(object->end, 29);
    EXPECT_TRUE(object->camera);
    EXPECT_FALSE(object->clipping);
    // Only the input effect was named, and the output effect was appended after it.
    ASSERT_EQ(object->effects.size(), 2u);
    EXPECT_STREQ(object->effects[1]->name, "映像再生");
    EXPECT_EQ(object->getObjectType(), 3);

    struct Case {
        const char* effect;
        const char* error;
    };
    const Case failures[] = {{"存在しない", "not found effect."},
                             {"標準描画", "not exist input effect."},
                             {"不明な役割(fake)", "invalid effect type."}};
    // Frames 40 to 49 are clear of the existing object at 0 to 29, so a collision cannot be what
    // makes creation fail.
    for (const auto& c : failures) {
        try {
            scene.createObject(c.effect, 4, 40, 49);
            // Reached only when nothing was thrown; without it a wrongly successful creation would
            // skip the message check.
            ADD_FAILURE() << c.effect;
        } catch (const System::Exception& error) {
            // Searching backwards from position 0 makes this a prefix test, so the message may
            // carry more text after the expected part.
            EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u) << error.what();
        }
        EXPECT_EQ(scene.getLayerEntry(4).objects.size(), 1u) << c.effect;
    }
    // The same effect name is accepted on other layers above, which leaves the layer index, one
    // past the maximum, as the reason for the throw.
    EXPECT_THROW(scene.createObject("画像ファイル", Edit::maxLayerIndex + 1, 0, 9), System::Exception);
}

} // namespace
