#include "app/process_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Fields 3 to 21 of a stat line, then the start time and two more.
std::string statLine(const std::string& name, const std::string& startTime) {
    return "4242 (" + name + ") S 1 4242 4242 0 -1 4194560 120 0 0 0 3 1 0 0 20 0 7 0 " + startTime +
           " 123456789 2048\n";
}

TEST(ProcessClock, ReadsTheStartTimeAfterTheLastParenthesis) {
    struct Case {
        const char* what;
        std::string line;
        std::optional<unsigned long long> ticks;
    };
    const Case cases[] = {
        {"plain name", statLine("lumora2", "6679894"), 6679894ull},
        {"name with spaces", statLine("a b c", "17"), 17ull},
        {"name with parentheses", statLine("x) S 1 2 (y", "99"), 99ull},
        {"no name", "4242 S 1 2 3", std::nullopt},
        {"too few fields", "4242 (lumora2) S 1 4242", std::nullopt},
        {"not a number", statLine("lumora2", "12x"), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(App::startTicksFromStat(c.line), c.ticks) << c.what;
}

// This test process started before the test ran, and not before the machine did.
TEST(ProcessClock, CountsThisProcessFromItsStart) {
    const auto first = App::millisecondsSinceExec();
    ASSERT_TRUE(first.has_value());
    EXPECT_GE(*first, 0.0);
    const auto second = App::millisecondsSinceExec();
    ASSERT_TRUE(second.has_value());
    EXPECT_GE(*second, *first);
}

} // namespace
