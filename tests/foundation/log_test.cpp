/*
 * Pins down the log's fixed type table, the text of a formatted line and the path from a logging
 * call to the installed sink. The sink gets type, source and formatted text apart; the line with
 * its time stamp is built separately by formatLine.
 */
#include "foundation/log.h"

#include "tests/captured_log.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LogTypes, NamesLevelsAndColours) {
    struct Case {
        const System::Log::Type& type;
        const char* name;
        int level;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {System::Log::VERBOSE, "VERBOSE", 1, 0xCCCCCC}, {System::Log::INFO, "INFO", 2, 0xFFFFFF},
        {System::Log::WARN, "WARN", 3, 0xFFFF7F},       {System::Log::ERROR, "ERROR", 4, 0xFF7F7F},
        {System::Log::SCRIPT, "SCRIPT", 2, 0x7FFF7F},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.type.name, c.name);
        EXPECT_EQ(c.type.level, c.level) << c.name;
        EXPECT_EQ(c.type.colour, c.colour) << c.name;
    }
}

TEST(LogLine, ExactFormat) {
    // Months count from 0 in std::tm, so 2 prints as 03.
    std::tm time{};
    time.tm_mon = 2; // March
    time.tm_mday = 7;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 3;
    EXPECT_EQ(
        System::Log::formatLine(System::Log::WARN, "Edit::EditCommand::deleteObject", "delete object num=2", time),
        "[03/07 09:05:03] [WARN] [Edit::EditCommand::deleteObject] delete object num=2\n");
    // Line feeds inside the text stay; one ends the line.
    EXPECT_EQ(System::Log::formatLine(System::Log::INFO, "s", "a\nb", time), "[03/07 09:05:03] [INFO] [s] a\nb\n");
    // The limit of 1024 bytes includes the line feed: the text is cut, never the line's end.
    std::string longLine = System::Log::formatLine(System::Log::INFO, "s", std::string(3000, 'x'), time);
    EXPECT_EQ(longLine.size(), 1024u);
    EXPECT_EQ(longLine.back(), '\n');
}

TEST(LogSink, LinesReachTheInstalledSinkAndAreDroppedOtherwise) {
    System::Log::info("before", "dropped %d", 1); // no sink: formatted and dropped, no error
    {
        TestSupport::CapturedLog log;
        System::Log::info("Edit::EditCommand::deleteObject", "delete object num=%d", 3);
        System::Log::script("シーン.obj2", "%s", "hello");
        // The text handed to a sink has a limit of its own: 2000 characters arrive as 1023.
        System::Log::error("x", "%s", std::string(2000, 'y'));
        ASSERT_EQ(log.lines().size(), 3u);
        EXPECT_EQ(log.lines()[0].type, "INFO");
        EXPECT_EQ(log.lines()[0].source, "Edit::EditCommand::deleteObject");
        EXPECT_EQ(log.lines()[0].text, "delete object num=3");
        EXPECT_EQ(log.lines()[1].type, "SCRIPT");
        EXPECT_EQ(log.lines()[1].source, "シーン.obj2");
        EXPECT_EQ(log.lines()[2].text.size(), 1023u);
    }
    // The capture ended with its block, so this line finds no sink again.
    System::Log::warn("after", "dropped");
}

} // namespace
