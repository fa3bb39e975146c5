// Palettes: the palette files, the built-in palette, the preset colours derived from the names, and
// the saves that naming an entry causes.
#include "effect/palette_manager.h"
#include "foundation/exception.h"
#include "foundation/file.h"
#include "foundation/string_util.h"
#include "tests/captured_log.h"
#include "tests/effect/fake_model_environment.h"
#include "tests/effect/preset_fixture.h"
#include "tests/foundation/file_size_limit.h"
#include "tests/foundation/language_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Effect::Palette;
using Effect::PaletteDefine;
using Effect::PaletteManager;
using System::ColorRGBA;

// Channels are given as 0 to 255 because the palette files store two hex digits for each; alpha is
// 1, so rgb(255, 0, 0) is opaque red.
ColorRGBA rgb(int red, int green, int blue) { return {red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f}; }

// Splits a text at CR LF so that a test can pick a palette line by its entry index. A text that
// ends in CR LF gives no empty last element. A last piece without CR LF gets a suffix that no
// expected line has, so "a\r\nb" gives "a" and "b (no CR LF)" and the comparison fails.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            found.push_back(text.substr(start) + " (no CR LF)");
            break;
        }
        found.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return found;
}

class Palettes : public RegistryTest::PresetFixture {
protected:
    // The names in the order of the manager's list, which is what the order tests compare;
    // presetColorMap is used only to look up single names.
    std::vector<std::string> presetColorNames() {
        std::vector<std::string> names;
        for (const auto* define : manager.getPresetColorList()) names.push_back(define->name);
        return names;
    }
    std::vector<std::string> paletteNames() {
        std::vector<std::string> names;
        for (const auto* define : manager.getPaletteList()) names.push_back(define->palette->name);
        return names;
    }
    // Gives the manager's own palette and not a copy, since setPresetColorName takes the palette
    // to change by reference. A name that is not registered makes at() throw and so fails the
    // test.
    Palette& palette(const std::string& name) { return *manager.paletteMap.at(name).palette; }
    // The files of the data folder, relative to it.
    std::vector<std::string> dataFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data.path()))
            if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), data.path()).string());
        // A directory iterator promises no order, so the list is sorted to let two snapshots of
        // the folder be compared directly.
        std::sort(files.begin(), files.end());
        return files;
    }

    // As a member of the derived fixture it is built after the data folder and the setting store
    // of the base, and destroyed before them.
    PaletteManager manager;
};

// With no palette file in the folder, reload makes the built-in palette, writes it, registers it
// and derives the preset colours from its names. A second manager then has to read the same
// palette back from the file.
TEST_F(Palettes, AFirstStartWritesTheBuiltInPalette) {
    TestSupport::CapturedLog log;
    manager.reload();
    std::string text = data.read("Default/default.palette");
    auto written = lines(text);
    ASSERT_EQ(written.size(), 64u) << text;
    struct Line {
        std::size_t index;
        const char* text;
    };
    // Entries 0 to 7 fall from white in steps of one eighth, and the entries from 8 on start a new
    // colour every eight places that darkens in the same way. Entry 15 is red at 1/8: 0.125 x 255
    // = 31.875, rounded to 32, which is 20 in hex.
    const Line expected[] = {
        {0, "0=ffffff|white"},  {1, "1=dfdfdf"}, // 0.875 x 255 = 223.125
        {2, "2=bfbfbf"},        {3, "3=9f9f9f"},           {4, "4=808080"}, // 127.5 rounds up
        {5, "5=606060"},        {6, "6=404040"},           {7, "7=202020"},         {8, "8=ff0000|red"},
        {15, "15=200000"},      {16, "16=ffff00|yellow"},  {24, "24=00ff00|green"}, {32, "32=00ffff|aqua"},
        {40, "40=0000ff|blue"}, {48, "48=ff00ff|magenta"}, {56, "56=000000|black"}, {63, "63=000000"},
    };
    for (const auto& line : expected) EXPECT_EQ(written[line.index], line.text);
    EXPECT_TRUE(log.contains("Effect::PaletteDefine::savePaletteFile: save palette file : " +
                             data.file("Default/default.palette")));

    EXPECT_EQ(paletteNames(), std::vector<std::string>{"default"});
    // Of the 64 entries only the eight with a name become preset colours, listed in the order of
    // their indexes.
    EXPECT_EQ(presetColorNames(),
              (std::vector<std::string>{"white", "red", "yellow", "green", "aqua", "blue", "magenta", "black"}));
    EXPECT_EQ(manager.presetColorMap.at("yellow").key, "Color.yellow");
    EXPECT_EQ(manager.presetColorMap.at("yellow").getDisplayName(), "yellow");
    EXPECT_EQ(manager.findPresetColor("red"), rgb(255, 0, 0));
    EXPECT_EQ(manager.findPresetColor("Red"), std::nullopt); // names are exact
    EXPECT_TRUE(box->requests.empty());

    // The next start reads it back as it was written.
    PaletteManager next;
    next.reload();
    const auto& read = next.paletteMap.at("default").palette->entries;
    const auto& made = palette("default").entries;
    ASSERT_EQ(read.size(), 64u);
    for (std::size_t i = 0; i < 64; ++i) {
        // Compared as 8-bit values because the file holds no more than that: 0.875 is written as
        // df and comes back as 223/255, about 0.8745, so the floats differ.
        EXPECT_EQ(System::toRgb8(read[i].color.red, read[i].color.green, read[i].color.blue),
                  System::toRgb8(made[i].color.red, made[i].color.green, made[i].color.blue));
        EXPECT_EQ(read[i].name, made[i].name);
    }
    // Reading an existing palette must not write it again with other bytes.
    EXPECT_EQ(data.read("Default/default.palette"), text);
}

