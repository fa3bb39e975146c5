/*
 * Runs small Lua scripts through the script host and checks what crosses between them and the
 * program: globals, parameters, placement, numbers and errors. A script answers by calling
 * record(), and the test compares the recorded texts afterwards. The LuaRuns tests are repeated
 * for each engine name, and a nest() function registered by their fixture lets a script start
 * another instance inside its own run. The plain TEST cases call the helpers for error reports,
 * literals, paths and items directly, without running a script.
 */
#include "effect/effect_item_color.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effects/animation_filters.h"
#include "tests/captured_log.h"
#include "tests/script/script_fixture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace ScriptTest;
using Effect::ScriptOrigin;

// nest(code): runs the code as a script file's in a new instance of the running effect.
int nestFunction(lua_State* state) {
    // The pointer is null when the argument is neither a string nor a number, and an empty script
    // is run in that case. The text belongs to the Lua state and stays valid while the argument is
    // on its stack.
    const char* code = Plugin::currentApi().lua_tolstring(state, 1, nullptr);
    Plugin::ScriptPluginInstance* outer = Plugin::currentScriptInstance();
    // The inner instance shares the outer one's effect and context. It is a local, so it is
    // destroyed on the way out even when its script raises, before the error travels on to the
    // outer script.
    auto inner = Effect::scriptRunner()->createInstance(*outer->effect, outer->context);
    inner->run(code ? code : "", ScriptOrigin::ScriptFile);
    return 0;
}

class LuaRuns : public ScriptHost, public ::testing::WithParamInterface<std::string> {
protected:
    // Registered for as long as the fixture object lives, so nest exists in each of these tests
    // and is withdrawn after it.
    Plugin::ScopedScriptFunction nest_{true, "nest", &Plugin::guarded<&nestFunction>};
};

INSTANTIATE_TEST_SUITE_P(BothEngines, LuaRuns, ::testing::ValuesIn(engines));

// Five levels: the fifth instance cannot be made.
const std::string fiveDeep = R"(record("1") nest([=[record("2") nest([==[record("3") nest([===[record("4")
nest([====[record("5")]====])]===])]==])]=]))";

