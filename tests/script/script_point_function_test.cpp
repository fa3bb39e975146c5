// obj.getpoint in movement scripts (the item's points, its link group, its options and the
// object's timing) and obj.getvalue in effect scripts (tracks and placements at any time, of the
// script's own object or of another layer's).
#include "effect/effect_item_number.h"
#include "effect/movement_base.h"
#include "model/effect_model_environment.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/captured_log.h"
#include "tests/script/script_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ScriptTest;

// Holds the value of the section's first point.
class StepMovement : public Effect::MovementBase {
public:
    explicit StepMovement(const char* key, bool curve = false) {
        name = key;
        pointCount = -1;
        usesTimeCurve = curve;
    }
    double getValue(const Effect::EffectItemNumber& item, const Effect::SectionPosition& section,
                    const Effect::EffectContextCommon&) const override {
        return item.getPointValue(section.index);
    }
};

// A source of no image and an output that places the object at its x and zoom.
class PointSource : public Effect::EffectBase {
public:
    PointSource() {
        name = "源";
        role = Effect::EffectRole::Input;
        media = Effect::EffectMedia::Video;
    }
};
class PlacedOutput : public Effect::EffectBase {
public:
    explicit PlacedOutput(float x, float zoom = 1) : x(x), zoom(zoom) {
        name = "置き";
        role = Effect::EffectRole::Output;
        media = Effect::EffectMedia::Video;
    }
    Effect::ObjectTransformContext getOutputView(Effect::EffectContext&) override {
        Effect::ObjectTransformContext view;
        view.x = x;
        view.y = 2 * x;
        view.zoomX = view.zoomY = view.zoomZ = zoom;
        view.alpha = 0.5f;
        return view;
    }
    float x, zoom;
};
class Filter : public Effect::EffectBase {
public:
    Filter() {
        name = "濾";
        role = Effect::EffectRole::Filter;
        media = Effect::EffectMedia::Video;
    }
};

// A 30 frames-a-second scene with a source object on layer 1 (frames 0 to 30, midpoints at +10 and
// +20, placed at x 5) and one on layer 2 (x 77).
class PointHost : public ScriptHost, public ::testing::WithParamInterface<std::string> {
protected:
    PointHost() {
        scene.setFrameRate(30, 1);
        own = scene.addObject(0, 0, 30);
        own->midpoints = {10, 20};
        own->effects = {std::make_shared<PointSource>(), std::make_shared<PlacedOutput>(5)};
        other = scene.addObject(1, 0, 30);
        other->effects = {std::make_shared<PointSource>(), std::make_shared<PlacedOutput>(77, 2)};
        scene.flushLayers();
        context.scene = &scene;
        context.facts = {&model, nullptr};
        setFrame(5);
        for (auto* item : {&x, &y, &z}) item->setMovement(&step);
        x.values = {100, 200, 300};
        y.values = {-1, -2, -3};
        z.values = {7, 8, 9};
    }

    void setFrame(double time) {
        context.frame = static_cast<int>(time);
        context.time = time;
        context.setObject(nullptr);
        context.setObject(own);
        section = context.section;
    }

