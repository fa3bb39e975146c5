// obj.setanchor in a preview render: draggable points for the tracks, a header list value or
// (lines only) a Lua table, published only for the focused object on an unlocked layer, with the
// guide lines its options ask for; a drag moves the values the points were published for.
#include "effect/anchor_list.h"
#include "effect/effect_item_number.h"
#include "effect/script_effect_setup.h"
#include "model/effect_model_environment.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/placement.h"
#include "tests/script/pixel_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ScriptTest;

class Output : public Effect::EffectBase {
public:
    Output() {
        name = "出力";
        role = Effect::EffectRole::Output;
        media = Effect::EffectMedia::Video;
    }
    Effect::ObjectTransformContext getOutputView(Effect::EffectContext& context) override { return context.transform; }
};

// A 320 x 160 preview frame with a focused object on layer 1 whose chain holds a script with two
// tracks (values 10, 20 and 30, 40 at its two points) and the list value "pos" of 1, 2, 3, 4.
class AnchorHost : public PixelHost {
protected:
    AnchorHost() {
        setFrame(solid(320, 160, {0, 0, 0, 0}));
        scene.setFrameRate(30, 1);
        object = scene.addObject(0, 0, 30);
        scene.flushLayers();
        scene.focusObject = object;
        file->name = "印";
        file->text = "--track0:X,-1000,1000,0\n--track1:Y,-1000,1000,0\n--value@pos:P,{1,2,3,4}\n";
        effect = std::make_shared<TestScript>(file);
        Effect::setScript(*effect, *file, nullptr, GetParam().c_str());
        x().values = {10 * x().scale(), 30 * x().scale()};
        y().values = {20 * y().scale(), 40 * y().scale()};
        object->effects = {std::make_shared<Output>(), effect};
        context.scene = &scene;
        context.facts.model = &model;
        context.facts.placement = &placements;
        context.anchorList = &anchors;
        context.setObject(object);
    }

    Effect::EffectItemNumber& x() { return *Effect::getScriptTrackItem(*effect, 0); }
    Effect::EffectItemNumber& y() { return *Effect::getScriptTrackItem(*effect, 1); }

    // What the code records when the script effect runs it.
    std::vector<std::string> on(const std::string& code) {
        recorded().clear();
        anchors.clear();
        auto instance = service->runner().createInstance(*effect, &context);
        instance->run(code, Effect::ScriptOrigin::ScriptFile);
        return recorded();
    }
    std::vector<const Anchor::AnchorItem*> ofKind(int kind) const {
        std::vector<const Anchor::AnchorItem*> found;
        for (const auto& item : anchors)
            if (item.kind == kind) found.push_back(&item);
        return found;
    }
    // The anchor's point in frame pixels, x to the right and y down from the top left.
    static std::pair<float, float> pixel(const Anchor::AnchorPoint& p) {
        return {(p.x + 1) * 160.0f, (1 - p.y) * 80.0f};
    }

    Edit::EffectModelFacts model;
    Effect::PlacementServices placements = Render::placementServices();
    Edit::Scene scene{1, 1};
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::ScriptRecord> file = std::make_shared<Effect::ScriptRecord>();
    std::shared_ptr<TestScript> effect;
    Anchor::AnchorList anchors;
};

INSTANTIATE_TEST_SUITE_P(BothEngines, AnchorHost, ::testing::ValuesIn(engines));

TEST_P(AnchorHost, PointsOnlyForTheFocusedObjectOnAnUnlockedLayerButTheCountAlways) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::size_t points;
    };
    const Case cases[] = {
        {"focused", [] {}, 3},
        {"not focused", [&] { scene.focusObject = nullptr; }, 0},
        {"locked layer", [&] { Edit::renewLayer(scene.layerEntryAt(0))->lock = true; }, 0},
        {"display lock", [&] { effect->displayLock = true; }, 0},
        {"no anchor list", [&] { context.anchorList = nullptr; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(on("record(tostring(obj.setanchor('pos', 3)))"), std::vector<std::string>{"3"});
        EXPECT_EQ(ofKind(Anchor::Kind::ObjectPoint).size(), c.points);
        scene.focusObject = object;
        Edit::renewLayer(scene.layerEntryAt(0))->lock = false;
        effect->displayLock = false;
        context.anchorList = &anchors;
    }
    // A point sits where the object's placement puts the value: (1, 2) from the frame's centre.
    on("obj.setanchor('pos', 2)");
    const auto points = ofKind(Anchor::Kind::ObjectPoint);
    ASSERT_EQ(points.size(), 2u);
    const auto [x, y] = pixel(points[1]->points.at(0));
    EXPECT_NEAR(x, 160 + 3, 0.01);
    EXPECT_NEAR(y, 80 + 4, 0.01);
    EXPECT_EQ(points[1]->index, 1);
    EXPECT_EQ(points[1]->name, "pos");
    EXPECT_EQ(points[1]->flags & 0x1800003u, 0x800000u);
    // A negative count publishes nothing.
    EXPECT_EQ(on("record(tostring(obj.setanchor('pos', -4)))"), std::vector<std::string>{"0"});
    EXPECT_TRUE(anchors.empty());
    // Outside the object's chain: no values.
    object->effects.pop_back();
    EXPECT_EQ(on("record(tostring(select('#', obj.setanchor('pos', 3))))"), std::vector<std::string>{"0"});
}

TEST_P(AnchorHost, InAndOutPointsWithALinePerGroup) {
    on("obj.setanchor('pos', 4, 'inout', 'line')");
    const auto points = ofKind(Anchor::Kind::ObjectPoint);
    ASSERT_EQ(points.size(), 4u);
    const std::uint32_t flags[] = {0x800001, 0x800001, 0x800002, 0x800002};
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i]->flags & 0x1800003u, flags[i]) << i;
    // Points 0 and 1 (1, 2), (3, 4) and the zero-filled 2 and 3: one segment in each group.
    const auto lines = ofKind(Anchor::Kind::ColouredPath);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0]->points.size(), 2u);
    EXPECT_NEAR(pixel(lines[0]->points[0]).first, 161, 0.01);
    EXPECT_NEAR(pixel(lines[0]->points[1]).first, 163, 0.01);
    EXPECT_NEAR(pixel(lines[1]->points[0]).first, 160, 0.01);
}