TEST_P(LuaRuns, RunsNestFourDeepAndTheFifthFailsWhileTheFrameGoesOn) {
    try {
        // The run started here is itself the first level, so four nest calls ask for five
        // instances.
        runOn(GetParam(), fiveDeep);
        ADD_FAILURE() << "the fifth level ran";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("lua recursive call limit exceeded."), std::string::npos)
            << error.what();
    }
    // Each level records its number before it nests. Levels 1 to 4 have therefore left their mark,
    // and "5" is missing because its script never started.
    EXPECT_EQ(recorded(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(runOn(GetParam(), "record('again')"), std::vector<std::string>{"again"}) << "every depth was given back";

    // Through the script control the failure costs a warning, not the frame.
    Effect::ScriptEdit control;
    // This second run of the five levels also needs every depth to be free again, and it ends in
    // one warning although the error passed through four running scripts.
    control.script.text = fiveDeep;
    TestSupport::CapturedLog log;
    EXPECT_NO_THROW(control.filterVideo(context, nullptr));
    EXPECT_EQ(log.find("WARN", "Effect::ScriptEdit::filterVideo").size(), 1u);
}

TEST_P(LuaRuns, GlobalsStayPerEngineDepthThreadAndOrigin) {
    const std::string other = GetParam() == "lua" ? "luaJIT" : "lua";
    runOn(GetParam(), "g = 'kept'");
    EXPECT_EQ(runOn(GetParam(), "record(tostring(g))"), std::vector<std::string>{"kept"});
    EXPECT_EQ(runOn(other, "record(tostring(g))"), std::vector<std::string>{"nil"});
    // The inner code runs while the outer run is still going on, one depth further in, where g was
    // never set.
    EXPECT_EQ(runOn(GetParam(), "nest('record(tostring(g))')"), std::vector<std::string>{"nil"}) << "depth 1";
    std::vector<std::string> elsewhere;
    // Joining at once means the other thread has finished writing elsewhere before it is read.
    std::thread([&] { elsewhere = runOn(GetParam(), "record(tostring(g))"); }).join();
    EXPECT_EQ(elsewhere, std::vector<std::string>{"nil"}) << "another thread";

    // Project code keeps its own globals, apart from the script files'.
    runOn(GetParam(), "p = 'project'", ScriptOrigin::Project);
    EXPECT_EQ(runOn(GetParam(), "record(tostring(p))", ScriptOrigin::Project), std::vector<std::string>{"project"});
    EXPECT_EQ(runOn(GetParam(), "record(tostring(p))"), std::vector<std::string>{"nil"});
    // The separation holds both ways: g, set by script file code at the start, is still there for
    // that origin but not seen by project code.
    EXPECT_EQ(runOn(GetParam(), "record(tostring(g))", ScriptOrigin::Project), std::vector<std::string>{"nil"});
}

TEST_P(LuaRuns, AMovementGivesItsNumberAndZeroWithoutOne) {
    struct Case {
        const char* text;
        double value;
    };
    // Only a returned number counts. No return, a return without a value and a returned text that
    // is no number all give 0, without an error.
    for (const Case& c : std::vector<Case>{{"return 2.5", 2.5}, {"local a = 1", 0}, {"return", 0}, {"return 'x'", 0}}) {
        SCOPED_TRACE(c.text);
        Effect::ScriptRecord file{
            .name = "動き", .text = c.text, .engine = service->findScriptPlugin(GetParam().c_str())};
        EXPECT_EQ(Effect::runScriptMovement({.record = &file}, "test"), c.value);
    }
    // Arithmetic on nil fails while the script runs, and a failure is thrown to the caller. It
    // must not be mistaken for the 0 of a script that returns nothing.
    Effect::ScriptRecord broken{.name = "動き", .text = "return nil + 1", .engine = service->findScriptPlugin(nullptr)};
    EXPECT_THROW(Effect::runScriptMovement({.record = &broken}, "test"), std::exception);
}

TEST_P(LuaRuns, AnErrorIsReportedWithItsLinesAndRaisedWithTheBareMessage) {
    TestSupport::CapturedLog log;
    auto effect = script(GetParam());
    try {
        run(*effect, "local a = 1\nlocal b = 2\nerror('boom')\nlocal c = 3\nlocal d = 4");
        ADD_FAILURE() << "ran";
    } catch (const std::exception& error) {
        // The exception keeps Lua's position, ":3: boom", while the logged report drops it and
        // shows the quoted lines instead. The report joins its lines with \r\n although the script
        // used \n.
        EXPECT_TRUE(std::string(error.what()).ends_with(":3: boom")) << error.what();
        EXPECT_EQ(std::string(error.what()).find("[Place]"), std::string::npos) << "a bare message";
    }
    const auto lines = log.find("SCRIPT", "テスト");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "boom\r\n> local b = 2\r\n> error('boom')\r\n> local c = 3");
}

