/*
 * Runs the shortcut table through its whole cycle: key codes become display names, commands are
 * registered against the codes saved in keyboard.ini, key presses are looked up and run, and
 * changed codes are written back. A test builds a TableFixture first, because the saved codes come
 * from the file the table is constructed with. Menu texts, menu commands, the cancelling of a
 * press and the undo check are replaced through the table's seams, so no real menu or window is
 * needed.
 */
#include "ui/window/shortcut_table.h"

#include "tests/captured_log.h"
#include "tests/foundation/file_size_limit.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Window::Shortcut;
using Window::ShortcutTable;

// The low byte is the key and the bits above it are modifiers: 0x4000 is Ctrl, 0x2000 Shift and
// 0x1000 Alt, as the name cases below show. 0x53 is S, and the whole value is 16467 in the decimal
// form that keyboard.ini uses.
constexpr int ctrlS = 0x4053;
constexpr int f5 = 0x74;

// A table over a keyboard.ini in a fresh folder, with an optional "KeyCode" section.
struct TableFixture {
    // With no fileText, keyboard.ini is left absent rather than empty. Both files must be on disk
    // before the lines that load them.
    explicit TableFixture(const std::string& fileText = {}, const std::string& keyCodes = {}) {
        if (!fileText.empty()) TestSupport::writeFile(file(), fileText);
        TestSupport::writeFile(dir.path() / "system.conf", "[KeyCode]\r\n" + keyCodes);
        system.loadFile((dir.path() / "system.conf").string());
        // The table is optional because it can only be built once the system document has been
        // loaded and can hand out its section.
        table.emplace(system.getSection("KeyCode"), file().string());
    }
    std::filesystem::path file() const { return dir.path() / "keyboard.ini"; }

    // Members are destroyed in reverse order, so the folder goes last, after the table and the
    // document that were built from its files.
    TestSupport::TempDir dir;
    System::IniFile system;
    std::optional<ShortcutTable> table;
};

// Serves both as input and as the expected result of a save, so the comparisons also pin the key
// order and the CRLF line ends.
std::string section(int n, const std::string& name, const std::string& code) {
    return System::format("[shortcut.%d]\r\nname=%s\r\ncode=%s\r\n", n, name, code);
}

TEST(ShortcutTable, KeyNamesAndModifiers) {
    TableFixture fixture;
    EXPECT_EQ(Window::shortcutKeyNames().size(), 78u);
    const struct {
        int code;
        const char* name;
    } cases[] = {
        {0, ""},
        {0x6053, "Ctrl+Shift+S"},
        {0x7041, "Ctrl+Shift+Alt+A"},
        {0x1074, "Alt+F5"},
        {0x26, "↑"},
        {0x28, "↓"},
        {0x25, "←"},
        {0x27, "→"},
        {0x2E, "Delete"},
        {0x69, "9 (NumPad)"},
        {0x6E, ". (NumPad)"},
        {0x7B, "F12"},
        {0x08, "BackSpace"},
    };
    for (const auto& c : cases) EXPECT_EQ(Shortcut::getCodeName(c.code), c.name) << c.code;
}

TEST(ShortcutTable, AKeyWithoutANameShowsNothingAndWarns) {
    TableFixture fixture;
    TestSupport::CapturedLog log;
    EXPECT_EQ(Shortcut::getCodeName(0xFF), "");
    // The code is logged as eight hex digits, so 0xFF appears as 000000ff.
    EXPECT_EQ(log.texts("WARN"), std::vector<std::string>{"invalid shortcut key code. 000000ff"});
    EXPECT_EQ(Shortcut::getCodeName(0), "");
    EXPECT_EQ(log.texts("WARN").size(), 1u); // no key: no warning
}

TEST(ShortcutTable, KeyCodeNamesFromTheSystemDocument) {
    // getCodeName is static, yet it follows the KeyCode section given to the fixture. Only plain
    // decimal keys with a value rename anything: abc is skipped, and 0x30 is not taken as code 48,
    // which stays "0".
    TableFixture fixture({}, "186=:\r\n65=\r\nabc=x\r\n0x30=y\r\n");
    EXPECT_EQ(Shortcut::getCodeName(186), ":");
    EXPECT_EQ(Shortcut::getCodeName(0x4000 | 186), "Ctrl+:");
    EXPECT_EQ(Shortcut::getCodeName(65), "A"); // an empty value changes nothing
    EXPECT_EQ(Shortcut::getCodeName(0x30), "0");
}

