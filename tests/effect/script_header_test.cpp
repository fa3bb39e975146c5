// Script files become named scripts, and a script's header lines become its parameters.
#include "effect/effect_item_color.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effect/script_header.h"
#include "foundation/exception.h"
#include "foundation/string_util.h"
#include "tests/captured_log.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Effect;

// "type|name|key|value" per item, in declaration order.
std::vector<std::string> rows(const ScriptHeader& header) {
    // Comparing these strings checks the type, name, key and starting value of each item at once,
    // and also the number and order of the items.
    std::vector<std::string> out;
    for (const auto& param : header.params)
        out.push_back(std::to_string(static_cast<int>(param.item->typeCode)) + "|" + param.item->name + "|" +
                      param.key + "|" + param.item->toString());
    return out;
}

// Parses headers without a real script engine or the program's figure list: the fixture supplies
// three figures and a callback that stands for the engine look-up.
class ScriptHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto [value, label] : {std::pair{0, "背景"}, {1, "円"}, {2, "四角形"}}) figures_.add(value, label);
        setFigureChoiceList(&figures_);
    }
    // The list was handed over by address and is a member of this fixture, so it is taken back
    // before it is destroyed.
    void TearDown() override { setFigureChoiceList(nullptr); }

    // The callback notes each engine it accepts and throws for any other name. The name is
    // compared exactly, so "--script: lua" with its blank is refused.
    ScriptHeader parse(std::string_view text) {
        return parseScriptHeader("t", text, [this](std::string_view engine) {
            if (engine != "lua" && engine != "luaJIT")
                throw System::buildMessageException("x", "not found script plugin.");
            engines.emplace_back(engine);
        });
    }

    std::vector<std::string> engines;

private:
    EffectItemSelect::SharedList figures_;
};

// A numbered directive keeps its own name as the key (track0), while one with '@' or a bare
// --color or --file gets "@local name". Inside --dialog the typed entries get "@name" and the
// plain ones just the name.
TEST_F(ScriptHeaderTest, EachDirectiveMakesItsItemUnderItsKey) {
    // A directive counts only at the start of a line, so "]] --track1:B" is ignored, as is
    // everything inside a closed long comment. A long comment that never closes hides nothing. A
    // --dialog with an entry that lacks its key gives no items at all, not even the valid ones.
    struct Case {
        const char* text;
        // The step sets the decimals shown: without one a track shows 50.0, with 0.01 it shows
        // 2.50. A single piece after --color is read as the colour and not as a label: "Fill"
        // gives its leading hex digit F, so 00000f. A missing colour or nil gives type 14, unlike
        // 000000. Plain values take their type from their form: braces 101, quotes 5, anything
        // else 100.
        std::vector<std::string> rows;
    } const cases[] = {
        {"--track0:Size,0,100,50", {"1|Size|track0|50.0"}},
        {"--track0", {"1||track0|0.0"}},
        {"--track@ speed :Speed,0,10,1,1", {"1|Speed|@local speed|1"}},
        {"--track1:X,-1e1,1E2,2.5,0.01", {"1|X|track1|2.50"}},
        {"--checkbox:Flip,1", {"2|Flip|checkbox|1"}},
        {"--check0:Flip", {"2|Flip|check0|0"}},
        {"--check@c:Flip,2", {"2|Flip|@local c|1"}},
        {"--color:0xff0000", {"7|色|@local color|ff0000"}},
        {"--color:Fill,nil", {"14|Fill|@local color|"}},
        {"--color:Fill,000000", {"7|Fill|@local color|000000"}},
        {"--color@c:Fill", {"7|色|@local c|00000f"}},
        {"--color@c:Fill,", {"7|色|@local c|00000f"}},
        {"--color@c:", {"14|色|@local c|"}},
        {"--file@f:", {"6|ファイル|@local f|"}},
        {"--file:Picture", {"6|Picture|@local file|"}},
        {"--figure@f:Shape,四角形", {"17|Shape|@local f|四角形"}},
        {"--select@m:Mode=2,A=1,B=2,C=3", {"8|Mode|@local m|B"}},
        {"--select@m:Mode=5,A=3,B=1", {"8|Mode|@local m|B"}},
        {"--select@m:Mode,A=1,B,C=3", {"8|Mode|@local m|A"}},
        {"--value@t:Table,{1,2,3}", {"101|Table|@local t|1,2,3"}},
        {"--value@s:S,\"abc\"", {"5|S|@local s|abc"}},
        {"--value@s:S,\"", {"5|S|@local s|"}},
        {"--value@n:N,1.5", {"100|N|@local n|1.5"}},
        {"--value@n:N,1,2;x", {"100|N|@local n|1,2"}},
        {"--dialog:Size,s=10;Color/col,c=0xff0000;Show/chk,local v=1",
         {"100|Size|s|10", "7|Color|@c|ff0000", "2|Show|@v|1"}},
        {"--dialog:Fill/col,c=\"00ff00\";Shape/fig,f=\"円\";Off/chk,o=",
         {"7|Fill|@c|00ff00", "17|Shape|@f|円", "2|Off|@o|0"}},
        {"--dialog:A,=1;B,b=2", {}},
        {"--param:a=1; b=2", {"100|a|a|1", "100| b| b|2"}},
        {"--param:abc", {"100|abc|abc|"}},
        {"--param:l={4,5};s=\"x y\"", {"101|l|l|4,5", "5|s|s|x y"}},
        {"--param:track0=5", {"100|track0|track0|5"}},
        // Lua code between header lines, and header lines after code, count alike.
        {"local a = 1\r\n--track0:A,0,1,1\rx = 2\n--check0:B,1", {"1|A|track0|1.0", "2|B|check0|1"}},
        {"--[[\n--track0:A\n]] --track1:B\n--track2:C", {"1|C|track2|0.0"}},
        {"--[[ --track0:A ]]\n--track1:B", {"1|B|track1|0.0"}},
        {"--[[ never closed\n--track0:A", {"1|A|track0|0.0"}},
        {"--[[pixelshader@p:\nfloat4 p() : SV_Target { return 0; }\n]]\n--track0:A", {"1|A|track0|0.0"}},
        {"--something:else\n-- track0:A", {}},
    };
    for (const auto& c : cases) {
        TestSupport::CapturedLog log;
        EXPECT_EQ(rows(parse(c.text)), c.rows) << c.text;
        // None of these forms is an error; the odd ones are ignored or given defaults without a
        // warning.
        EXPECT_TRUE(log.find("WARN").empty()) << c.text;
    }
}