// A script filter that fails the same way on every frame is logged once: its report and one
// warning. A changed message, or edited text, is logged again; every frame goes on without it.
TEST_P(LuaRuns, AnErrorOnEveryFrameIsLoggedOnceUntilItChanges) {
    TestSupport::CapturedLog log;
    const auto render = [&](const std::string& text, int frames) {
        // A new filter is made on every call of render, so the knowledge that an error was already
        // logged has to outlive the filter object. That is what the second batch, with the same
        // text, relies on.
        Effect::ScriptFilter filter(std::make_shared<const Effect::ScriptRecord>(Effect::ScriptRecord{
            .name = "毎回", .text = text, .engine = service->findScriptPlugin(GetParam().c_str())}));
        for (int frame = 0; frame < frames; ++frame) EXPECT_NO_THROW(filter.filterVideo(context, nullptr));
    };
    // Gives the number of reports under the script's name and the number of warnings from the
    // filter. The two must rise together.
    const auto counts = [&] {
        return std::pair(log.find("SCRIPT", "毎回").size(),
                         log.find("WARN", "Effect::ScriptFilter::filterVideo").size());
    };
    render("error('boom')", 5);
    EXPECT_EQ(counts(), std::pair(std::size_t(1), std::size_t(1)));
    render("error('boom')", 3); // the same script on another object
    EXPECT_EQ(counts(), std::pair(std::size_t(1), std::size_t(1)));
    // Early on one message, later another, then the first again: each change is logged.
    const std::string changing = "n = (n or 0) + 1\nif n == 3 then error('late') else error('early') end";
    // The global n survives from frame to frame. Frames 1 and 2 fail with "early", frame 3 with
    // "late", frames 4 and 5 with "early" again. That makes three changes, boom to early, early to
    // late and late to early, so the count goes from 1 to 4.
    render(changing, 5);
    EXPECT_EQ(counts(), std::pair(std::size_t(4), std::size_t(4)));
    const auto lines = log.find("SCRIPT", "毎回");
    EXPECT_TRUE(lines[1].text.starts_with("early\r\n")) << lines[1].text;
    EXPECT_TRUE(lines[2].text.starts_with("late\r\n")) << lines[2].text;
    // Two more frames with the edited text add a single report and a single warning.
    render("error('boom') -- edited", 2);
    EXPECT_EQ(counts(), std::pair(std::size_t(5), std::size_t(5)));
}

TEST(ErrorReport, NamesTheLinesAroundTheOneTheMessageNames) {
    std::string text;
    // Odd lines end in \r\n and even ones in \n, so both endings have to be recognised. The
    // expected reports use \r\n throughout.
    for (int k = 1; k <= 15; ++k) text += "line" + std::to_string(k) + (k % 2 ? "\r\n" : "\n");
    struct Case {
        std::string message;
        std::string report;
    };
    for (const Case& c : std::vector<Case>{
             {"[string \"x\"]:12: bad", "bad\r\n> line11\r\n> line12\r\n> line13"},
             {"[string \"x\"]:1: bad", "bad\r\n> line1\r\n> line2\r\n> line3"},
             {"[string \"a[1]\"]:2: nested", "nested\r\n> line1\r\n> line2\r\n> line3"},
             {"[string \"x\"]:15: last", "last\r\n> line14\r\n> line15\r\n> "},
             {"no chunk name", "no chunk name"},
             {"[string \"x\"]:99: beyond", "[string \"x\"]:99: beyond"},
             {"[string \"x\"]:q: what", "[string \"x\"]:q: what"},
             {"[string \"x\"]:3:", "[string \"x\"]:3:"},
         }) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Plugin::buildErrorReport(c.message, text), c.report);
    }
}

