// setfont, obj.setoption and obj.getoption: the font of loaded text for the rest of a run, the
// composition options written into the render target context (blend, sampler, culling,
// billboard, camera), the draw target, and what a script may ask about its surroundings.
#include "effect/effect_item_number.h"
#include "effect/movement_base.h"
#include "effects/camera_control.h"
#include "media/direct3d_instance.h"
#include "model/effect_model_environment.h"
#include "model/object.h"
#include "model/scene.h"
#include "platform/lua/lua_module.h"
#include "script/script_function_table.h"
#include "tests/captured_log.h"
#include "tests/script/pixel_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ScriptTest;

// drawTarget(): the size of the instance's draw target as "w x h", or "none".
int drawTargetFunction(lua_State* state) {
    // Called from a running script, so the current instance is the one that made the call; it has
    // no draw target until an option sets one.
    const auto* instance = Plugin::currentScriptInstance();
    const auto& target = instance->drawTarget;
    const std::string text =
        target ? std::to_string(target->width) + " x " + std::to_string(target->height) : std::string("none");
    Plugin::currentApi().lua_pushstring(state, text.c_str());
    return 1;
}

// fontState(): the script font state as "name size type r,g,b second-r,g,b".
int fontStateFunction(lua_State* state) {
    const auto& font = Plugin::scriptFontState();
    char text[256];
    // The %g format drops trailing zeros, so sizes read 20 or 12.5 and a full channel reads 1.
    std::snprintf(text, sizeof text, "%s %g %d %g,%g,%g %g,%g,%g", font.name.c_str(), font.size, font.type,
                  font.color[0], font.color[1], font.color[2], font.color2[0], font.color2[1], font.color2[2]);
    Plugin::currentApi().lua_pushstring(state, text);
    return 1;
}

// A movement whose name is what the track_mode option answers; its value is that of the point at
// the section's index, whatever the position within the section.
class Movement : public Effect::MovementBase {
public:
    explicit Movement(const char* key) {
        name = key;
        pointCount = -1;
    }
    double getValue(const Effect::EffectItemNumber& item, const Effect::SectionPosition& section,
                    const Effect::EffectContextCommon&) const override {
        return item.getPointValue(section.index);
    }
};

// A script effect of the given name and role.
class NamedScript : public Effect::ScriptEffect {
public:
    NamedScript(std::shared_ptr<const Effect::ScriptRecord> file, Effect::EffectRole role)
        : ScriptEffect(std::move(file), role, Effect::EffectMedia::Video) {}
};

// Puts one object with two midpoints on layer 0 of a scene and points the context at it. The
// context lasts for the whole test, so what one run writes into the transform is there for the
// next.
class OptionHost : public PixelHost {
protected:
    OptionHost() {
        scene.setFrameRate(30, 1);
        object = scene.addObject(0, 0, 30);
        object->midpoints = {10, 20};
        scene.flushLayers();
        context.scene = &scene;
        context.facts.model = &model;
        context.setObject(object);
        context.extra = {0, 1, 0}; // one object, as the render has it
    }

    // A script of that name and role on the engine of the test.
    std::shared_ptr<NamedScript> named(const std::string& name, Effect::EffectRole role) {
        auto file = std::make_shared<Effect::ScriptRecord>();
        file->name = name;
        file->engine = service->findScriptPlugin(GetParam().c_str());
        return std::make_shared<NamedScript>(file, role);
    }
    // What the code records when the effect runs it.
    std::vector<std::string> on(Effect::ScriptEffect& effect, const std::string& code) {
        // Unlike in runOn, the effect is the caller's, so it can be one that already stands in the
        // object's chain.
        recorded().clear();
        auto instance = service->runner().createInstance(effect, &context);
        instance->run(code, Effect::ScriptOrigin::ScriptFile);
        return recorded();
    }
    std::string recordOne(const std::string& code) {
        const auto got = on(*script(GetParam()), code);
        return got.empty() ? "<not recorded>" : got.front();
    }

