#include "foundation/format.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

// What the formatter answers when it is given the arguments directly; a format that does not fit
// them gives the format text, as System::format does.
template <typename... Args>
std::string direct(std::string_view format, const Args&... args) {
    try {
        return fmt::sprintf(format, args...);
    } catch (const std::exception&) {
        return std::string(format);
    }
}

struct Case {
    const char* call;
    std::string formatted;
    std::string expected;
};

#define SAME_AS_DIRECT(...)                                                                                            \
    Case { #__VA_ARGS__, System::format(__VA_ARGS__), direct(__VA_ARGS__) }

enum Plain { PlainSeven = 7 };

// System::format hands its arguments on as typed values: each type must reach the formatter as the
// formatter would take it itself (the width and signedness of integers, bool, char, C texts).
TEST(Format, EveryArgumentTypeFormatsAsTheFormatterTakesIt) {
    const char* text = "text";
    const char* nullText = nullptr;
    char buffer[] = "buffer";
    const std::string string = "string";
    const std::string_view view = std::string_view("viewed text").substr(0, 6); // not NUL-terminated
    int value = 5;
    const Case cases[] = {
        SAME_AS_DIRECT("%d %x %u %o", -1, -1, -1, -1),
        SAME_AS_DIRECT("%d %x %u", -1LL, -1LL, -1LL),
        SAME_AS_DIRECT("%d %x", -1L, -1L),
        SAME_AS_DIRECT("%d %x", std::numeric_limits<unsigned long>::max(), std::numeric_limits<unsigned long>::max()),
        SAME_AS_DIRECT("%d %x %u", std::numeric_limits<unsigned>::max(), 4000000000u, 7u),
        SAME_AS_DIRECT("%d %x", static_cast<short>(-2), static_cast<short>(-2)),
        SAME_AS_DIRECT("%d %x", static_cast<unsigned short>(65535), static_cast<unsigned short>(65535)),
        SAME_AS_DIRECT("%d %x %c", static_cast<signed char>(-3), static_cast<signed char>(-3),
                       static_cast<signed char>(65)),
        SAME_AS_DIRECT("%d %x %c", static_cast<unsigned char>(200), static_cast<unsigned char>(200),
                       static_cast<unsigned char>(66)),
        SAME_AS_DIRECT("%hhd %hd %ld %lld", 300, 70000, 5, 6),
        SAME_AS_DIRECT("%zu %lld", std::size_t{42}, std::int64_t{-42}),
        SAME_AS_DIRECT("%s %d %s", true, false, false),
        SAME_AS_DIRECT("%c %d %s", 'x', 'x', 'x'),
        SAME_AS_DIRECT("%f %.2f %g %e", 1.5f, 2.25, 1e20, 0.5L),
        SAME_AS_DIRECT("%5.1f|%-8.3e|%+g", -3.25, 12345.678, 0.0),
        SAME_AS_DIRECT("%s %s %s %s", text, buffer, "literal", string),
        SAME_AS_DIRECT("[%s] [%10s] [%.3s]", view, view, view),
        SAME_AS_DIRECT("%s|%8s|%-7s|", nullText, nullText, nullText),
        SAME_AS_DIRECT("%p %p", static_cast<const void*>(&value), nullptr),
        SAME_AS_DIRECT("%d %x", PlainSeven, PlainSeven),
        // Formats that do not fit their arguments.
        SAME_AS_DIRECT("%d", string),
        SAME_AS_DIRECT("%s %s", 1),
        SAME_AS_DIRECT("%d %d", 1, 2, 3),
        SAME_AS_DIRECT("%s", 2.5),
        SAME_AS_DIRECT("%c", string),
        SAME_AS_DIRECT("%3$s %1$d", 1, 2),
        SAME_AS_DIRECT("100%% of %s", "it"),
        SAME_AS_DIRECT("no conversion"),
        SAME_AS_DIRECT("stray %"),
    };
    for (const auto& c : cases) EXPECT_EQ(c.formatted, c.expected) << c.call;
}

// A null C text reads as "(null)", also where a precision cuts it (the formatter alone would read
// through the null pointer there).
TEST(Format, NullCTextWithAPrecisionIsCutLikeAnyText) {
    const char* nullText = nullptr;
    EXPECT_EQ(System::format("%.2s|%.*s|%8.3s|", nullText, 10, nullText, nullText), "(n|(null)|     (nu|");
}

// A "*" width takes an integer argument of any width, and never an enumerator or a text.
TEST(Format, StarWidthsTakeIntegerArguments) {
    EXPECT_EQ(System::format("%*d|", static_cast<short>(4), 1), "   1|");
    EXPECT_EQ(System::format("%*d|", 4ULL, 1), "   1|");
    EXPECT_EQ(System::format("%*d|", static_cast<char>(3), 1), "  1|");
    EXPECT_EQ(System::format("%*d|", PlainSeven, 1), "%*d|");
    EXPECT_EQ(System::format("%.*f", true, 1.75), "1.8");
}

} // namespace