    // What the movement script on the item records.
    std::vector<std::string> movement(const Effect::EffectItemNumber& item, const std::string& code) {
        recorded().clear();
        Effect::ScriptRecord file{
            .name = "動き", .text = code + "\nreturn 0", .engine = service->findScriptPlugin(GetParam().c_str())};
        Effect::runScriptMovement(
            {.record = &file, .movement = &step, .item = &item, .section = &section, .context = &context}, "test");
        return recorded();
    }
    // The message of the movement script's error, or "<no error>".
    std::string movementError(const Effect::EffectItemNumber& item, const std::string& code) {
        try {
            movement(item, code);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "<no error>";
    }
    // What an effect script on the own object records.
    std::vector<std::string> effectRun(const std::string& code, const std::shared_ptr<TestScript>& effect = nullptr) {
        recorded().clear();
        run(effect ? *effect : *script(GetParam()), code);
        return recorded();
    }
    std::string effectError(const std::string& code) {
        try {
            effectRun(code);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "<no error>";
    }

    Edit::EffectModelFacts model;
    Edit::Scene scene{1, 1};
    std::shared_ptr<Edit::Object> own, other;
    StepMovement step{"段"};
    Effect::SectionPosition section;
    Effect::EffectItemNumber x{nullptr, "X", 0, -1000, 1000, 1};
    Effect::EffectItemNumber y{nullptr, "Y", 0, -1000, 1000, 1};
    Effect::EffectItemNumber z{nullptr, "Z", 0, -1000, 1000, 1};
};

INSTANTIATE_TEST_SUITE_P(BothEngines, PointHost, ::testing::ValuesIn(engines));

TEST_P(PointHost, ANumberReadsThePointValueClampedToTheItem) {
    auto tenths = x.definition();
    tenths.scale = 10; // a stored value v stands for v / 10
    x.setDefinition(tenths);
    const std::vector<std::string> got =
        movement(x, "for _, n in ipairs({0, -3, 1, 2, 99}) do record(tostring(obj.getpoint(n))) end");
    EXPECT_EQ(got, (std::vector<std::string>{"10", "10", "20", "30", "30"}));
    Effect::EffectItemNumber empty{nullptr, "E", 0, 0, 1, 1};
    empty.values.clear();
    const std::string error = movementError(empty, "obj.getpoint(0)");
    EXPECT_NE(error.find("item value index out of range."), std::string::npos) << error;
}

TEST_P(PointHost, ALinkGroupIsWalkedFromTheItemModuloItsSize) {
    Effect::EffectItemNumber::LinkedItems group;
    Effect::EffectItemNumber::linkItems(group, {&x, &y, &z});
    const std::string all = "record(table.concat({obj.getpoint(1, 0, 3)}, ','))";
    EXPECT_EQ(movement(x, all), std::vector<std::string>{"200,-2,8"});
    EXPECT_EQ(movement(y, all), std::vector<std::string>{"-2,8,200"});
    struct Case {
        const char* call;
        const char* expected;
    };
    const Case cases[] = {
        {"obj.getpoint(1, 0, 0)", ""},
        {"obj.getpoint(1, 0, -1)", ""},
        {"obj.getpoint(2, 1)", "9"},
        {"obj.getpoint(0, -1)", "100"}, // the member before
        // The sum wraps as 32 bits (-2^31, then -2^31 + 1); the modulo takes its 64-bit pattern.
        {"obj.getpoint(0, 2147483647, 2)", "7,100"},
        {"obj.getpoint(0, -2147483648)", "100"},
        {"obj.getpoint('link')", "1,3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(movement(y, std::string("record(table.concat({") + c.call + "}, ','))"),
                  std::vector<std::string>{c.expected});
    }
    // A member of another movement or other options stands back for the item itself.
    StepMovement other{"別"};
    z.setMovement(&other);
    EXPECT_EQ(movement(y, all), std::vector<std::string>{"-2,-2,200"});
    z.setMovement(&step);
    z.flags = Effect::EffectItemNumber::Acceleration;
    EXPECT_EQ(movement(y, all), std::vector<std::string>{"-2,-2,200"});
    for (auto* item : {&x, &y, &z}) item->setLinkedItems(nullptr);
    EXPECT_EQ(movement(y, "record(table.concat({obj.getpoint('link')}, ','))"), std::vector<std::string>{"0,1"});
}

TEST_P(PointHost, NamesReadTheItemsOptionsAndTheObjectsTiming) {
    x.values = {1, 2, 3, 4};
    x.flags = Effect::EffectItemNumber::Deceleration;
    setFrame(15);
    struct Case {
        const char* call;
        const char* expected;
    };
    const Case cases[] = {
        {"obj.getpoint('num')", "4"},
        {"obj.getpoint('accelerate')", "false"},
        {"obj.getpoint('decelerate')", "true"},
        {"obj.getpoint('framerate')", "30"},
        {"obj.getpoint('index')", "1.5"}, // halfway through the second section
        {"obj.getpoint('time')", "0.5"},
        {"obj.getpoint('time', 0)", "0"},
        {"obj.getpoint('time', 1)", "0.33333333333333"}, // the first midpoint, +10
        {"obj.getpoint('time', 2)", "0.66666666666667"},
        {"obj.getpoint('time', 3)", "1"}, // beyond the midpoints: the object's length
        {"obj.getpoint('time', 99)", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(movement(x, std::string("record(tostring(") + c.call + "))"), std::vector<std::string>{c.expected});
    }
    const std::string noParam = movementError(x, "obj.getpoint('param')");
    EXPECT_NE(noParam.find("no set param"), std::string::npos) << noParam;
    x.setMovementParams({2.5, 7});
    EXPECT_EQ(movement(x, "record(tostring(obj.getpoint('param')))"), std::vector<std::string>{"2.5"});
    for (const char* name : {"Num", "nums", "linkx", ""}) {
        const std::string error = movementError(x, std::string("obj.getpoint('") + name + "')");
        EXPECT_NE(error.find(std::string("invalid get point target=") + name), std::string::npos) << error;
    }
}

TEST_P(PointHost, TimeControlEasesThePositionWithinTheObject) {
    StepMovement curved{"曲", true};
    x.setMovement(&curved);
    x.values = {1, 2, 3, 4};
    x.setTimeCurve({0.9, 0.0, 0.0, 0.1}); // slow at first
    setFrame(15);
    const double eased = x.applyEasing(section.position);
    ASSERT_LT(eased, section.position - 0.05) << "the curve changes the position";
    const auto got = movement(x, "record(string.format('%.9f %.9f', obj.getpoint('timecontrol', 'time'), "
                                 "obj.getpoint('timecontrol', 'index')))");
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.9f %.9f", eased * 30 / 30.0, x.getSectionPosition(context, eased * 30));
    EXPECT_EQ(got, std::vector<std::string>{expected});
    const std::string error = movementError(x, "obj.getpoint('timecontrol', 'Index')");
    EXPECT_NE(error.find("invalid get point timecontrol option=Index"), std::string::npos) << error;
}

// The wrong kind of script fails with its own report and no ERROR line of the program, which a
// script calling getpoint in a loop would write on every call.
TEST_P(PointHost, OnlyMovementScriptsReadPoints) {
    TestSupport::CapturedLog log;
    for (const char* call : {"obj.getpoint(0)", "obj.getpoint('num')", "obj.getpoint('index')"}) {
        SCOPED_TRACE(call);
        const std::string error = effectError(std::string("for i = 1, 3 do pcall(obj.getpoint, 0) end ") + call);
        EXPECT_NE(error.find("not movement script."), std::string::npos) << error;
    }
    EXPECT_TRUE(log.texts("ERROR").empty()) << log.texts("ERROR").front();
}

TEST_P(PointHost, GetValueReadsATrackAtAnyTimeOfTheObject) {
    auto effect = script(GetParam());
    auto track = std::make_unique<Effect::EffectItemNumber>(&effect->items, "A", 0, -1000, 1000, 1);
    track->setMovement(&step);
    track->values = {10, 20, 30, 40}; // the end's value is never reached by a step
    effect->addItem("track0", std::move(track));
    own->effects.push_back(effect);
    struct Case {
        const char* call;
        const char* expected;
    };
    const Case cases[] = {
        {"obj.getvalue(0)", "10"}, // frame 5: the first section
        {"obj.getvalue('0')", "10"},
        {"obj.getvalue(0, 0.5)", "20"}, // frame 15
        {"obj.getvalue(0, 0, 2)", "30"}, // the second midpoint, +20
        {"obj.getvalue(0, 0, 9)", "30"}, // no such midpoint: the end, in the last section
        {"obj.getvalue(0, 0.1, -1)", "30"}, // after the end
        {"obj.getvalue('time', 0.5)", "0.5"},
        {"obj.getvalue('time', 0.25, 1)", "0.58333333333333"},
        {"obj.getvalue('scenechange')", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(effectRun(std::string("record(tostring(") + c.call + "))", effect),
                  std::vector<std::string>{c.expected});
    }
    EXPECT_EQ(context.frame, 5) << "the real context stays where it was";
}

// A scene change hands its progress to the instance before the run; the script reads it back.
TEST_P(PointHost, GetValueReadsTheProgressASceneChangeHandsOver) {
    auto effect = script(GetParam());
    for (const float progress : {0.25f, 1.0f}) {
        recorded().clear();
        auto instance = service->runner().createInstance(*effect, &context);
        instance->setProgress(progress);
        instance->run("record(tostring(obj.getvalue('scenechange')))", Effect::ScriptOrigin::ScriptFile);
        EXPECT_EQ(recorded(), std::vector<std::string>{progress == 1.0f ? "1" : "0.25"});
    }
}

TEST_P(PointHost, GetValueReadsThePlacementOfTheObjectOrOfAnotherLayer) {
    TestSupport::CapturedLog log;
    struct Case {
        const char* target;
        const char* expected;
        bool logged;
    };
    const Case cases[] = {
        {"x", "5", false},         {"y", "10", false},
        {"zoom", "100", false}, // percent, while obj.zoom is 1
        {"alpha", "0.5", false},   {"aspect", "0", false},
        {"layer2.x", "77", false}, {"layer 2 .zoom", "200", false},
        {"layer1.x", "5", false}, // the own object
        {"layer3.x", "5", false}, // an empty layer
        {"layer0.x", "5", false},  {"layer-2147483648.x", "5", false}, // N - 1 does not wrap into range
        {"layerX.x", "5", true},   {"layer99999999999.x", "5", true}, // beyond the int range: does not convert
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        log.clear();
        EXPECT_EQ(effectRun(std::string("record(tostring(obj.getvalue('") + c.target + "')))"),
                  std::vector<std::string>{c.expected});
        const auto lines = log.find("SCRIPT", "テスト");
        ASSERT_EQ(lines.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(lines[0].text, "invalid layer parameter");
        }
    }
    EXPECT_EQ(effectRun("record(tostring(obj.zoom))"), std::vector<std::string>{"1"});
    for (const char* target : {"X", "layer2.nothing", "5"}) {
        const std::string error = effectError(std::string("obj.getvalue('") + target + "')");
        EXPECT_NE(error.find(std::string("invalid get value target=") + target), std::string::npos) << error;
    }
}

TEST_P(PointHost, AFilterObjectReadsTheObjectItActsOn) {
    auto filterObject = scene.addObject(2, 0, 30);
    filterObject->effects = {std::make_shared<Filter>()};
    scene.flushLayers();
    context.setObject(filterObject);
    context.objectList = std::make_shared<Effect::ObjectList>(Effect::ObjectList{other, filterObject});
    EXPECT_EQ(effectRun("record(tostring(obj.getvalue('x')))"), std::vector<std::string>{"77"});
}

} // namespace