TEST_P(AnchorHost, ATableGivesLinesOnlyAndTheLineOptionsDrawTheirSegments) {
    EXPECT_EQ(on("record(tostring(obj.setanchor({10, 20}, 3, 'line')))"), std::vector<std::string>{"3"});
    EXPECT_TRUE(ofKind(Anchor::Kind::ObjectPoint).empty());
    EXPECT_EQ(ofKind(Anchor::Kind::ColouredPath).size(), 2u) << "(10, 20), then two zero-filled points";
    struct Case {
        const char* options;
        std::size_t segments;
    };
    const Case cases[] = {
        {"", 0},        {", 'line'", 2},         {", 'loop'", 3},        {", 'star'", 3},
        {", 'arm'", 3}, {", 'star', 'line'", 2}, {", 'xyz', 'line'", 2}, {", 'color', 0xff0000, 'line'", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        on(std::string("obj.setanchor({1, 2, 3, 4, 5, 6, 7, 8, 9}, 3") + c.options + ")");
        EXPECT_EQ(ofKind(Anchor::Kind::ColouredPath).size(), c.segments);
    }
    on("obj.setanchor({0, 0, 100, 0}, 2, 'color', 0xff8000, 'star')");
    const auto star = ofKind(Anchor::Kind::ColouredPath);
    ASSERT_EQ(star.size(), 2u);
    EXPECT_NEAR(pixel(star[1]->points[0]).first, 260, 0.01) << "from the point";
    EXPECT_NEAR(pixel(star[1]->points[1]).first, 160, 0.01) << "to the object's origin";
    EXPECT_EQ(star[1]->colour, (Anchor::AnchorColour{1.0f, 128 / 255.0f, 0.0f, 1.0f}));
}

TEST_P(AnchorHost, TheTracksAndTheScriptsTableGetTheValues) {
    EXPECT_EQ(on("record(tostring(obj.setanchor('track', 9)))"), std::vector<std::string>{"2"})
        << "as many points as the tracks have values";
    const auto points = ofKind(Anchor::Kind::ObjectPoint);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(pixel(points[1]->points.at(0)).first, 160 + 30, 0.01);
    // A global table of the name receives the list, zero-filled to the count (the header's list
    // value itself is the script's local of that name).
    EXPECT_EQ(on("_G.pos = {} obj.setanchor('pos', 3) record(table.concat(_G.pos, ','))"),
              std::vector<std::string>{"1,2,3,4,0,0"});
    EXPECT_EQ(on("_G.pos = nil obj.setanchor('pos', 3) record(tostring(_G.pos))"), std::vector<std::string>{"nil"});
}

TEST_P(AnchorHost, DraggingAPointMovesTheTracksAtThatPoint) {
    on("obj.setanchor('track', 2)");
    const auto points = ofKind(Anchor::Kind::ObjectPoint);
    ASSERT_EQ(points.size(), 2u);
    Anchor::AnchorEvent drag(*points[1], Anchor::EventType::Drag);
    drag.facts = context.facts;
    drag.totalX = 0;
    drag.totalY = 0;
    // Without a control the step is the stored point again: nothing moves, and the event is taken.
    EXPECT_TRUE(effect->anchorEvent(drag));
    EXPECT_EQ(x().getPointValue(1), 30);
    // A step of (5, -7) in the object's space at point 1.
    drag.dragVectors[1] = {drag.dragVectors[1][0] - 5, drag.dragVectors[1][1] + 7, 0, 1};
    EXPECT_TRUE(effect->anchorEvent(drag));
    EXPECT_EQ(x().getPointValue(0), 10);
    EXPECT_EQ(x().getPointValue(1), 35);
    EXPECT_EQ(y().getPointValue(0), 20);
    EXPECT_EQ(y().getPointValue(1), 33);
    Anchor::AnchorEvent click(*points[1], Anchor::EventType::Click);
    EXPECT_FALSE(effect->anchorEvent(click));
}

} // namespace