// The script's parameters reach it as the values they hold, whatever their text.
TEST_P(LuaRuns, ParametersReachTheScriptByTheirTypeCode) {
    // An item added under an "@local" key becomes a local variable of the script, and one under
    // another key becomes a field of obj. Each item is handed over to the effect, so values are
    // set before the move.
    auto effect = script(GetParam());
    auto& items = effect->items;
    auto number = std::make_unique<Effect::EffectItemNumber>(&items, "n", 2.5, -100, 100, 0.01);
    effect->addItem("@local n", std::move(number));
    // The same kind of checkbox arrives in two forms: as the number 1 in a local, and as the
    // boolean true in a field of obj.
    auto check = std::make_unique<Effect::EffectItemCheck>(&items, Effect::ItemType::Check, "c");
    check->value = true;
    effect->addItem("@local c", std::move(check));
    auto field = std::make_unique<Effect::EffectItemCheck>(&items, Effect::ItemType::Check, "k");
    field->value = true;
    effect->addItem("k", std::move(field));
    effect->addItem("track0", std::make_unique<Effect::EffectItemNumber>(&items, "t", 3, -100, 100, 1));
    auto text = std::make_unique<Effect::EffectItemString>(&items, Effect::ItemType::String, "s");
    // The quote, the backslash and the line break must all be escaped when the text is written
    // into the script. A raw line break would also push the script's own lines down.
    text->text = "a\"b\\c\nd";
    effect->addItem("@local s", std::move(text));
    auto file = std::make_unique<Effect::EffectItemFile>(&items, Effect::ItemType::File, "f");
    file->path = "/x/\"y\\z";
    effect->addItem("@local f", std::move(file));
    auto color = std::make_unique<Effect::EffectItemColor>(&items, Effect::ItemType::Color, "col");
    // The three channels arrive as one number: 1 * 65536 + 2 * 256 + 3 = 66051.
    color->red = 1;
    color->green = 2;
    color->blue = 3;
    effect->addItem("@local col", std::move(color));
    auto none = std::make_unique<Effect::EffectItemColor>(&items, Effect::ItemType::ColorOrNone, "none");
    // With this flag set the script gets nil and no colour number.
    none->none = true;
    effect->addItem("@local none", std::move(none));
    // Adds an item whose text is taken as Lua source and not as a string. "1 + 2" arrives as 3,
    // empty text as nil, and the list "4, 5, 6" as a table. "io and 1 or 5" gives 5 because io is
    // not there for the expression. In the last one Lua itself turns the \n escape into a line
    // break.
    const auto raw = [&](const char* key, Effect::ItemType type, const char* source) {
        auto item = std::make_unique<Effect::EffectItemString>(&items, type, key);
        item->text = source;
        effect->addItem(key, std::move(item));
    };
    raw("@local r", Effect::ItemType::ScriptRaw, "1 + 2");
    raw("@local e", Effect::ItemType::ScriptRaw, "");
    raw("@local l", Effect::ItemType::ScriptList, "4, 5, 6");
    raw("@local sandboxed", Effect::ItemType::ScriptRaw, "io and 1 or 5");
    raw("@local multi", Effect::ItemType::ScriptRaw, "'line\\nbreak'");

    recorded().clear();
    run(*effect, R"(record(tostring(n == 2.5)) record(type(c) .. tostring(c)) record(type(obj.k) .. tostring(obj.k))
record(tostring(obj.track0)) record(s) record(f) record(tostring(col)) record(tostring(none)) record(tostring(r))
record(tostring(e)) record(type(l) .. #l .. l[3]) record(tostring(sandboxed)) record(multi)
record(tostring(debug.getinfo(1, "l").currentline)))");
    EXPECT_EQ(recorded(), (std::vector<std::string>{"true", "number1", "booleantrue", "3", "a\"b\\c\nd", "/x/\"y\\z",
                                                    "66051", "nil", "3", "nil", "table36", "5", "line\nbreak", "4"}))
        << "the prefix stays on the first line";
}

TEST_P(LuaRuns, ThePlacementComesBackThroughTheOffsetsZoomAndAspect) {
    struct Case {
        const char* code;
        std::array<float, 3> zoom; // before
        std::array<float, 3> expected;
        float ox;
    };
    // Zoom scales the whole and keeps the proportions: (1, 0.5, 1) set to 2 becomes (2, 1, 2). A
    // positive aspect shrinks x, 2 * (1 - 0.5) = 1, and a negative one shrinks y by the same
    // amount. Writing obj.x leaves the transform's x at 0, while obj.ox reaches it.
    for (const Case& c : std::vector<Case>{
             {"obj.zoom = 2", {1, 0.5f, 1}, {2, 1, 2}, 0},
             {"obj.aspect = 0.5", {2, 2, 2}, {1, 2, 2}, 0},
             {"obj.aspect = -0.5", {2, 2, 2}, {2, 1, 2}, 0},
             {"obj.x = 10", {1, 1, 1}, {1, 1, 1}, 0},
             {"obj.ox = 10", {1, 1, 1}, {1, 1, 1}, 10},
             {"obj.ox = obj.ox + 40", {1, 1, 1}, {1, 1, 1}, 40},
         }) {
        SCOPED_TRACE(c.code);
        // The script writes its result back into the shared context, so an offset or zoom from the
        // case before must be wiped first.
        context.transform = {};
        context.transform.zoomX = c.zoom[0];
        context.transform.zoomY = c.zoom[1];
        context.transform.zoomZ = c.zoom[2];
        run(*script(GetParam()), c.code, ScriptOrigin::Project);
        EXPECT_FLOAT_EQ(context.transform.zoomX, c.expected[0]);
        EXPECT_FLOAT_EQ(context.transform.zoomY, c.expected[1]);
        EXPECT_FLOAT_EQ(context.transform.zoomZ, c.expected[2]);
        EXPECT_FLOAT_EQ(context.transform.x, c.ox);
    }
}

TEST_P(LuaRuns, NumbersCrossWithAPointUnderACommaDecimalLocale) {
    // Copied into a string because the text setlocale returns may be overwritten by the next call,
    // and it is needed for the way back.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale returns null and changes nothing, so the test can skip here without
    // restoring.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    // With a decimal comma the number would read "2,500000", which Lua takes as two values.
    EXPECT_EQ(Plugin::formatScriptNumber(2.5), "2.500000");
    auto effect = script(GetParam());
    effect->addItem("@local n", std::make_unique<Effect::EffectItemNumber>(&effect->items, "n", 2.5, -100, 100, 0.01));
    context.transform = {};
    recorded().clear();
    // Checks both directions under the comma locale: n must arrive as 2.5, and the offset must
    // come back as 2.5.
    run(*effect, "record(tostring(n == 2.5)) obj.ox = n");
    // The locale belongs to the whole process, so it is put back before the results are compared.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(recorded(), std::vector<std::string>{"true"});
    EXPECT_FLOAT_EQ(context.transform.x, 2.5f);
}

TEST(ScriptValues, TextBecomesALiteralThatReadsBackExactly) {
    struct Case {
        std::string text, literal;
    };
    // The text with a NUL is built with its length of 5, since a plain C string would end at the
    // NUL. Its escape has three digits because Lua reads up to three, and a shorter one could
    // swallow a digit that follows. Bytes of non-ASCII text pass through unescaped.
    for (const Case& c : std::vector<Case>{{"plain", "\"plain\""},
                                           {"a\"b", "\"a\\\"b\""},
                                           {"back\\slash", "\"back\\\\slash\""},
                                           {"two\nlines\r", "\"two\\nlines\\r\""},
                                           {std::string("nul\0x", 5), "\"nul\\000x\""},
                                           {"日本", "\"日本\""}})
        EXPECT_EQ(Plugin::quoteLuaString(c.text), c.literal);
}

TEST(ScriptPaths, ARelativePathNamesAFileInTheScriptsFolderOnly) {
    struct Instance : Plugin::ScriptPluginInstance {};
    Effect::ScriptRecord withFolder{.name = "s", .folder = "/scripts/mine"};
    Effect::ScriptRecord without{.name = "s"};
    Instance instance;
    struct Case {
        const Effect::ScriptRecord* file;
        const char* path;
        const char* resolved;
    };
    // An absolute path is kept with or without a folder. A relative one needs the folder of the
    // script's record, and without it the result is empty, not a path relative to the working
    // directory.
    for (const Case& c : std::vector<Case>{{&withFolder, "a.png", "/scripts/mine/a.png"},
                                           {&withFolder, "/abs/a.png", "/abs/a.png"},
                                           {&without, "a.png", ""},
                                           {&without, "/abs/a.png", "/abs/a.png"}}) {
        instance.record = c.file;
        EXPECT_EQ(Plugin::resolveScriptPath(instance, c.path), c.resolved) << c.path;
    }
}

} // namespace