TEST_F(ScriptHeaderTest, NumbersAndRangesOfTracksAndChoices) {
    auto header = parse("--track@speed:Speed,-5,10,1,0.5\n--track0\n--select@m:Mode,A=1,B,C=3\n--select@e:Empty=7");
    ASSERT_EQ(header.params.size(), 4u);
    // A cast to a reference throws when the item is of another type, so the test fails instead of
    // reading the wrong class.
    auto& speed = dynamic_cast<EffectItemNumber&>(*header.params[0].item);
    // Bounds and defaults are held as whole numbers multiplied by the scale, so each is divided by
    // the scale to get back the number in the header.
    EXPECT_DOUBLE_EQ(speed.minValue() / double(speed.scale()), -5);
    EXPECT_DOUBLE_EQ(speed.maxValue() / double(speed.scale()), 10);
    EXPECT_DOUBLE_EQ(speed.defaultValue() / double(speed.scale()), 1);
    auto& bare = dynamic_cast<EffectItemNumber&>(*header.params[1].item);
    // The step 0.1 is the single-precision value, so one decimal is shown.
    EXPECT_EQ(bare.scale(), 10);
    EXPECT_EQ(bare.minValue(), 0);
    EXPECT_EQ(bare.maxValue(), 0);
    auto& mode = dynamic_cast<EffectItemSelect&>(*header.params[2].item);
    // "B" has no '=' and ends the list, so "C=3" after it is dropped too and only "A" remains.
    EXPECT_EQ(mode.list->labels.size(), 1u);
    // A choice list without choices keeps the default it names.
    auto& empty = dynamic_cast<EffectItemSelect&>(*header.params[3].item);
    EXPECT_TRUE(empty.list->labels.empty());
    EXPECT_EQ(empty.value, 7);
}