TEST(ShortcutTable, RegistrationRules) {
    {
        // Two defaults Ctrl+S: the first keeps it.
        TableFixture fixture;
        auto& first = fixture.table->registerShortcut("a", ctrlS, [] {});
        auto& second = fixture.table->registerShortcut("b", ctrlS, [] {});
        EXPECT_EQ(fixture.table->shortcuts()[0].code, ctrlS);
        // The losing command stays registered with code 0, which means no key.
        EXPECT_EQ(fixture.table->shortcuts()[1].code, 0);
        (void)first;
        (void)second;
    }
    {
        // A saved Ctrl+S for the later command takes the key from the earlier one.
        TableFixture fixture(section(0, "b", "16467"));
        fixture.table->registerShortcut("a", ctrlS, [] {});
        // The saved 16467 replaces the default of 0 and takes Ctrl+S from "a", so one code never
        // ends up on both commands.
        fixture.table->registerShortcut("b", 0, [] {});
        EXPECT_EQ(fixture.table->shortcuts()[0].code, 0);
        EXPECT_EQ(fixture.table->shortcuts()[1].code, ctrlS);
        EXPECT_EQ(fixture.table->findByCode(ctrlS)->name, "b");
    }
    {
        // A saved 0 removes a default key and is saved again as 0.
        TableFixture fixture(section(0, "a", "0"));
        // A saved 0 is a choice, not a missing entry, so it must win over the default Ctrl+S. It
        // differs from that default, which is why the save writes it out again.
        fixture.table->registerShortcut("a", ctrlS, [] {});
        EXPECT_EQ(fixture.table->shortcuts()[0].code, 0);
        ASSERT_TRUE(fixture.table->saveShortcutFile());
        EXPECT_EQ(TestSupport::readFile(fixture.file()), section(0, "a", "0"));
    }
    {
        // A file written under a language keeps working: its translated name is accepted.
        TableFixture fixture(section(0, "File:Save", "16467"));
        // The last argument is the name that matches the file's entry here. The save then uses the
        // first argument, so the entry moves to the registered name.
        fixture.table->registerShortcut(
            "ファイル:保存", 0, [] {}, nullptr, 0, "File:Save");
        EXPECT_EQ(fixture.table->shortcuts()[0].code, ctrlS);
        ASSERT_TRUE(fixture.table->saveShortcutFile());
        EXPECT_EQ(TestSupport::readFile(fixture.file()), section(0, "ファイル:保存", "16467"));
    }
}

TEST(ShortcutTable, MenuItemsShowTheirKey) {
    TableFixture fixture(section(0, "b", "16467"));
    std::vector<std::string> texts;
    fixture.table->seams.setItemText = [&](GtkWidget*, int id, const std::string& key) {
        texts.push_back(System::format("%d=%s", id, key));
    };
    // Only a non-null handle is needed, since the replaced seam ignores its widget argument.
    auto* menu = reinterpret_cast<GtkWidget*>(&fixture);
    fixture.table->registerShortcut("a", ctrlS, {}, menu, 40000);
    fixture.table->registerShortcut("b", 0, {}, menu, 40001);
    // The earlier item loses its shown key when the later one takes it.
    EXPECT_EQ(texts, (std::vector<std::string>{"40000=Ctrl+S", "40000=", "40001=Ctrl+S"}));
}

TEST(ShortcutTable, ExecutionLooksUpWithoutCtrlAndShiftButKeepsAlt) {
    TableFixture fixture;
    std::vector<std::string> ran;
    fixture.table->registerShortcut("f5", f5, [&] { ran.push_back("f5"); });
    // This command has no function of its own, so running it goes through runMenuCommand with its
    // id.
    fixture.table->registerShortcut("menu", 0x4041, {}, reinterpret_cast<GtkWidget*>(&fixture), 40007);
    fixture.table->seams.runMenuCommand = [&](int id) { ran.push_back(std::to_string(id)); };
    int cancels = 0;
    fixture.table->seams.cancelPress = [&] { ++cancels; };
    // F5 with Ctrl and Shift still reaches the plain 0x74 entry, while Alt+F5 does not. Key 0x41
    // with Ctrl matches the registered 0x4041, and without Ctrl it finds nothing.
    const struct {
        unsigned key, modifiers;
        bool handled;
        const char* ran;
    } cases[] = {
        {f5, 0, true, "f5"},
        {f5, Window::ShortcutControl | Window::ShortcutShift, true, "f5"},
        {f5, Window::ShortcutAlt, false, ""},
        {0x41, Window::ShortcutControl, true, "40007"},
        {0x41, 0, false, ""},
        {0, Window::ShortcutControl, false, ""},
    };
    for (const auto& c : cases) {
        ran.clear();
        EXPECT_EQ(fixture.table->executeShortcut(c.key, c.modifiers), c.handled) << c.key << " " << c.modifiers;
        EXPECT_EQ(ran.empty() ? std::string() : ran.front(), c.ran) << c.key << " " << c.modifiers;
    }
    // The press is cancelled once for each handled row and not for the others.
    EXPECT_EQ(cancels, 3);
    EXPECT_EQ(fixture.table->getDefaultShortcutCode(0x41, Window::ShortcutControl), 0x4041);
    EXPECT_EQ(fixture.table->getDefaultShortcutCode(0x41, 0), 0);
}

