// Movement presets: the files of the program folder and of the default-setting folder, their keys,
// numbers and failures, and the preset files the program writes.
#include "effect/movement_params_manager.h"
#include "foundation/file.h"
#include "tests/captured_log.h"
#include "tests/effect/preset_fixture.h"
#include "tests/foundation/file_size_limit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Effect::MovementParamsDefine;
using Effect::MovementParamsManager;

// Runs a preset manager over small files written into a test data folder and checks what it leaves
// behind: its map of definitions, its registration counter, the dialogs it requested and the log.
// Each test sets up files, and stored menu sections where it needs them, before it registers,
// because a definition takes its label, order and hide flag from the store at that moment. Whether
// a file is the program's own is told by the flag passed with its path, which changes how its
// entries are named. Later tests turn to the saving side and read the written bytes back through
// the same registration.
class MovementParams : public RegistryTest::PresetFixture {
protected:
    // Every registered key with its numbers.
    std::map<std::string, std::vector<double>> presets() const {
        // Copies the numbers into a plain ordered map, so that one comparison catches missing
        // keys, extra keys and wrong numbers together.
        std::map<std::string, std::vector<double>> found;
        for (const auto& [key, define] : manager.movementParamsMap) found[key] = define.values;
        return found;
    }

    // Google Test builds a new fixture for each test, so every test starts with an empty map and a
    // counter at 0; the exact counts expected below rely on that.
    MovementParamsManager manager;
};