// What a track stores reads back as the same value: the item starts inside its bounds.
TEST_F(ScriptHeaderTest, ATrackStartsInsideItsBoundsSoItsStoredValueReadsBack) {
    // The bounds and the value are given in the units of the header line; the checks divide by the
    // scale to compare with them.
    struct Case {
        const char* line;
        double minimum, maximum, value;
    };
    // Bounds in the wrong order are swapped, then the value is brought between them. "10cal v=1"
    // is read as 10, the maximum stays 0, and the swap gives 0 to 10 with a start at 0. The huge
    // minimum is held at (INT_MAX - 1) / 10 because the default step counts in tenths; with step 1
    // the limit is INT_MAX - 1 itself.
    const Case cases[] = {
        {"--track0:Size,10cal v=1", 0, 10, 0}, // only a minimum, above the empty maximum
        {"--track0:Size,100,0,50", 0, 100, 50}, // bounds the wrong way round
        {"--track0:Size,0,100,150", 0, 100, 100},
        {"--track0:Size,-5,5,-20,0.5", -5, 5, -5},
        {"--track0:Size,0,100,50", 0, 100, 50},
        // Bounds beyond what whole steps of the item can count are held at that limit.
        {"--track0:Size,4444444444444444444444444444444444444440,100,50", 100, (INT_MAX - 1) / 10.0, 100},
        {"--track0:Size,-1e300,1e300,7,1", -(INT_MAX - 1.0), INT_MAX - 1.0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto header = parse(c.line);
        ASSERT_EQ(header.params.size(), 1u);
        auto& track = dynamic_cast<EffectItemNumber&>(*header.params[0].item);
        EXPECT_DOUBLE_EQ(track.minValue() / double(track.scale()), c.minimum);
        EXPECT_DOUBLE_EQ(track.maxValue() / double(track.scale()), c.maximum);
        EXPECT_DOUBLE_EQ(track.values.at(0) / double(track.scale()), c.value);
        const std::string stored = track.toString();
        // The clone has the same bounds as the track, so reading the text into it shows whether
        // the stored value survives them.
        auto copy = track.clone();
        copy->fromString(stored);
        EXPECT_EQ(copy->toString(), stored);
    }
}

// An error does not reach the caller. The items made before the faulty line are kept, the rest of
// the header is dropped even where it is valid, and one warning gives the reason.
TEST_F(ScriptHeaderTest, AnErrorEndsTheHeaderAndKeepsTheItemsBeforeIt) {
    // "inf" and "nan" are refused as no numbers, although std::stod would take them. 0x1ffffffff
    // needs 33 bits and is out of range. A figure has to be one of the fixture's three labels, so
    // leaving it out is an error as well.
    struct Case {
        const char* text;
        std::vector<std::string> rows;
        const char* error;
    } const cases[] = {
        {"--track1:Y,0,1,1\n--track0:X,a,1,1\n--check0:C", {"1|Y|track1|1.0"}, "invalid stod argument"},
        {"--track0:X,0,inf,1\n--check0:C", {}, "invalid stod argument"},
        {"--track0:X,0,nan\n--check0:C", {}, "invalid stod argument"},
        {"--track0:X,0,1e999", {}, "stod argument out of range"},
        {"--check0:C,yes", {}, "invalid stoi argument"},
        {"--check0:C\n--color@c:L,zz", {"2|C|check0|0"}, "invalid stoi argument"},
        {"--color@c:L,0x1ffffffff", {}, "stoi argument out of range"},
        {"--figure@f:Shape,星\n--check0:C", {}, "invalid unordered_map<K, T> key"},
        {"--figure@f:Shape", {}, "invalid unordered_map<K, T> key"},
        {"--check0:C\n--script: lua\n--check1:D", {"2|C|check0|0"}, "not found script plugin."},
    };
    for (const auto& c : cases) {
        TestSupport::CapturedLog log;
        EXPECT_EQ(rows(parse(c.text)), c.rows) << c.text;
        auto warnings = log.find("WARN", "Effect::ScriptEffect::makeScriptParams");
        // Exactly one warning, because nothing after the first error is parsed.
        ASSERT_EQ(warnings.size(), 1u) << c.text;
        // The "t" in brackets is the script name that the fixture's parse passes in.
        EXPECT_TRUE(warnings[0].text.starts_with("script params load faild [t]\n")) << warnings[0].text;
        EXPECT_NE(warnings[0].text.find(c.error), std::string::npos) << warnings[0].text;
    }
}

// A font that is not installed is no error, unlike an unknown figure: check0 after it is still
// read.
TEST_F(ScriptHeaderTest, AFontTheMachineLacksTakesTheDefaultFamilyAndTheHeaderGoesOn) {
    TestSupport::CapturedLog log;
    auto header = parse("--font@f:Font,No Such Family 42\n--check0:C,1");
    ASSERT_EQ(header.params.size(), 2u);
    EXPECT_EQ(header.params[0].item->typeCode, ItemType::FontSelect);
    EXPECT_EQ(header.params[0].key, "@local f");
    // The fonts differ from machine to machine, so the expected value is asked for and not written
    // down.
    EXPECT_EQ(dynamic_cast<EffectItemSelect&>(*header.params[0].item).value,
              EffectItemFontSelect::getDefaultFontValue());
    EXPECT_EQ(header.params[1].key, "check0");
    EXPECT_TRUE(log.find("WARN", "Effect::ScriptEffect::makeScriptParams").empty());
}

// What counts is the resulting key and not the spelling: --color and --color@color both become
// "@local color". The first declaration stays, the later one is dropped with a warning, and
// parsing goes on to check0.
TEST_F(ScriptHeaderTest, AKeyDeclaredTwiceMakesOneItemAndAWarning) {
    TestSupport::CapturedLog log;
    auto header = parse("--track0:A\n--track0:B\n--color:1\n--color@color:2\n--check0:C");
    EXPECT_EQ(rows(header), (std::vector<std::string>{"1|A|track0|0.0", "7|色|@local color|000001", "2|C|check0|0"}));
    auto warnings = log.find("WARN", "Effect::ScriptEffect::makeScriptParams");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].text, "script param key declared twice [t]\ntrack0");
    EXPECT_EQ(warnings[1].text, "script param key declared twice [t]\n@local color");
}