TEST(ShortcutTable, NothingRunsWhileAnUndoStepIsRecorded) {
    TableFixture fixture;
    int runs = 0;
    fixture.table->registerShortcut("f5", f5, [&] { ++runs; });
    fixture.table->seams.recordingUndo = [] { return true; };
    // The false result tells the caller that the key was not handled, although F5 is registered.
    EXPECT_FALSE(fixture.table->executeShortcut(f5, 0));
    EXPECT_EQ(runs, 0);
}

TEST(ShortcutTable, RemovingKeepsTheOrderOfTheOthers) {
    TableFixture fixture;
    for (const char* name : {"a", "b", "c", "d"}) fixture.table->registerShortcut(name, 0, {});
    fixture.table->removeShortcutIf([](const Shortcut& s) { return s.name == "b" || s.name == "d"; });
    ASSERT_EQ(fixture.table->shortcuts().size(), 2u);
    EXPECT_EQ(fixture.table->shortcuts()[0].name, "a");
    EXPECT_EQ(fixture.table->shortcuts()[1].name, "c");
}

TEST(ShortcutTable, ReadingTheFile) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, int>> saved;
    } cases[] = {
        {"one section", "[shortcut.0]\r\nname=x\r\ncode=24659\r\n", {{"x", 0x6053}}},
        {"the first name wins", section(0, "x", "1") + section(1, "x", "2"), {{"x", 1}}},
        {"a gap ends the reading", section(0, "x", "1") + section(2, "y", "2"), {{"x", 1}}},
        {"a bad code keeps what came before",
         section(0, "x", "1") + section(1, "y", "zz") + section(2, "z", "3"),
         {{"x", 1}}},
        {"a missing key keeps what came before", section(0, "x", "1") + "[shortcut.1]\r\nname=y\r\n", {{"x", 1}}},
        {"no file", "", {}},
    };
    for (const auto& c : cases) {
        TableFixture fixture(c.text);
        const auto& saved = fixture.table->savedCodes();
        // The size is compared as well, so a name read beyond the expected ones fails too.
        EXPECT_EQ(saved.size(), c.saved.size()) << c.name;
        for (const auto& [name, code] : c.saved) {
            ASSERT_TRUE(saved.contains(name)) << c.name;
            EXPECT_EQ(saved.at(name), code) << c.name;
        }
    }
    TableFixture fixture("[shortcut.0]\r\nname=x\r\ncode=24659\r\n");
    fixture.table->registerShortcut("x", 0, {});
    EXPECT_EQ(Shortcut::getCodeName(fixture.table->shortcuts()[0].code), "Ctrl+Shift+S");
}

TEST(ShortcutTable, SavingWritesOnlyChangedCodesInTableOrder) {
    // The file lists "c" before "a", but the save follows registration order. "b" still has its
    // default 0x4042 and is left out, and the section numbers close up to 0 and 1, which matters
    // because a gap ends the reading.
    TableFixture fixture(section(0, "c", "16467") + section(1, "a", "116"));
    fixture.table->registerShortcut("a", 0x4041, {});
    fixture.table->registerShortcut("b", 0x4042, {});
    fixture.table->registerShortcut("c", 0, {});
    ASSERT_TRUE(fixture.table->saveShortcutFile());
    EXPECT_EQ(TestSupport::readFile(fixture.file()), section(0, "a", "116") + section(1, "c", "16467"));

    TableFixture unchanged;
    unchanged.table->registerShortcut("a", 0x4041, {});
    ASSERT_TRUE(unchanged.table->saveShortcutFile());
    // With nothing changed, the save still creates the file, with no sections in it.
    EXPECT_TRUE(std::filesystem::exists(unchanged.file()));
    EXPECT_EQ(TestSupport::readFile(unchanged.file()), "");
}

TEST(ShortcutTable, AFailedSaveKeepsTheOldFileAndIsReported) {
    const std::string old = section(0, "a", "0");
    TableFixture fixture(old);
    for (int k = 0; k < 200; ++k) fixture.table->registerShortcut(System::format("command %d", k), 0, {});
    // Setting the codes directly bypasses the rule against duplicates. Each code now differs from
    // its default of 0, so 200 sections of at least 40 bytes are due, far more than the 256
    // allowed below.
    for (auto& shortcut : fixture.table->shortcuts()) shortcut.code = 0x70;
    TestSupport::CapturedLog log;
    {
        // The inner scope ends the limit before the file and the log are checked.
        TestSupport::FileSizeLimit limit(256);
        EXPECT_FALSE(fixture.table->saveShortcutFile());
    }
    EXPECT_EQ(TestSupport::readFile(fixture.file()), old);
    EXPECT_EQ(log.find("ERROR", "Window::ShortcutTable::saveShortcutFile").size(), 1u);
}

} // namespace