// Each text is loaded as a file of its own and compared with a full set of 64 entries, so an entry
// that was wrongly set shows up as well as one that is missing.
TEST_F(Palettes, TheLinesOfAPaletteFile) {
    struct Set {
        std::size_t index;
        ColorRGBA color;
        const char* name;
    };
    struct Case {
        const char* name;
        const char* text;
        std::vector<Set> set; // every other entry black without a name
    };
    // A line counts when its index is 0 to 63, it has exactly one '=' and its colour is exactly
    // six hex digits of either case. Any other line is skipped whole, name included: "6=|x" leaves
    // entry 6 without a name. LF alone ends a line as CR LF does. The byte ff cannot occur in
    // UTF-8 and is replaced by U+FFFD.
    const Case cases[] = {
        {"one line", "3=00ff00|Leaf", {{3, rgb(0, 255, 0), "Leaf"}}},
        {"bad indexes and a line without '='", "70=ffffff\r\nx=ffffff\r\n6\r\n-1=ffffff\r\n64=ffffff\r\n", {}},
        {"further pieces of '|'", "7=80ff00|a|b\r\n", {{7, rgb(0x80, 0xff, 0), "a"}}},
        {"blanks before the index and around the colour, text after the index",
         " 5 x=  0a0B0c \n",
         {{5, rgb(10, 11, 12), ""}}},
        {"colours of another length or with bad digits", "1=fff\n2=ff00001\n3=ff0000ff\n4=gg0000\n5=\n6=|x\n", {}},
        {"a later line replaces the earlier one and its name", "5=ff0000|x\n5=0000ff\n", {{5, rgb(0, 0, 255), ""}}},
        {"an empty name", "5=ff0000|\n", {{5, rgb(255, 0, 0), ""}}},
        {"comments and two '='", ";5=ff0000\n5=ff0000=1\n", {}},
        {"an ill-formed name", "2=010203|a\xff", {{2, rgb(1, 2, 3), "a\xef\xbf\xbd"}}},
        {"an empty file", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data.write("case.palette", c.text);
        auto entries = PaletteDefine::loadPaletteFile(data.file("case.palette"));
        std::vector<Palette::Entry> expected(64);
        for (const auto& set : c.set) expected[set.index] = {set.color, set.name};
        EXPECT_EQ(entries, expected);
    }
    // A missing file gives no entries at all, whereas an empty file gives 64 black ones, so a
    // caller can tell the two apart.
    EXPECT_TRUE(PaletteDefine::loadPaletteFile(data.file("missing.palette")).empty());
}

TEST_F(Palettes, RegisteredPalettesAreListedByUtf16CodeUnits) {
    // U+1F600 is a surrogate pair (D83D ...) and sorts before U+FF21, although its UTF-8 bytes do not.
    for (const char* name : {"b", "a", "B", "\xef\xbc\xa1", "\xf0\x9f\x98\x80", "ab"})
        data.write(std::string("Default/") + name + ".palette", "0=000000\r\n");
    TestSupport::CapturedLog log;
    manager.reload();
    // Upper case comes before lower case ("B" is 0x42, "a" is 0x61), and a name comes before a
    // longer one that begins with it, as "a" before "ab".
    EXPECT_EQ(paletteNames(), (std::vector<std::string>{"B", "a", "ab", "b", "\xf0\x9f\x98\x80", "\xef\xbc\xa1"}));
    EXPECT_FALSE(manager.paletteMap.contains("default")); // palettes were found
    EXPECT_FALSE(std::filesystem::exists(data.path() / "Default/default.palette"));
    EXPECT_TRUE(log.contains("Effect::PaletteManager::registerPalette: register palette [ab]"));
}

// The extension is matched in either case, so both files claim the name "A". The two can lie side
// by side only where the file system tells upper from lower case.
TEST_F(Palettes, ANameRegisteredTwiceKeepsTheFirst) {
    data.write("Default/A.PALETTE", "0=ff0000|first\r\n");
    data.write("Default/A.palette", "0=00ff00|second\r\n");
    manager.reload();
    ASSERT_EQ(manager.paletteMap.size(), 1u);
    EXPECT_EQ(palette("A").entries[0].name, "first"); // "A.PALETTE" lists first
    // The second file is refused with one dialog, and reload goes on instead of throwing.
    EXPECT_EQ(dialogTexts(),
              std::vector<std::string>{"Failed to register palette. [A]\n\nDuplicate params with the same key exist."});
}

// Both palettes name a "Sea" in different colours, which shows which one wins and what the refused
// one leaves behind.
TEST_F(Palettes, TheFirstEntryOfANameInPaletteOrderIsThePresetColour) {
    data.write("Default/b.palette", "0=0000ff|Sea\r\n1=ff0000|Rose\r\n");
    data.write("Default/a.palette", "9=00ff00|Sea\r\n3=ffff00|Sun\r\n");
    TestSupport::CapturedLog log;
    manager.reload();
    // Palettes by name, entries by index: a's Sun (3), a's Sea (9), b's Sea (refused), b's Rose.
    EXPECT_EQ(presetColorNames(), (std::vector<std::string>{"Sun", "Sea", "Rose"}));
    EXPECT_EQ(manager.findPresetColor("Sea"), rgb(0, 255, 0));
    EXPECT_EQ(manager.presetColorMap.at("Rose").order, 3); // the refused name used up a number
    auto registered = log.find("INFO", "Effect::PaletteManager::reloadPresetColor");
    // Four named entries were tried, although only three became preset colours.
    ASSERT_EQ(registered.size(), 4u);
    EXPECT_EQ(registered[1].text, "register preset color [Sea]");
    EXPECT_EQ(registered[2].text, "register preset color [Sea]"); // logged for the refused one too

    // A rebuild takes new numbers; the order the first definitions stored stays the menu's order.
    manager.reloadPresetColor();
    // Both passes try the same four names, 2 x 4 = 8. By its new number Sun would now have order
    // 4, but the stored 0 is used.
    EXPECT_EQ(manager.registrationCount, 8);
    EXPECT_EQ(manager.presetColorMap.at("Sun").order, 0);
    EXPECT_EQ(store.sections.at("Color.Rose").at("order"), "3");
}

// A name belongs to one entry across all palettes. Giving "Sky" to A's entry 2 clears it from B's
// entry 9, saves both files and rebuilds the preset colours.
TEST_F(Palettes, NamingAnEntryTakesTheNameFromEveryOtherEntry) {
    data.write("Default/A.palette", "2=336699\r\n");
    data.write("Default/B.palette", "9=ffffff|Sky\r\n");
    data.write("Default/C.palette", "0=000000|Night\r\n");
    manager.reload();
    // While this model exists the rebuild goes through its edit section, which the trace below
    // records.
    ModelTest::FakeModel model;
    // Capturing starts after reload, so the log holds only what the naming causes.
    TestSupport::CapturedLog log;
    manager.setPresetColorName(palette("A"), 2, "Sky");

    std::vector<std::string> saves;
    for (const auto& line : log.find("INFO", "Effect::PaletteDefine::savePaletteFile")) saves.push_back(line.text);
    // The palette that loses the name is saved before the one that gains it. C has no "Sky" and is
    // not written at all.
    EXPECT_EQ(saves, (std::vector<std::string>{"save palette file : " + data.file("Default/B.palette"),
                                               "save palette file : " + data.file("Default/A.palette")}));
    EXPECT_EQ(lines(data.read("Default/B.palette"))[9], "9=ffffff");
    EXPECT_EQ(lines(data.read("Default/A.palette"))[2], "2=336699|Sky");
    EXPECT_EQ(presetColorNames(), (std::vector<std::string>{"Sky", "Night"}));
    EXPECT_EQ(manager.findPresetColor("Sky"), rgb(0x33, 0x66, 0x99));
    // The rebuild ran inside an edit section that calls the object listeners.
    EXPECT_EQ(model.trace, (std::vector<std::string>{"section", "notify", "section end"}));

    // Taking the only Sky away removes the preset colour.
    manager.setPresetColorName(palette("A"), 2, std::nullopt);
    // Clearing a name also drops the '|' from the line.
    EXPECT_EQ(lines(data.read("Default/A.palette"))[2], "2=336699");
    EXPECT_EQ(presetColorNames(), std::vector<std::string>{"Night"});
    EXPECT_EQ(manager.findPresetColor("Sky"), std::nullopt);
    EXPECT_TRUE(box->requests.empty());
}

// No model exists in this test, so there is no edit section to enter, and the new name still has
// to reach the preset colours.
TEST_F(Palettes, WithoutTheProjectModelTheRebuildRunsDirectly) {
    manager.reload();
    manager.setPresetColorName(palette("default"), 1, "light");
    EXPECT_TRUE(manager.presetColorMap.contains("light"));
    // 64 is one past the last entry and has to be refused, not used as an index.
    EXPECT_THROW(manager.setPresetColorName(palette("default"), 64, "x"), System::Exception);
}

// The palette's name becomes its file name, so names that are empty, walk up the folders, hold a
// separator or hold a control character are refused before anything is written.
TEST_F(Palettes, ANameThatCannotBeAFileNameSavesNothing) {
    manager.reload();
    auto before = dataFiles();
    using namespace std::string_literals;
    // The s suffix keeps the length of the literal. Without it "a\0b" would end at the zero and
    // become "a", which is a usable name.
    for (const std::string& name : {"../x"s, ""s, "."s, ".."s, "a/b"s, "/tmp/x"s, "a\nb"s, "a\0b"s}) {
        SCOPED_TRACE(name);
        // Cleared for each name, so that the check below sees exactly one dialog per failed save.
        box->requests.clear();
        Palette named(name, std::vector<Palette::Entry>(64));
        manager.savePalette(named);
        EXPECT_EQ(dialogTexts(), std::vector<std::string>{"パレットの保存に失敗しました"});
        EXPECT_EQ(named.name, name);
    }
    EXPECT_EQ(dataFiles(), before);
    // This is where "../x" would lead from the Default folder.
    EXPECT_FALSE(std::filesystem::exists(data.path() / "x.palette"));
}

TEST_F(Palettes, AFailedSaveKeepsTheOldFileAndTheNamesInMemory) {
    manager.reload();
    std::string old = data.read("Default/default.palette");
    {
        // The first line, "0=ffffff|white" with its CR LF, already fills 16 bytes, so the save
        // fails. The inner block lifts the limit again before the files are checked.
        TestSupport::FileSizeLimit limit(16);
        manager.setPresetColorName(palette("default"), 3, "grey");
    }
    EXPECT_EQ(dialogTexts(), std::vector<std::string>{"パレットの保存に失敗しました"});
    EXPECT_EQ(data.read("Default/default.palette"), old);
    // The failed save does not undo the naming: memory holds the new name and the preset colours
    // are rebuilt from it, while the file keeps its old text.
    EXPECT_EQ(palette("default").entries[3].name, "grey");
    EXPECT_TRUE(manager.presetColorMap.contains("grey"));
    // No temporary file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(data.path() / "Default"))
        EXPECT_EQ(entry.path().filename(), "default.palette");
}

// The failure is told in the user's language, as every message box is.
TEST_F(Palettes, AFailedSaveIsToldInTheUsersLanguage) {
    manager.reload();
    // The Japanese message is itself the key that is looked up in the [Message] section, so the
    // key here has to match it exactly.
    TestSupport::LanguageScope language(data,
                                        "[Message]\r\nパレットの保存に失敗しました=Could not save the palette.\r\n");
    Palette named("a/b", std::vector<Palette::Entry>(64));
    manager.savePalette(named);
    EXPECT_EQ(dialogTexts(), std::vector<std::string>{"Could not save the palette."});
}

TEST_F(Palettes, SavedFilesAreTheSameUnderACommaDecimalLocale) {
    Palette mixed("mixed", std::vector<Palette::Entry>(64));
    // 0.5 x 255 = 127.5 rounds to 128 (80 in hex) and 0.25 x 255 = 63.75 to 64 (40 in hex), which
    // gives the 8040ff expected below.
    mixed.entries[10] = {{0.5f, 0.25f, 1.0f, 1.0f}, "Half"};
    manager.savePalette(mixed);
    // Read before the locale changes, as the reference for the second save. The locale then stays
    // in force to the end of the test, so the loading below runs under it too.
    std::string plain = data.read("Default/mixed.palette");
    TestSupport::CommaDecimalLocale locale;
    if (!locale.available()) GTEST_SKIP() << "no comma-decimal locale";
    manager.savePalette(mixed);
    EXPECT_EQ(data.read("Default/mixed.palette"), plain);
    EXPECT_EQ(lines(plain)[10], "10=8040ff|Half");
    EXPECT_EQ(PaletteDefine::loadPaletteFile(data.file("Default/mixed.palette"))[10].color, rgb(0x80, 0x40, 0xff));
}

} // namespace