TEST_F(ScriptHeaderTest, EngineLabelAndInformation) {
    // The directives may follow code and come in any order. Of the information line only the line
    // end is removed, and its trailing blank stays.
    auto header = parse("--information:Soft blur, \r\n--track0:Radius,0,100,10\n--script:lua\nx=1\n--label");
    EXPECT_EQ(header.information, "Soft blur, ");
    EXPECT_EQ(engines, std::vector<std::string>{"lua"});
    ASSERT_TRUE(header.label.has_value());
    // A bare --label gives a label that is present but empty, which differs from a header without
    // one, as the last check of this test shows.
    EXPECT_EQ(*header.label, "");
    EXPECT_EQ(rows(header), std::vector<std::string>{"1|Radius|track0|10.0"});
    // This holds whether the label is absent or empty; it fails only if the letters after
    // "--label" were taken as its text.
    EXPECT_FALSE(parse("--labelled").label.value_or("").size());
    EXPECT_EQ(parse("--label:ぼかし系 ").label, std::optional<std::string>("ぼかし系 "));
    EXPECT_FALSE(parse("--track0:A").label.has_value());
}

TEST_F(ScriptHeaderTest, NumbersDoNotFollowTheLocale) {
    TestSupport::CommaDecimalLocale locale;
    // Under such a locale the C number functions expect a comma and would stop at the point,
    // reading 0.25 as 0.
    if (!locale.available()) GTEST_SKIP() << "no comma-decimal locale";
    auto header = parse("--track0:X,0,1.5,0.25,0.01\n--value@v:V,2.5");
    EXPECT_EQ(rows(header), (std::vector<std::string>{"1|X|track0|0.25", "100|V|@local v|2.5"}));
}

// ---- files

std::vector<std::string> names(const std::vector<ScriptSource>& scripts) {
    std::vector<std::string> out;
    for (const auto& script : scripts) out.push_back(script.name + "=" + script.text);
    return out;
}

// A file whose name begins with '@', or that is loaded as several scripts, is split at its "@"
// lines; any other file is one script named after the file without its last extension.
TEST(ScriptFileParser, FilesOfOneOrSeveralScripts) {
    TestSupport::TempDir dir;
    // Text before the first "@" line is lost, and so is the text under an "@" line without a name:
    // in "@A\n1\n@  \n2\n@B" the 2 belongs to no script. Names are trimmed and get the file's name
    // as a suffix, Blur@fx, unless the file is loaded as several, when they stay bare. CR, LF and
    // CR LF all end an "@" line.
    struct Case {
        const char* file;
        std::string bytes;
        bool several;
        std::vector<std::string> scripts;
    } const cases[] = {
        {"Blur.anm2", "a\r\nb", false, {"Blur=a\r\nb"}},
        {"a.b.anm2", "x", false, {"a.b=x"}},
        {"noext", "x", false, {"noext=x"}},
        {"@fx.anm2", "lost\n@Blur\nblur\r\n@ Glow \rglow\n", false, {"Blur@fx=blur\r\n", "Glow@fx=glow\n"}},
        {"@fx.anm2", "@Blur\nblur\n@Glow\nglow", true, {"Blur=blur\n", "Glow=glow"}},
        {"script.anm2", "@A\n1\n@  \n2\n@B", true, {"A=1\n", "B="}},
        {"@fx.obj2", "@\nx\n@C\r\ny", false, {"C@fx=y"}},
        // A byte-order mark is no part of the format: the first line is no "@" line.
        {"@bom.anm2", "\xEF\xBB\xBF@A\nx\n@B\ny", false, {"B@bom=y"}},
    };
    for (const auto& c : cases) {
        auto path = dir.path() / c.file;
        TestSupport::writeFile(path, c.bytes);
        EXPECT_EQ(names(ScriptFileParser::loadScriptFile(path.string(), false, c.several)), c.scripts) << c.file;
    }
}

