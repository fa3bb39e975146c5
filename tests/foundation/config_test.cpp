/*
 * Checks how a System::Config group carries values between program variables and a section of an
 * ini document. Variables are registered with a key and a default; load fills them from the
 * document and save writes them back as text. Binding or attaching a group to a document makes it
 * save when it is destroyed, or earlier through saveAllBound. Most tests build the document in
 * memory, while those about file text go through a temporary data folder.
 */
#include "foundation/config.h"

#include "tests/captured_log.h"
#include "tests/foundation/data_folder.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The five settings of the logger's group, the example the group's users follow.
struct LoggerGroup {
    int maxViewLine = 0, maxFileNum = 0, viewLogLevel = 0, fileLogLevel = 0, debuggerLogLevel = 0;
    // Declared after the integers so that it is destroyed before them: a bound group reads its
    // variables while it is being destroyed, and they must still exist then.
    System::Config config{"Logger"};
    LoggerGroup() {
        config.addInt("MaxViewLine", maxViewLine, 200);
        config.addInt("MaxFileNum", maxFileNum, 5);
        config.addInt("ViewLogLevel", viewLogLevel, 2);
        config.addInt("FileLogLevel", fileLogLevel, 4);
        config.addInt("DebuggerLogLevel", debuggerLogLevel, 0);
    }
};

// Loads a document from text written to a file of the test's data folder.
void loadText(System::IniFile& ini, const TestSupport::DataFolder& folder, const std::string& text) {
    folder.write("lumora2.ini", text);
    ini.loadFile(folder.file("lumora2.ini"));
}

TEST(Config, TrailingTextIsIgnoredAndEmptyValuesTakeTheDefault) {
    TestSupport::DataFolder folder;
    System::IniFile ini;
    // Covers three cases at once: digits followed by other text (9x reads as 9), a key with an
    // empty value, and keys that are not in the section.
    loadText(ini, folder, "[Logger]\r\nMaxFileNum=9x\r\nMaxViewLine=\r\n");
    TestSupport::CapturedLog log;
    LoggerGroup group;
    group.config.load(ini);
    EXPECT_EQ(group.maxFileNum, 9);
    EXPECT_EQ(group.maxViewLine, 200);
    EXPECT_EQ(group.viewLogLevel, 2);
    EXPECT_EQ(group.fileLogLevel, 4);
    EXPECT_EQ(group.debuggerLogLevel, 0);
    // Falling back to a default is not an error worth a line.
    EXPECT_TRUE(log.lines().empty());

    // Saving writes the values in use, so the default that replaced the empty text now stands in
    // the document as 200.
    group.config.save(ini);
    EXPECT_EQ(ini.getSection("Logger").findValue("MaxViewLine").text, "200");
    EXPECT_EQ(ini.getSection("Logger").findValue("MaxFileNum").text, "9");
}

TEST(Config, IntegerReadingTable) {
    struct Case {
        const char* text;
        int expected;
    };
    // Leading blanks and one sign are accepted, then digits up to the first other character, so
    // 1e3 gives 1 and 0x10 gives 0. Text without a digit in that place, or a number too large for
    // an int, gives the default. The smallest int is written as a subtraction because 2147483648
    // itself does not fit an int.
    const Case cases[] = {
        {"42", 42}, {"  12", 12}, {"\t-3", -3}, {"+7", 7},           {"1e3", 1},
        {"x1", -1}, {"", -1},     {"+-1", -1},  {"99999999999", -1}, {"-2147483648", -2147483647 - 1},
        {" ", -1},  {"0x10", 0},
    };
    for (const auto& c : cases) {
        // Starts at a value other than the default, so a result of -1 shows that load assigned it.
        int value = 0;
        System::Config config{"S"};
        config.addInt("k", value, -1);
        System::IniFile ini;
        ini.getOrCreateValue("S", "k").text = c.text;
        config.load(ini);
        EXPECT_EQ(value, c.expected) << '"' << c.text << '"';
    }
}

TEST(Config, FloatsReadAndWriteWithoutRegardToTheLocale) {
    TestSupport::CommaDecimalLocale locale;
    // Under a locale with a decimal point, a reader that follows the locale would pass as well, so
    // the test skips rather than prove nothing.
    if (!locale.available()) GTEST_SKIP() << "no comma-decimal locale installed";
    float half = 0.0f, scientific = 0.0f, broken = 0.0f;
    System::Config config{"View"};
    config.addFloat("half", half, 1.0f);
    config.addFloat("scientific", scientific, 1.0f);
    config.addFloat("broken", broken, 2.5f);
    System::IniFile ini;
    ini.getOrCreateValue("View", "half").text = "0.5";
    // Floats take an exponent, unlike the integers above: 1.5e1 is 15, and the trailing letters
    // are ignored.
    ini.getOrCreateValue("View", "scientific").text = " 1.5e1px";
    ini.getOrCreateValue("View", "broken").text = "0,5"; // read as 0: the comma ends the number
    config.load(ini);
    EXPECT_FLOAT_EQ(half, 0.5f);
    EXPECT_FLOAT_EQ(scientific, 15.0f);
    EXPECT_FLOAT_EQ(broken, 0.0f);

    half = 0.5f;
    config.save(ini);
    // Floats are saved with six decimals and a point, although the locale would print a comma.
    EXPECT_EQ(ini.getSection("View").findValue("half").text, "0.500000");
    EXPECT_EQ(ini.getSection("View").findValue("scientific").text, "15.000000");
}