namespace {

TEST(ScriptEffectItems, KeysKeepDeclarationOrderAndTheirFirstItem) {
    ScriptTest::TestScript effect(std::make_shared<const Effect::ScriptRecord>(Effect::ScriptRecord{.name = "s"}));
    auto& first = effect.addItem("track0", std::make_unique<Effect::EffectItemNumber>(&effect.items, "a", 1, 0, 9, 1));
    effect.addItem("@local b", std::make_unique<Effect::EffectItemNumber>(&effect.items, "b", 2, 0, 9, 1));
    // The key is taken already, so the map keeps its first item and order. The new item is still
    // owned by the effect's list, which is why the returned reference stays valid and the list
    // counts 3.
    auto& again = effect.addItem("track0", std::make_unique<Effect::EffectItemNumber>(&effect.items, "c", 3, 0, 9, 1));
    std::vector<std::string> keys;
    for (const auto& entry : effect.itemMap) keys.push_back(entry.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"track0", "@local b"}));
    EXPECT_EQ(effect.findItem("track0"), &first);
    // Lookup goes by key alone. The third item is called "c" but was added as "track0", so no
    // "@local c" exists.
    EXPECT_EQ(effect.findItem("@local c"), nullptr);
    EXPECT_EQ(effect.items.size(), 3u) << "the unmapped item stays listed";
    EXPECT_NE(&again, &first);
    EXPECT_EQ(std::string(effect.name), "s") << "named by its record";
}