TEST_F(MovementParams, KeysAndNumbersOfOneFile) {
    struct Case {
        const char* name;
        const char* fileName;
        const char* text;
        bool presetFile;
        std::map<std::string, std::vector<double>> expected;
    };
    // The name depends on how many entries are left once skipped lines are dropped. A single entry
    // takes the file's name, so "x=1" in One.params becomes "One". With two or more, a user file
    // gives key@file and the program's file the bare key. In Lines.params "a=1=2" and ";a=1" drop
    // out, but "b=" counts, so b and c remain and both get "@Lines".
    const Case cases[] = {
        {"one entry is named by its file",
         "Slow.params",
         "params=0.25,0,0.75,1\r\n",
         false,
         {{"Slow", {0.25, 0, 0.75, 1}}}},
        {"several entries of a user file", "Set.params", "a=1,2\nb=3\n", false, {{"a@Set", {1, 2}}, {"b@Set", {3}}}},
        {"several entries of the program's file", "Set.params", "a=1,2\nb=3\n", true, {{"a", {1, 2}}, {"b", {3}}}},
        {"a section header is no entry", "One.params", "[params]\r\nx=1\r\n", false, {{"One", {1}}}},
        {"two '=' and a comment are skipped, an empty list has no numbers",
         "Lines.params",
         "a=1=2\n;a=1\nb=\n\nc=4\n",
         false,
         {{"b@Lines", {}}, {"c@Lines", {4}}}},
        {"names keep their blanks", "Blank.params", " a =1\nb=2", false, {{" a @Blank", {1}}, {"b@Blank", {2}}}},
        {"leading blanks, signs and exponents read, trailing text ignored",
         "Text.params",
         "p= 1.5,+2,-3e-1,4x",
         false,
         {{"Text", {1.5, 2, -0.3, 4}}}},
        {"only CR and LF end a line", "Ends.params", "a=1\r\r\nb=2\t\n", false, {{"a@Ends", {1}}, {"b@Ends", {2}}}},
        {"an empty file", "Empty.params", "", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = data.file(std::string("cases/") + c.fileName);
        TestSupport::writeFile(path, c.text);
        // The comparison covers the whole map, so presets left by the previous case would count as
        // extra keys.
        manager.movementParamsMap.clear();
        manager.registerMovementParams(path, c.presetFile);
        EXPECT_EQ(presets(), c.expected);
        EXPECT_TRUE(box->requests.empty());
    }
}

TEST_F(MovementParams, APresetIsAMenuDefinitionUnderParams) {
    data.write("Default/Slow.params", "params=0.25,0,0.75,1\r\n");
    // The section name is "Params." plus the preset's key, and it must be in the store before the
    // registration that reads it.
    store.sections["Params.Slow"] = {{"label", "Mine"}, {"hide", "1"}};
    TestSupport::CapturedLog log;
    manager.registerMovementParams("%Default%/Slow.params", false);
    auto& slow = manager.movementParamsMap.at("Slow");
    EXPECT_EQ(slow.key, "Params.Slow");
    EXPECT_EQ(slow.getName(), "Slow");
    EXPECT_EQ(slow.getDisplayName(), "Slow");
    EXPECT_EQ(slow.order, 0); // the registration number, as the stored section names none
    EXPECT_EQ(slow.label, "Mine");
    EXPECT_EQ(slow.hide, 1);
    // An assertion that stops the test, because the next check indexes the first record.
    ASSERT_EQ(log.find("INFO", "Effect::MovementParamsManager::registerMovementParams").size(), 1u);
    EXPECT_EQ(log.find("INFO", "Effect::MovementParamsManager::registerMovementParams")[0].text,
              "register movement params [Slow]");
}

TEST_F(MovementParams, ABadNumberEndsTheFileAndNamesIt) {
    struct Case {
        const char* list;
        const char* reason;
    };
    // The reasons are the texts of the exceptions std::stod throws. An empty item between or after
    // commas is a failed conversion, unlike a wholly empty list, which gives no numbers. 1e999 is
    // beyond the largest double, about 1.8e308.
    const Case cases[] = {
        {"1,,2", "invalid stod argument"},
        {"1,", "invalid stod argument"},
        {"x", "invalid stod argument"},
        {"1e999", "stod argument out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        std::string path = data.file("Bad.params");
        TestSupport::writeFile(path, std::string("a=1\nb=") + c.list + "\nc=3\n");
        manager.movementParamsMap.clear();
        // Every case reuses one path, and dialogTexts() is compared as a whole, so the previous
        // case's dialog has to go first.
        box->requests.clear();
        manager.registerMovementParams(path, false);
        // The entries before the bad one stay; those after it are never read.
        EXPECT_EQ(presets(), (std::map<std::string, std::vector<double>>{{"a@Bad", {1}}}));
        EXPECT_EQ(dialogTexts(),
                  std::vector<std::string>{"Failed to register movement params. [" + path + "]\n\n" + c.reason});
    }
}

TEST_F(MovementParams, AMissingFileOrAFolderIsSilent) {
    manager.registerMovementParams("%Default%/none.params", false);
    // A folder whose name ends like a preset's: the path exists, yet there is no file to read.
    std::filesystem::create_directories(data.path() / "Default/folder.params");
    manager.registerMovementParams("%Default%/folder.params", false);
    EXPECT_TRUE(manager.movementParamsMap.empty());
    EXPECT_TRUE(box->requests.empty());
    // The counter goes up per entry, not per call, so two calls that find no entries leave it at
    // 0.
    EXPECT_EQ(manager.registrationCount, 0);
}

TEST_F(MovementParams, TheProgramsPresetWinsOverAUserFileOfTheSameKey) {
    std::string program = data.file("program/preset.params");
    TestSupport::writeFile(program, "Slow=0,0,1,1\nFast=1,1,0,0\n");
    data.write("Default/Slow.params", "params=0.5\r\n");
    // The program's file goes first, so its bare key "Slow" is already in the map when the single
    // entry of Slow.params arrives under the same name.
    manager.registerMovementParams(program, true);
    manager.registerMovementParams("%Default%/Slow.params", false);
    EXPECT_EQ(presets(), (std::map<std::string, std::vector<double>>{{"Slow", {0, 0, 1, 1}}, {"Fast", {1, 1, 0, 0}}}));
    EXPECT_EQ(dialogTexts(),
              std::vector<std::string>{
                  "Failed to register movement params. [Slow]\n\nDuplicate params with the same key exist."});
    // The refused entry used up a number all the same.
    EXPECT_EQ(manager.registrationCount, 3);
}

TEST_F(MovementParams, ReloadReadsTheProgramFileThenTheUserFilesAndKeepsCounting) {
    data.write("Default/b.params", "params=2\r\n");
    data.write("Default/a.params", "params=1\r\n");
    data.write("Default/c.txt", "params=3\r\n");
    manager.reload();
    auto first = presets();
    // The program's own presets, shipped beside the program.
    ASSERT_TRUE(first.contains("加減速"));
    EXPECT_EQ(first.at("加減速"), (std::vector<double>{0.42, 0, 0.42, 0}));
    EXPECT_EQ(first.at("a"), std::vector<double>{1});
    EXPECT_EQ(first.at("b"), std::vector<double>{2});
    EXPECT_FALSE(first.contains("c"));
    // The program's file first, then the user's files in name order.
    auto list = manager.getList();
    // Guards the access to the last two elements below.
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[list.size() - 2]->name, "a");
    EXPECT_EQ(list.back()->name, "b");
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1]->order, list[i]->order);
    const int count = manager.registrationCount;
    // The counts agree because no entry of the first load was refused as a duplicate.
    EXPECT_EQ(count, static_cast<int>(list.size()));

    // The counter goes on; the orders the first definitions stored stay the menu's order.
    manager.reload();
    // The same keys register again without a duplicate dialog, so a reload must drop the old
    // definitions first.
    EXPECT_EQ(presets(), first);
    EXPECT_EQ(manager.registrationCount, 2 * count);
    // Numbers start at 0 and the user's two files come last: with a count of 5, "a" has 3 and "b"
    // has 4.
    EXPECT_EQ(manager.movementParamsMap.at("a").order, count - 2);
    // Without stored settings the new registration numbers are the orders: all above the first load's.
    Menu::setMenuSettingStore(nullptr);
    manager.reload();
    // Two loads used the numbers 0 to 2 * count - 1, so the third starts at 2 * count.
    for (const auto* define : manager.getList()) EXPECT_GE(define->order, 2 * count) << define->name;
    EXPECT_TRUE(box->requests.empty());
}

