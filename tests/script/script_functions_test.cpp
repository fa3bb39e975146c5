// The functions every script sees: the two tables, the numeric and colour functions, rand and
// getinfo, on both engines.
#include "model/object.h"
#include "model/scene.h"
#include "script/script_function_table.h"
#include "tests/captured_log.h"
#include "tests/effect/test_facts.h"
#include "tests/script/script_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ScriptTest;
using Effect::ScriptOrigin;

// An object of 11 frames (10 to 20) on layer 0 of a 30 fps scene.
Effect::ObjectFrames elevenFrames(const Edit::Object&) { return {10, 20, {}}; }
Effect::SceneFacts thirtyPerSecond(const Edit::Scene&) { return {30, 1, 1, 100}; }

// Runs its tests once per engine name. The members below exist before the constructor's body runs,
// so it can point the context at them.
class ScriptFunctions : public ScriptHost, public ::testing::WithParamInterface<std::string> {
protected:
    ScriptFunctions() {
        object->layer = 0;
        context.object = object;
        context.scene = &scene;
        context.facts = model.facts();
        at(10);
    }

    // Time counts in frames here, so both get the same number; a test that needs a point between
    // frames sets the time itself.
    void at(int frame) {
        context.frame = frame;
        context.time = frame;
    }

    // The values of the Lua expression list, joined by ",".
    std::string values(const std::string& expression, ScriptOrigin origin = ScriptOrigin::ScriptFile) {
        // The list becomes a table, so a call at its end contributes all its results:
        // RGB(0x123456) alone gives 18,52,86. A nil in the middle would make the length
        // unreliable, so wrap such a value in tostring first. The placeholder comes back when
        // record was not called.
        const auto got = runOn(GetParam(),
                               "local t = {" + expression +
                                   "} for i = 1, #t do t[i] = tostring(t[i]) end record(table.concat(t, ','))",
                               origin);
        return got.empty() ? "<nothing>" : got.front();
    }
    // The message of the error the code raises, or "<no error>".
    std::string error(const std::string& code) {
        try {
            runOn(GetParam(), code);
        } catch (const std::exception& failure) {
            return failure.what();
        }
        return "<no error>";
    }

    TestFacts::Model model{&elevenFrames, nullptr, &thirtyPerSecond};
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
    Edit::Scene scene{1, 1};
};

INSTANTIATE_TEST_SUITE_P(BothEngines, ScriptFunctions, ::testing::ValuesIn(engines));

TEST(ScriptFunctionTable, BothTablesHoldTheirNamesInOrder) {
    std::vector<std::string> global, object;
    for (const auto& entry : Plugin::scriptFunctionTable()) (entry.global ? global : object).emplace_back(entry.name);
    EXPECT_EQ(global, (std::vector<std::string>{"OR", "AND", "XOR", "SHIFT", "RGB", "HSV", "mes", "rand", "rotation",
                                                "setfont", "debug_print"}));
    EXPECT_EQ(object,
              (std::vector<std::string>{
                  "getpoint",    "mes",          "rand",         "interpolation", "effect",    "draw",      "load",
                  "setfont",     "drawpoly",     "pixelshader",  "computeshader", "setoption", "getoption", "getvalue",
                  "setanchor",   "getaudio",     "copybuffer",   "clearbuffer",   "getpixel",  "putpixel",  "copypixel",
                  "pixeloption", "getpixeldata", "putpixeldata", "filter",        "getinfo"}));
}

// The script counts the table's names that are functions in its state, looking up the non-global
// ones on obj, and the count must equal the table's size. One missing name lowers it by one.
TEST_P(ScriptFunctions, ScriptFilesAndProjectTextSeeEveryName) {
    std::string check = "local n = 0 ";
    for (const auto& entry : Plugin::scriptFunctionTable())
        check +=
            std::string("if type(") + (entry.global ? "" : "obj.") + entry.name + ") == 'function' then n = n + 1 end ";
    check += "record(tostring(n))";
    const std::string all = std::to_string(Plugin::scriptFunctionTable().size());
    EXPECT_EQ(runOn(GetParam(), check), std::vector<std::string>{all});
    EXPECT_EQ(runOn(GetParam(), check, ScriptOrigin::Project), std::vector<std::string>{all});
    // One function under two names.
    EXPECT_EQ(values("obj.rand(1, 100, 5), rand(1, 100, 5)"), values("rand(1, 100, 5), obj.rand(1, 100, 5)"));
}