TEST(Config, StringsKeepEmptyValuesAndMissingKeysTakeTheDefault) {
    // Both start with a text that is neither expected result, so load must have assigned each of
    // them. For strings an empty value counts as a value; only a missing key brings the default.
    std::string present = "x", missing = "x";
    System::Config config{"Translate"};
    config.addString("Language", present, "*");
    config.addString("Other", missing, "*");
    System::IniFile ini;
    ini.getOrCreateValue("Translate", "Language").text = "";
    config.load(ini);
    EXPECT_EQ(present, "");
    EXPECT_EQ(missing, "*");
}

TEST(Config, MissingSectionResetsEveryParameter) {
    LoggerGroup group;
    group.maxFileNum = 77;
    System::IniFile ini;
    group.config.load(ini);
    EXPECT_EQ(group.maxFileNum, 5);
    EXPECT_FALSE(ini.hasSection("Logger")); // loading never creates anything
}

TEST(Config, BoundGroupSavesWhenDestroyedAndUnnamedGroupsNever) {
    System::IniFile ini;
    {
        LoggerGroup group;
        group.config.load(ini);
        group.config.bind(ini);
        // Changed after load and bind, so the 3 can reach the document only if the group reads its
        // variables at the moment it is destroyed.
        group.maxFileNum = 3;
        System::Config unnamed{""};
        int value = 1;
        unnamed.addInt("k", value, 1);
        unnamed.bind(ini);
    }
    EXPECT_EQ(ini.getSection("Logger").findValue("MaxFileNum").text, "3");
    // The whole group is written, not just the changed setting.
    EXPECT_EQ(ini.getSection("Logger").size(), 5u);
    EXPECT_FALSE(ini.hasSection(""));
}

// The exit that cannot wait for the owners writes every live group at once: each into its own
// document, with its values of now; a group gone already is not written again, and one still
// bound saves its later values when it goes.
TEST(Config, SaveAllBoundWritesEveryLiveGroupIntoItsDocument) {
    // The documents are declared before the groups so that they outlive them; an attached group
    // still writes into its document while it is destroyed.
    System::IniFile first, second;
    auto gone = std::make_unique<LoggerGroup>();
    gone->config.attach(first);
    System::Config window{"Window"};
    int width = 0;
    window.addInt("w", width, 1280);
    window.attach(second);
    {
        LoggerGroup group;
        group.config.attach(second);
        gone->maxFileNum = 4;
        // Destroying the group saves its 4 into the first document. The next line replaces that
        // text, so a second write of the dead group would show up as a 4 again.
        gone.reset();
        first.getOrCreateValue("Logger", "MaxFileNum").text = "written by hand";
        group.maxViewLine = 90;
        width = 640;
        System::Config::saveAllBound();
        EXPECT_EQ(second.getSection("Logger").findValue("MaxViewLine").text, "90");
        EXPECT_EQ(second.getSection("Window").findValue("w").text, "640");
        EXPECT_EQ(first.getSection("Logger").findValue("MaxFileNum").text, "written by hand");
        EXPECT_FALSE(first.hasSection("Window"));
        // Changed after the common save; the end of the scope must still write it, which the 91
        // below confirms.
        group.maxViewLine = 91;
    }
    EXPECT_EQ(second.getSection("Logger").findValue("MaxViewLine").text, "91");
}

TEST(Config, SectionsNoGroupKnowsSurviveTheSave) {
    TestSupport::DataFolder folder;
    {
        System::IniFile ini;
        // Only the first equals sign separates key from value; the second belongs to the value and
        // must survive the round trip.
        loadText(ini, folder, "[Somebody.else]\r\nkey=value with = sign\r\n[Logger]\r\nMaxFileNum=2\r\n");
        LoggerGroup group;
        group.config.load(ini);
        group.maxFileNum = 8;
        group.config.save(ini);
        ini.saveFile(folder.file("lumora2.ini"));
    }
    // A fresh document is loaded so that the checks see what the file holds, not what the first
    // document kept in memory.
    System::IniFile again;
    again.loadFile(folder.file("lumora2.ini"));
    EXPECT_EQ(again.getSection("Somebody.else").findValue("key").text, "value with = sign");
    EXPECT_EQ(again.getSection("Logger").findValue("MaxFileNum").text, "8");
}

} // namespace