    // The service in the base class already exists when these two are registered, and they are
    // destroyed before it.
    Plugin::ScopedScriptFunction drawTarget_{true, "drawTarget", &Plugin::guarded<&drawTargetFunction>};
    Plugin::ScopedScriptFunction fontState_{true, "fontState", &Plugin::guarded<&fontStateFunction>};
    Edit::EffectModelFacts model;
    Edit::Scene scene{1, 1};
    std::shared_ptr<Edit::Object> object;
};

INSTANTIATE_TEST_SUITE_P(BothEngines, OptionHost, ::testing::ValuesIn(engines));

// Numbers are cut to whole ones and limited to 0 to 23: 2.7 becomes 2, 99 becomes 23, -5 becomes
// 0. A string holding a number counts as that number, so '3' and 'mul' both give 3. Names must
// match in case too.
TEST_P(OptionHost, BlendTakesANumberClampedOrOneOfTheNames) {
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {{"'screen'", 4}, {"99", 23}, {"-5", 0},           {"'3'", 3},           {"15", 15},
                          {"'mul'", 3},    {"2.7", 2}, {"'alpha_sub'", 23}, {"'light_dark'", 11}, {"'none'", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // No case expects 7, so an option that wrote nothing would show.
        context.transform.blendMode = 7;
        runWith(nullptr, std::string("obj.setoption('blend', ") + c.value + ")");
        EXPECT_EQ(context.transform.blendMode, c.expected);
    }
    for (const char* name : {"SCREEN", "normal", ""}) {
        const std::string failure = error(std::string("obj.setoption('blend', '") + name + "')");
        EXPECT_NE(failure.find(std::string("invalid blend type=") + name), std::string::npos) << failure;
    }
}

TEST_P(OptionHost, ContextOptionsAreWrittenAndUnknownNamesAreLoggedOnly) {
    auto& samplers = MediaTest::drawResources().samplerStates;
    // loop and clip pick entries 2 and 0 of the shared sampler states; culling is a flag, so 2
    // counts as on.
    runWith(nullptr, "obj.setoption('sampler', 'loop') obj.setoption('culling', 2) obj.setoption('billboard', 3)");
    EXPECT_EQ(context.transform.sampler, samplers[2]);
    EXPECT_TRUE(context.transform.hideBackFace);
    EXPECT_EQ(context.transform.orientation, 3);
    runWith(nullptr, "obj.setoption('sampler', 'clip')");
    EXPECT_EQ(context.transform.sampler, samplers[0]);
    // An unknown sampler name replaces the earlier choice with null instead of keeping it.
    runWith(nullptr, "obj.setoption('sampler', 'nosuch') obj.setoption('culling', 0)");
    EXPECT_EQ(context.transform.sampler, nullptr);
    EXPECT_FALSE(context.transform.hideBackFace);
    runWith(nullptr, "obj.setoption('focus_mode', 'fixed')");
    EXPECT_FALSE(context.fixedSizeFocus) << "other values do nothing";
    runWith(nullptr, "obj.setoption('focus_mode', 'fixed_size')");
    EXPECT_TRUE(context.fixedSizeFocus);

    TestSupport::CapturedLog log;
    // Three options in one run: foo is unknown and logged, antialias and shadow are accepted
    // without a line, and the expression still gives 1 afterwards.
    EXPECT_EQ(values("1", nullptr, "obj.setoption('foo', 1) obj.setoption('antialias', 1) obj.setoption('shadow', 0)"),
              "1")
        << "the script goes on";
    EXPECT_EQ(log.texts("SCRIPT"), std::vector<std::string>{"invalid set option name=foo"});
}

// Without a size the buffer is used as it is, and with none in the cache the target stays unset;
// with a size it is made and cleared to transparent. drawtarget and dst are two names of the
// option, tmp and tempbuffer two names of the buffer, and frm unsets the target.
TEST_P(OptionHost, TheTemporaryBufferBecomesTheDrawTargetClearedAtItsNewSize) {
    EXPECT_EQ(values("drawTarget()", nullptr, "obj.setoption('drawtarget', 'tmp')"), "none") << "no buffer yet";
    // A buffer of another size and colour is made again and cleared.
    cache->getOrCreate("tempbuffer", 16, 16)->clearRenderTarget(std::array<float, 4>{1, 0, 0, 1}.data());
    EXPECT_EQ(values("drawTarget()", nullptr, "obj.setoption('drawtarget', 'tmp', 320, 240)"), "320 x 240");
    auto image = cache->find("tempbuffer");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 320u);
    EXPECT_EQ(image->height, 240u);
    const FloatImage pixels = MediaTest::readImage(*image);
    EXPECT_EQ(pixels.at(0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(pixels.at(319, 239), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(values("drawTarget()", nullptr, "obj.setoption('dst', 'tempbuffer')"), "320 x 240") << "as it stands";
    EXPECT_EQ(values("drawTarget()", nullptr, "obj.setoption('dst', 'tmp', 8, 8) obj.setoption('dst', 'frm')"), "none");
    const std::string failure = error("obj.setoption('drawtarget', 'object')");
    EXPECT_NE(failure.find("invalid drawtarget type=object"), std::string::npos) << failure;
}

TEST_P(OptionHost, TheCameraParametersOfTheGoverningCamera) {
    // Setting the parameters without a camera raises, while asking for the mode just answers
    // false.
    const std::string none = error("obj.setoption('camera_param', {x = 10})");
    EXPECT_NE(none.find("no camera control"), std::string::npos) << none;
    EXPECT_EQ(values("obj.getoption('camera_mode')"), "false");

    auto cameraObject = scene.addObject(1, 0, 30);
    auto camera = std::make_shared<Effect::CameraControl>();
    cameraObject->effects = {camera};
    context.transform.cameraControl = cameraObject;
    // Keys that are missing or hold no number become 0. The up vector is stored negated: uz = -1
    // is kept as 1, and the missing ux, a 0, as -0.
    runWith(nullptr, "obj.setoption('camera_param', {x = 10, y = 'high', uz = -1})");
    EXPECT_EQ(camera->camera.get().eye[0], 10.0f);
    EXPECT_EQ(camera->camera.get().eye[1], 0.0f) << "not a number";
    EXPECT_EQ(camera->camera.get().distance, 0.0f) << "missing";
    EXPECT_EQ(camera->camera.get().up[2], 1.0f) << "kept with the opposite sign";
    EXPECT_EQ(camera->camera.get().up[0], 0.0f);
    // -0 equals 0 in a comparison, so the sign bit has to be read.
    EXPECT_TRUE(std::signbit(camera->camera.get().up[0])) << "the up vector of a missing key is -0";
    // Reading negates the up vector again, so uz comes back as -1, and ux as 0 rather than -0.
    EXPECT_EQ(values("obj.getoption('camera_mode'), p.x, p.y, p.d, p.uz, p.ux", nullptr,
                     "local p = obj.getoption('camera_param')"),
              "true,10,0,0,-1,0")
        << "a script sees what it set";
}

TEST_P(OptionHost, ScriptNamesOfTheNeighboursInTheChain) {
    auto source = named("源スクリプト", Effect::EffectRole::Input);
    auto first = named("一", Effect::EffectRole::Filter);
    auto off = named("休", Effect::EffectRole::Filter);
    off->disable = true;
    auto last = named("終", Effect::EffectRole::Filter);
    // The number in the option counts effects from the running one, 0 being itself. From 一, 1 is
    // the disabled 休, but with true disabled effects are skipped and 1 is 終. The input effect
    // gives no name, and neither does a position past either end.
    object->effects = {source, first, off, last};
    EXPECT_EQ(on(*source, "record(obj.getoption('script_name'))"), std::vector<std::string>{""});
    struct Case {
        const char* arguments;
        const char* expected;
    };
    const Case cases[] = {{"", "一"},  {", 0", "一"}, {", 1", "休"},         {", 1, true", "終"}, {", 2", "終"},
                          {", 3", ""}, {", -1", ""},  {", -2147483648", ""}, {", 2, true", ""},   {", 1, false", "休"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(on(*first, std::string("record(obj.getoption('script_name'") + c.arguments + "))"),
                  std::vector<std::string>{c.expected});
    }
    EXPECT_EQ(on(*last, "record(obj.getoption('script_name', -1, true))"), std::vector<std::string>{"一"});
}

TEST_P(OptionHost, FactsAboutTheObjectAndItsTracks) {
    Movement moving{"直線移動"};
    auto effect = script(GetParam());
    // Tracks are found by the part of the key after track or @local, so track0 answers to '0' and
    // the other one to 'speed'.
    auto track = std::make_unique<Effect::EffectItemNumber>(&effect->items, "A", 0, 0, 100, 1);
    track->setMovement(&moving);
    effect->addItem("track0", std::move(track));
    effect->addItem("@local speed", std::make_unique<Effect::EffectItemNumber>(&effect->items, "速", 0, 0, 9, 1));
    object->effects.push_back(effect);
    // A track with a movement answers the movement's name and one without answers 0. The two
    // midpoints, 10 and 20, make three sections.
    EXPECT_EQ(on(*effect, "record(table.concat({tostring(obj.getoption('track_mode', '0')), "
                          "tostring(obj.getoption('track_mode', 'speed')), tostring(obj.getoption('section_num')), "
                          "tostring(obj.getoption('multi_object')), tostring(obj.getoption('gui'))}, ','))"),
              std::vector<std::string>{"直線移動,0,3,false,false"});
    // The second entry is the number of objects, so 4 turns the answer to true.
    context.extra[1] = 4;
    EXPECT_EQ(values("obj.getoption('multi_object')"), "true");
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"obj.getoption('track_mode', 'nosuch')", "invalid track name=nosuch"},
        {"obj.getoption('track_mode', '5')", "invalid track name=5"},
        {"obj.getoption('Gui')", "invalid get option name=Gui"},
        {"obj.getoption('camera_param')", "no camera control"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string failure = error(c.code);
        EXPECT_NE(failure.find(c.message), std::string::npos) << failure;
    }
}

TEST_P(OptionHost, TheFontLastsForTheRestOfOneRun) {
    EXPECT_EQ(values("fontState()", nullptr, "setfont('Sans', 20, 3, 0xff0000, 0x00ff00)"), "Sans 20 3 1,0,0 0,1,0");
    // The second call replaces name, size and type; the colours, given by neither call, are still
    // the white and black the run began with.
    EXPECT_EQ(values("fontState()", nullptr, "obj.setfont('Serif', 12.5) setfont('Mono', 9, 2)"),
              "Mono 9 2 1,1,1 0,0,0")
        << "a name and a size keep the colours; the run began from the reset values";
    // The text starts with a space because the reset name is empty; size 40 and type 0 follow.
    EXPECT_EQ(values("fontState()"), " 40 0 1,1,1 0,0,0") << "the next run starts again";
    const std::string failure = error("setfont('x')");
    EXPECT_NE(failure.find("bad argument #2"), std::string::npos) << failure;
}

TEST_P(OptionHost, ContextOptionsNeedAnEffectScript) {
    for (const char* code : {"obj.setoption('blend', 1)", "obj.setoption('focus_mode', 'fixed_size')",
                             "obj.getoption('gui')", "obj.getoption('script_name')"}) {
        SCOPED_TRACE(code);
        // A valid movement script but for the option: return 1 would give it a value if the option
        // let it go on. It is run without a context.
        Effect::ScriptRecord file{.name = "動き",
                                  .text = std::string(code) + " return 1",
                                  .engine = service->findScriptPlugin(GetParam().c_str())};
        try {
            Effect::runScriptMovement({.record = &file}, "test");
            // This records a failure and by default throws nothing, so the handler below does not
            // catch it.
            ADD_FAILURE() << "ran";
        } catch (const std::exception& failure) {
            EXPECT_NE(std::string(failure.what()).find("not effect script."), std::string::npos) << failure.what();
        }
    }
}

} // namespace