TEST_F(MovementParams, ListsFollowTheStoredOrderAndFolders) {
    std::string program = data.file("program/preset.params");
    TestSupport::writeFile(program, "p=1\nq=2\nr=3\ns=4\n");
    store.sections["Params.p"] = {{"order", "30"}, {"label", "Slow"}};
    store.sections["Params.q"] = {{"order", "10"}, {"label", "Fast"}};
    store.sections["Params.r"] = {{"order", "20"}, {"label", "Slow"}};
    manager.registerMovementParams(program, true);
    std::vector<std::string> names;
    for (const auto* define : manager.getList()) names.push_back(define->name);
    // "s" has no stored section and keeps its registration number 3, which sorts before 10, 20 and
    // 30.
    EXPECT_EQ(names, (std::vector<std::string>{"s", "q", "r", "p"}));
    // Labels appear once each, in the order of their first preset: q gives "Fast", r gives "Slow",
    // p repeats it, and s has no label to add.
    EXPECT_EQ(manager.getMenuList(), (std::vector<std::string>{"Fast", "Slow"}));
}

TEST_F(MovementParams, SavedNumbersAreShortAndLocaleIndependent) {
    struct Case {
        std::vector<double> numbers;
        const char* bytes;
        std::vector<double> readBack;
    };
    // Trailing zeros go only after the decimal point: 0.5 is formatted as "0.500000" and shortened
    // to "0.5", while 100 keeps its zeros. A number under half a millionth comes back as 0.
    const Case cases[] = {
        {{0.5, 1, -0.125}, "params=0.5,1,-0.125\r\n", {0.5, 1, -0.125}},
        {{}, "params=\r\n", {}},
        {{0}, "params=0\r\n", {0}},
        {{100, 0.000001, 1234.5, -0.25}, "params=100,0.000001,1234.5,-0.25\r\n", {100, 0.000001, 1234.5, -0.25}},
        {{0.0000004, 2.0000004}, "params=0,2\r\n", {0, 2}}, // "%f" keeps six decimals
    };
    // The second pass runs under a locale with a decimal comma. There 0.5 written as "0,5" would
    // read back as two numbers, since the comma also separates the list.
    for (bool comma : {false, true}) {
        std::optional<TestSupport::CommaDecimalLocale> locale;
        if (comma) {
            locale.emplace();
            // A machine without such a locale skips this pass instead of failing.
            if (!locale->available()) continue;
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.bytes);
            TestSupport::CapturedLog log;
            MovementParamsDefine::saveMovementParamsFile("%Default%/Saved.params", c.numbers);
            EXPECT_EQ(data.read("Default/Saved.params"), c.bytes);
            EXPECT_TRUE(log.contains("Effect::MovementParamsDefine::saveMovementParamsFile: save movement params file "
                                     ": %Default%/Saved.params"));
            // And the file reads back as the preset of its name.
            manager.movementParamsMap.clear();
            manager.registerMovementParams("%Default%/Saved.params", false);
            // The saved line has a single entry, so its key "params" gives way to the file's name.
            ASSERT_TRUE(manager.movementParamsMap.contains("Saved"));
            EXPECT_EQ(manager.movementParamsMap.at("Saved").values, c.readBack);
        }
    }
}

TEST_F(MovementParams, AFailedSaveKeepsTheOldFileAndReachesTheCaller) {
    data.write("Default/Keep.params", "params=1,2,3\r\n");
    // 4000 numbers of eight characters with their commas make about 36,000 bytes, far past the
    // limit of 1024, so the write fails partway.
    std::vector<double> many(4000, 0.123456);
    {
        TestSupport::FileSizeLimit limit(1024);
        EXPECT_THROW(MovementParamsDefine::saveMovementParamsFile("%Default%/Keep.params", many), std::exception);
    }
    // The old bytes are complete, so a save must not truncate the existing file before the new
    // content is fully written.
    EXPECT_EQ(data.read("Default/Keep.params"), "params=1,2,3\r\n");
    // No temporary file is left behind to be listed as a preset.
    std::vector<System::File::Entry> entries;
    System::File::findFiles(entries, data.file("Default/*.params"));
    EXPECT_EQ(entries.size(), 1u);
}

} // namespace