// The second argument of loadScriptFile selects the local code page. The text has to come out as
// UTF-8, so that the parser finds the Japanese label as it does in newer files.
TEST(ScriptFileParser, OlderFilesAreReadInTheLocalCodePage) {
    TestSupport::TempDir dir;
    auto path = dir.path() / "古い.anm";
    std::string utf8 = "--track0:半径,0,100,10\n";
    TestSupport::writeFile(path, System::toAnsiString(utf8));
    auto scripts = ScriptFileParser::loadScriptFile(path.string(), true, false);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].name, "古い");
    EXPECT_EQ(scripts[0].text, utf8);
    auto header = parseScriptHeader(scripts[0].name, scripts[0].text, [](std::string_view) {});
    ASSERT_EQ(header.params.size(), 1u);
    EXPECT_EQ(header.params[0].item->name, "半径");
}

// A missing file does not throw: the caller gets an empty list and the log one warning.
TEST(ScriptFileParser, AFileThatCannotBeReadGivesNoScriptAndAWarning) {
    TestSupport::TempDir dir;
    TestSupport::CapturedLog log;
    EXPECT_TRUE(ScriptFileParser::loadScriptFile((dir.path() / "missing.anm2").string(), false, false).empty());
    auto warnings = log.find("WARN", "Effect::ScriptFileParser::loadScriptFile");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].text.starts_with("script file load faild.\n")) << warnings[0].text;
}

} // namespace

namespace {

// -1 means that --speed was not given, while a bare --speed sets both values to 0. Any other
// number counts as 1, so "0 , 3" gives 0 and 1. Each --param adds one value in the order of the
// lines, and one without a number adds 0.
TEST(ScriptMovementHeader, OptionsOfAMovementScript) {
    struct Case {
        const char* text;
        bool twoPoint;
        int acceleration, deceleration;
        std::vector<double> params;
        bool timeControl;
    } const cases[] = {
        {"return 0", false, -1, -1, {}, false},
        {"--speed:1,0\nreturn 0", false, 1, 0, {}, false},
        {"--speed: 0 , 3", false, 0, 1, {}, false},
        {"--speed", false, 0, 0, {}, false},
        {"--twopoint\r\n--param:1.5\r--param: -2e1\n--param", true, -1, -1, {1.5, -20, 0}, false},
        {"--timecontrol:", false, -1, -1, {}, true},
        {"--[[\n--twopoint\n]]\n--param:3", false, -1, -1, {3}, false},
        {"--[[ --speed:1,1 ]] --twopoint\n--timecontrol", false, -1, -1, {}, true},
    };
    // As with effects, a long comment hides its directives, and one that follows "]]" on the same
    // line is ignored.
    for (const auto& c : cases) {
        auto header = parseScriptMovementHeader(c.text, [](std::string_view) {});
        EXPECT_EQ(header.twoPoint, c.twoPoint) << c.text;
        EXPECT_EQ(header.acceleration, c.acceleration) << c.text;
        EXPECT_EQ(header.deceleration, c.deceleration) << c.text;
        EXPECT_EQ(header.params, c.params) << c.text;
        EXPECT_EQ(header.timeControl, c.timeControl) << c.text;
    }
    std::vector<std::string> engines;
    auto header = parseScriptMovementHeader("--script:lua\n--label:動き\n--information:Bounce it",
                                            [&](std::string_view engine) { engines.emplace_back(engine); });
    EXPECT_EQ(engines, std::vector<std::string>{"lua"});
    EXPECT_EQ(header.label, std::optional<std::string>("動き"));
    EXPECT_EQ(header.information, "Bounce it");
    // Here a bad number reaches the caller as an exception, unlike in parseScriptHeader, which
    // logs it and keeps the items read so far.
    EXPECT_THROW(parseScriptMovementHeader("--param:x", [](std::string_view) {}), std::invalid_argument);
    EXPECT_THROW(parseScriptMovementHeader("--speed:a,1", [](std::string_view) {}), std::invalid_argument);
}

} // namespace