TEST_P(ScriptFunctions, RefusingEntriesSayWhyAndWhere) {
    const std::string unsupported = error("obj.getpixeldata()");
    EXPECT_TRUE(unsupported.ends_with("unsupported")) << unsupported;
    EXPECT_TRUE(error("obj.filter(1, 2)").ends_with("unsupported"));
    // A script without shader blocks has no shader of the name.
    const std::string noShader = error("obj.pixelshader('a', 'object', 'object')");
    EXPECT_NE(noShader.find("invalid shader name. name=a"), std::string::npos) << noShader;
    // setfont lacks its size here and raises; pcall turns that into false, and record still runs.
    EXPECT_EQ(runOn(GetParam(), "record(tostring(pcall(setfont, 'x')))"), std::vector<std::string>{"false"})
        << "the run goes on after a caught refusal";
}

// The interpolation cases take a time and four points of one, two or three coordinates and move
// between the second and third point: at 0.5 between 0 and 10 the result is 5, and in the cases
// where those two points are equal the time does not matter, even at 2. rotation wants four x, y
// pairs, a scale and an angle, ten numbers; with nine or eleven it returns nothing.
TEST_P(ScriptFunctions, NumbersAndColours) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    // The bit functions work on 32 bits: OR gives an unsigned result, so -1 becomes 4294967295,
    // and 4294967296 + 3 loses its high part to leave 3, which with 4 makes 7. SHIFT gives a
    // signed result, goes right for a negative count and keeps the sign, so -8 becomes -4. Its
    // count is taken modulo 32: 32 and -2147483648 shift by nothing. RGB limits its channels to 0
    // to 255, so 300 and -5 become 255 and 0.
    const Case cases[] = {
        {"OR(-1, 0)", "4294967295"},
        {"AND(-1, 255), XOR(5, 3), OR(4294967296 + 3, 4)", "255,6,7"},
        {"SHIFT(1, 31), SHIFT(1, 32), SHIFT(-8, -1), SHIFT(-1, -63), SHIFT(5, 0)", "-2147483648,1,-4,-1,5"},
        {"SHIFT(1, -2147483648), SHIFT(-5, -2147483648)", "1,-5"},
        {"RGB(300, -5, 128) == 0xFF0080", "true"},
        {"RGB(0x123456)", "18,52,86"},
        {"HSV(0xFF0000)", "0,100,100"},
        {"HSV(120, 100, 100) == 0x00FF00", "true"},
        {"obj.interpolation(0.5, 0, 0, 10, 10)", "5"},
        {"obj.interpolation(0.3, 0, 0, 4, 4, 4, 4, 9, 9)", "4,4"},
        {"obj.interpolation(2, 0, 0, 0, 7, 8, 9, 7, 8, 9, 1, 1, 1)", "7,8,9"},
        {"select('#', obj.interpolation(0.5, 0, 1, 2, 3))", "1"},
        {"select('#', rotation(1, 0, 0, 1, -1, 0, 0, -1, 2))", "0"},
        {"select('#', rotation(1, 0, 0, 1, -1, 0, 0, -1, 2, 90, 5))", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(values(c.expression), c.expected) << c.expression;

    // Turned a quarter and doubled, (1, 0) lies at (0, 2) within single precision.
    const auto turned = runOn(GetParam(), R"(local x, y = rotation(1, 0, 0, 1, -1, 0, 0, -1, 2, 90)
record(tostring(math.abs(x) < 1e-5 and math.abs(y - 2) < 1e-5)))");
    EXPECT_EQ(turned, std::vector<std::string>{"true"});
    EXPECT_EQ(values("rotation(3, 4, 0, 0, 0, 0, 0, 0, 1, 0)"), "3,4,0,0,0,0,0,0");
    EXPECT_NE(error("OR(1)").find("bad argument #2"), std::string::npos) << error("OR(1)");
}

TEST_P(ScriptFunctions, ColoursAlongTheObjectsTime) {
    // Frame 10 is the first of the object's 11; on frame 20, its last, t is 10/11.
    at(10);
    EXPECT_EQ(values("RGB(0, 0, 0, 255, 255, 255), HSV(0, 0, 0, 0, 0, 100)"), "0,0");
    at(20);
    EXPECT_EQ(values("RGB(0, 0, 0, 255, 255, 255)"), std::to_string(0x010101 * 232)); // 255 x 10 / 11 = 231.8
    EXPECT_EQ(values("RGB(0, 0, 0, 11, 11, 11)"), std::to_string(0x0A0A0A));
    EXPECT_EQ(values("RGB(0, 0, 0, 1, 1, 1)"), std::to_string(0x010101)) << "the second colour after rounding";
    // Half way from hue 350 to 10 the hue is 180, not 0: it is not wrapped.
    context.time = 15.5;
    // The frame is still 20, so this shows that the time counts: (15.5 - 10) / 11 is 0.5, and 350
    // + (10 - 350) x 0.5 is 180.
    EXPECT_EQ(values("HSV(350, 100, 100, 10, 100, 100) == HSV(180, 100, 100)"), "true");
    EXPECT_EQ(values("HSV(HSV(350, 100, 100, 10, 100, 100))"), "180,100,100");
}

TEST_P(ScriptFunctions, MovementScriptsHaveTheObjectsTimeAndRandomNumbersToo) {
    at(20);
    Effect::ScriptRecord file{.name = "動き", .engine = service->findScriptPlugin(GetParam().c_str())};
    // Replaces the text of the captured record, so one record serves several scripts; the script's
    // return value is the movement's result.
    const auto movement = [&](const char* text) {
        file.text = text;
        return Effect::runScriptMovement({.record = &file, .context = &context}, "test");
    };
    EXPECT_EQ(movement("return RGB(0, 0, 0, 11, 11, 11)"), 0x0A0A0A);
    at(0);
    EXPECT_EQ(movement("return rand(0, 99, -7)"), 42);
    EXPECT_EQ(movement("return rand(1, 6)"), 3) << "layer 0, no split index, no item: as an effect's";
}

TEST_P(ScriptFunctions, RandDependsOnTheObjectTheFrameAndTheSeedAlone) {
    at(0);
    // The bounds may come in either order, and equal bounds leave one possible value.
    EXPECT_EQ(values("rand(1, 6) == rand(6, 1), rand(5, 5)"), "true,5");
    std::string dice, seeded;
    for (int frame = 0; frame < 5; ++frame) {
        at(frame);
        dice += values("rand(1, 6)") + " ";
        seeded += values("rand(0, 99, -7)") + " ";
    }
    EXPECT_EQ(dice, "3 4 6 6 3 ");
    EXPECT_EQ(seeded, "42 52 36 70 42 ");
    object->layer = 5;
    at(0);
    EXPECT_EQ(values("rand(0, 99, -7)"), "42") << "a negative seed replaces the object's";
    EXPECT_NE(values("rand(0, 99, 7, 3), rand(0, 99, 7, 3), rand(0, 99, 7, 3)"), "") << "any layer";
    for (int frame : {0, 17, 400}) {
        at(frame);
        EXPECT_EQ(values("rand(0, 99, 0, 30)"), values("rand(0, 99, 0, 30)"));
    }
    at(3);
    // The fourth argument stands in for the current frame, so frames 3 and 77 give the same
    // number.
    const std::string fixed = values("rand(0, 99, 0, 30)");
    at(77);
    EXPECT_EQ(values("rand(0, 99, 0, 30)"), fixed) << "the frame argument";
    object->layer = 0;
    at(0);
    EXPECT_EQ(values("rand(0, 99, 0, 30)"), "62");
    // The whole 32-bit range: no division by zero, values inside it.
    EXPECT_EQ(values("(function() local v = rand(-2147483648, 2147483647) return v >= -2147483648 and "
                     "v <= 2147483647 and v == math.floor(v) end)()"),
              "true");
}

TEST_P(ScriptFunctions, GetinfoAnswersByExactName) {
    auto file = script(GetParam(), {}, "/data/scripts");
    recorded().clear();
    // run does not empty the list as runOn does, and the three calls add one entry each. getinfo
    // adds the closing slash to the folder, and image_max returns two numbers, both taken into the
    // table.
    run(*file, R"(record(obj.getinfo("script_path")) record(tostring(obj.getinfo("saving")))
record(table.concat({obj.getinfo("image_max")}, ",")))");
    EXPECT_EQ(recorded(), (std::vector<std::string>{"/data/scripts/", "false", "16384,16384"}));
    const std::string wrong = error("obj.getinfo('IMAGE_MAX')");
    EXPECT_NE(wrong.find("invalid get info name=IMAGE_MAX"), std::string::npos) << wrong;
}

TEST_P(ScriptFunctions, MesCollectsTextAndDebugPrintLogsIt) {
    TestSupport::CapturedLog log;
    auto file = script(GetParam());
    // The instance is made here because run would drop it, and message is read from it afterwards.
    auto instance = service->runner().createInstance(*file, &context);
    // mes and obj.mes append to one message, A and then 2. os is nil for a script of Project
    // origin, which the logged text shows.
    instance->run("mes('A') obj.mes(tostring(1 + 1)) debug_print('seen ' .. tostring(os))", ScriptOrigin::Project);
    EXPECT_EQ(instance->message(), "A2");
    const auto lines = log.find("SCRIPT", "テスト");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "seen nil");
}

} // namespace