TEST(ScriptInstanceParts, TracksAreFoundByNumberOrLocalNameAndMissingPartsAreNamed) {
    struct Instance : Plugin::ScriptPluginInstance {};
    ScriptTest::TestScript effect(std::make_shared<const Effect::ScriptRecord>(Effect::ScriptRecord{.name = "s"}));
    auto& track = effect.addItem("track0", std::make_unique<Effect::EffectItemNumber>(&effect.items, "a", 1, 0, 9, 1));
    auto& local =
        effect.addItem("@local v", std::make_unique<Effect::EffectItemNumber>(&effect.items, "v", 1, 0, 9, 1));
    effect.addItem("@local w", std::make_unique<Effect::EffectItemCheck>(&effect.items, Effect::ItemType::Check, "w"));
    Instance instance;
    // Calls the given part and expects it to throw an error that begins with the text. A part that
    // returns normally is reported as a failure, and the following ones are still tried.
    const auto missing = [&](auto&& part, const char* text) {
        try {
            part();
            ADD_FAILURE() << text;
        } catch (const std::exception& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(text)) << error.what();
        }
    };
    // The instance has no effect and no movement yet. Each getter must name the missing part in an
    // error instead of reading through a null pointer.
    missing([&] { instance.findTrackItem("0"); }, "not effect script.");
    missing([&] { instance.getRenderVideoTarget(); }, "not effect script.");
    missing([&] { instance.getMovement(); }, "not movement script.");
    missing([&] { instance.getEffectItem(); }, "not movement script.");
    missing([&] { instance.getTargetSection(); }, "not movement script.");
    instance.effect = &effect;
    // The short name is tried as a track number and as a local: "0" finds "track0" and "v" finds
    // "@local v". "w" exists but is a checkbox, so it gives null just as an unknown name does.
    // With an effect set, a track that is not found is no longer an error.
    EXPECT_EQ(instance.findTrackItem("0"), &track);
    EXPECT_EQ(instance.findTrackItem("v"), &local);
    EXPECT_EQ(instance.findTrackItem("w"), nullptr) << "not numeric";
    EXPECT_EQ(instance.findTrackItem("1"), nullptr);
    EXPECT_EQ(instance.findTrackItem("x"), nullptr);
}

} // namespace
