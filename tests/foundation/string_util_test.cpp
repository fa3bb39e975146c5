/*
 * Checks the text helpers of System: number, time and printf-style formatting, conversion checks
 * for translated formats, replacing, trimming, splitting, encoding changes and natural ordering.
 * The larger tests walk a local table of cases and stream the input into the failure message, so a
 * failing row can be found without a debugger. The replacing and trimming helpers change their
 * argument in place, so those loops copy the row into a fresh string first. The formatting tests
 * depend on two limits that act separately: one on a single field's width or precision, one on the
 * length of the whole result.
 */
#include "foundation/format.h"
#include "foundation/string_util.h"

#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// The rows run twice, first under the locale the test starts with and then while the comma guard
// is in scope, so a decimal comma leaking into the output shows up as a difference. GTEST_SKIP
// leaves the test at once, so without such a locale the later checks do not run, but the first
// pass has already counted.
TEST(FormatNumber, TrimsZerosWithoutRegardToTheLocale) {
    struct Case {
        double value;
        const char* text;
    };
    // Zeros go only after the decimal point: 100.0 stays "100". A value too small for the digits
    // kept loses its digits but not its sign, so -1e-7 gives "-0".
    const Case cases[] = {{1.5, "1.5"}, {2.0, "2"}, {0.25, "0.25"}, {1e-7, "0"}, {-1e-7, "-0"}, {100.0, "100"}};
    for (const auto& c : cases) EXPECT_EQ(System::formatNumber(c.value), c.text) << c.value;
    TestSupport::CommaDecimalLocale comma;
    if (!comma.available()) GTEST_SKIP() << "no comma-decimal locale installed";
    for (const auto& c : cases) EXPECT_EQ(System::formatNumber(c.value), c.text) << c.value;
    EXPECT_EQ(System::format("%.2f", 12.5), "12.50");
    EXPECT_EQ(System::formatTimePrecise(3725.5), "01:02:05.50");
}

TEST(FormatTime, SignHoursMinutesSecondsAndHundredths) {
    struct Case {
        double seconds;
        const char* plain;
        const char* precise;
    };
    // The sign is written once in front and the parts come from the magnitude: -61 is one minute
    // and one second, "-00:01:01". The plain form drops the fraction instead of rounding, so
    // 3725.9 ends in 05, and -0.25 still shows its minus. Hours do not wrap at a day: 360000 /
    // 3600 gives "100:00:00".
    const Case cases[] = {
        {3725.9, "01:02:05", "01:02:05.90"},     {-61.0, "-00:01:01", "-00:01:01.00"},
        {360000.0, "100:00:00", "100:00:00.00"}, {3725.5, "01:02:05", "01:02:05.50"},
        {-0.25, "-00:00:00", "-00:00:00.25"},    {0.0, "00:00:00", "00:00:00.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(System::formatTime(c.seconds), c.plain) << c.seconds;
        EXPECT_EQ(System::formatTimePrecise(c.seconds), c.precise) << c.seconds;
    }
}

TEST(Format, PrintfFormatsCutOnACharacterBoundary) {
    EXPECT_EQ(System::format("delete object num=%d", 3), "delete object num=3");
    // A std::string goes straight to "%s" here, which a plain C variadic call could not take.
    EXPECT_EQ(System::format("%s-%s", std::string("a"), "b"), "a-b");
    EXPECT_EQ(System::format("%d%%", 50), "50%");
    // A format that does not fit its arguments gives the format text, never an exception.
    EXPECT_EQ(System::format("%d", std::string("x")), "%d");

    std::string ascii(2000, 'a');
    // The result is limited to 1023 characters, whatever the length of the arguments.
    EXPECT_EQ(System::format("%s", ascii).size(), 1023u);
    // "あ" is three bytes: the cut keeps 1023 whole characters.
    std::string kana;
    for (int i = 0; i < 1100; ++i) kana += "あ";
    // 1100 characters are 3300 bytes. The limit counts code points, so 1023 of them remain, which
    // is 3069 bytes; a cut counted in bytes would leave far fewer.
    std::string cut = System::format("%s", kana);
    EXPECT_EQ(System::countCodePoints(cut), 1023u);
    EXPECT_EQ(cut.size(), 1023u * 3);
}

// Wider fields and longer precisions than formatFieldLimit are not expanded: the format text is
// given back, as for a format that does not fit its arguments.
TEST(Format, WidthsAndPrecisionsBeyondTheLimitGiveTheFormatText) {
    using Call = std::function<std::string(const std::string&)>;
    // The rows pass arguments of different types and number, which a table cannot hold directly,
    // so each row wraps its own call to format() in a function taking the format text.
    struct Case {
        std::string format;
        std::string expected; // empty: the format text itself
        Call call;
    };
    // 1023 is the largest width or precision expanded and 1024 the first refused. One refused
    // field gives back the whole format text, even when an earlier "%s" was fine. The "*" rows use
    // extreme values because negating the smallest long long overflows and the largest unsigned
    // value turns into -1 when narrowed to a signed type. A negative "*" width means left
    // alignment, so -5 with 42 gives "42   ". "%.1023f" of 1.0 is within the field limit but
    // yields 1025 characters, so the limit on the whole result cuts it to 1023.
    const Case cases[] = {
        {"%1024d", "", [](auto& f) { return System::format(f, 5); }},
        {"%2147483647d", "", [](auto& f) { return System::format(f, 5); }},
        {"%5000s", "", [](auto& f) { return System::format(f, std::string("x")); }},
        {"%-5000d|", "", [](auto& f) { return System::format(f, 1); }},
        {"%05000d", "", [](auto& f) { return System::format(f, 1); }},
        {"%.5000f", "", [](auto& f) { return System::format(f, 1.0); }},
        {"%.5000d", "", [](auto& f) { return System::format(f, 1); }},
        {"%8.5000f", "", [](auto& f) { return System::format(f, 1.0); }},
        {"%1$5000d", "", [](auto& f) { return System::format(f, 1); }},
        {"%s %1024d", "", [](auto& f) { return System::format(f, std::string("a"), 1); }},
        {"%*d", "", [](auto& f) { return System::format(f, 2147483647, 5); }},
        {"%*d", "", [](auto& f) { return System::format(f, -5000, 5); }},
        {"%*d", "", [](auto& f) { return System::format(f, std::numeric_limits<long long>::min(), 5); }},
        {"%*d", "", [](auto& f) { return System::format(f, std::numeric_limits<unsigned long long>::max(), 5); }},
        {"%.*f", "", [](auto& f) { return System::format(f, 5000, 1.0); }},
        {"%d %*d", "", [](auto& f) { return System::format(f, 1, 5000, 5); }},
        {"%*d", "", [](auto& f) { return System::format(f, 5); }}, // "*" without its argument
        {"%*d", "", [](auto& f) { return System::format(f, std::string("5"), 5); }}, // "*" taking a text
        // Within the limit, and "*" with its usual meanings.
        {"%1023d", std::string(1022, ' ') + "7", [](auto& f) { return System::format(f, 7); }},
        {"%.1023f", ("1." + std::string(1023, '0')).substr(0, 1023), [](auto& f) { return System::format(f, 1.0); }},
        {"%*d", "   42", [](auto& f) { return System::format(f, 5, 42); }},
        {"%*d|", "42   |", [](auto& f) { return System::format(f, -5, 42); }},
        {"%.*f", "1.50", [](auto& f) { return System::format(f, 2u, 1.5); }},
        {"%2$d %1$d", "7 5", [](auto& f) { return System::format(f, 5, 7); }},
        {"%%5000%%", "%5000%", [](auto& f) { return System::format(f); }},
    };
    // An empty expectation stands for the format text, so a row that should produce an empty
    // string cannot be written in this table.
    for (const auto& c : cases) EXPECT_EQ(c.call(c.format), c.expected.empty() ? c.format : c.expected) << c.format;
}

TEST(FormatConversions, TranslatedFormatsAreCheckedAgainstTheSource) {
    EXPECT_TRUE(System::sameConversions("delete %d objects", "%d 個のオブジェクトを削除"));
    // Width and precision may differ between source and translation, since they do not change
    // which argument is read; "%%" reads none and is not compared.
    EXPECT_TRUE(System::sameConversions("%s: %5.2f%%", "%s = %.1f %%"));
    EXPECT_FALSE(System::sameConversions("%d objects", "%s objects"));
    // An additional conversion is refused, as it would read an argument the caller never passed.
    EXPECT_FALSE(System::sameConversions("%d", "%d %n"));
    EXPECT_FALSE(System::sameConversions("name", "%s"));
    // Flags, width digits and length modifiers are dropped, so "%-08lld" counts as 'd'. "*" gets
    // an entry of its own because it uses up an argument, and "%%" gets none.
    EXPECT_EQ(System::formatConversions("%-08lld %*d %%"), (std::vector<char>{'d', '*', 'd'}));

    // A translation from a file may not ask for fields wider than formatFieldLimit.
    EXPECT_TRUE(System::isUsableTranslation("%d objects", "%1023d objects"));
    EXPECT_TRUE(System::isUsableTranslation("%*d", "%*d")); // the width is checked when it is used
    EXPECT_FALSE(System::isUsableTranslation("%d objects", "%2147483647d objects"));
    // Precision is bounded like width, with 1024 again the first value refused.
    EXPECT_FALSE(System::isUsableTranslation("%f", "%.1024f"));
    // The leading 0 is a flag, so the width read here is 1024.
    EXPECT_FALSE(System::isUsableTranslation("%s: %d", "%s: %01024d"));
    EXPECT_FALSE(System::isUsableTranslation("%d objects", "%s objects"));
}

TEST(ReplaceAll, DoesNotRescanInsertedText) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* result;
    };
    // With "a" replaced by "aa", scanning the inserted text again would never end; going on behind
    // it turns three letters into six. An empty search text matches at no position and leaves the
    // text unchanged.
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa"}, {"abcabc", "bc", "", "aa"}, {"abc", "x", "y", "abc"},
        {"", "a", "b", ""},           {"abc", "", "x", "abc"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        System::replaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.result) << c.text;
    }
}

TEST(ReplacePlaceholders, NamesBetweenBraces) {
    // Despite its name this changes no case: it puts the name in angle brackets, so the result
    // shows exactly which characters were taken as the name.
    auto upper = [](const std::string& name) { return "<" + name + ">"; };
    struct Case {
        const char* text;
        const char* result;
    };
    // A name is at least one character and runs to the nearest closing brace after that. In "{}}"
    // the first "}" is therefore the name and the second one closes it, while "{}" has nothing
    // left to close it.
    const Case cases[] = {
        {"{a} and {b}", "<a> and <b>"},
        {"{}", "{}"}, // needs at least one character
        {"{a{b}", "<a{b>"}, // the nearest closing brace
        {"{a}{a}", "<a><a>"}, // every occurrence of the first match
        {"{}}", "<}>"}, // the first character may be a brace
        {"{a\nb}", "{a\nb}"}, // no line breaks inside a name
        {"{名前}", "<名前>"},
        {"no braces", "no braces"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        System::replacePlaceholders(text, upper);
        EXPECT_EQ(text, c.result) << c.text;
    }
    // The resolver's output is not scanned again.
    std::string text = "{x}";
    // The result looks like a placeholder itself, and a second scan would keep replacing "{y}"
    // with "{y}".
    System::replacePlaceholders(text, [](const std::string&) { return std::string("{y}"); });
    EXPECT_EQ(text, "{y}");
}

TEST(Trim, BlanksOnlyAtBothEnds) {
    struct Case {
        const char* text;
        const char* result;
    };
    // Only spaces count as blanks: tabs stay, and a text of nothing but spaces becomes empty.
    const Case cases[] = {{"  a b  ", "a b"}, {"", ""}, {"   ", ""}, {"\ta\t", "\ta\t"}, {"x", "x"}};
    for (const auto& c : cases) {
        std::string text = c.text;
        System::trim(text);
        EXPECT_EQ(text, c.result) << '"' << c.text << '"';
    }
}

TEST(SplitJoin, EmptyPiecesKept) {
    using V = std::vector<std::string>;
    // The number of pieces is the number of separators plus one, so three commas give four pieces,
    // the last one empty.
    EXPECT_EQ(System::split("a,,b,", ','), (V{"a", "", "b", ""}));
    // By the same rule an empty text gives one empty piece, not an empty list.
    EXPECT_EQ(System::split("", ','), (V{""}));
    EXPECT_EQ(System::split("abc", ','), (V{"abc"}));
    EXPECT_EQ(System::splitComma(",x"), (V{"", "x"}));
    EXPECT_EQ(System::split("1|2", '|'), (V{"1", "2"}));
    // The second argument becomes the first piece of the result and the list follows it, so an
    // empty list leaves that piece alone, without a separator.
    EXPECT_EQ(System::join({"b", "c"}, "a", ','), "a,b,c");
    EXPECT_EQ(System::join({}, "a", ','), "a");
}

TEST(Utf16, IllFormedInputBecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string wide;
    };
    // In the overlong and surrogate rows each rejected byte gives its own U+FFFD, two and three of
    // them; a sequence cut off at the end gives one. U+1F3AC lies 0xF3AC above 0x10000, which
    // splits into the pair D83C DFAC.
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xFF", u"\uFFFD"},
        {"a\xC3", u"a\uFFFD"}, // cut sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"}, // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {"あ", u"あ"},
        {"\xF0\x9F\x8E\xAC", u"\U0001F3AC"}, // outside the basic plane: a surrogate pair
    };
    for (const auto& c : cases) EXPECT_EQ(System::utf8ToWide(c.utf8), c.wide) << c.utf8;

    EXPECT_EQ(System::wideToUtf8(u"\U0001F3ACあ"), "\xF0\x9F\x8E\xAC"
                                                   "あ");
    // The unpaired halves are given as numbers because a character literal may not name a
    // surrogate; the final 0 ends the string. Each half becomes U+FFFD, the bytes EF BF BD.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    // The literal is split because "\xBDb" would be read as one longer hex escape.
    EXPECT_EQ(System::wideToUtf8(lone), "a\xEF\xBF\xBD"
                                        "b\xEF\xBF\xBD");
}

TEST(CodePage, Cp932RoundTripAndUnmappableCharacters) {
    const std::string text = "シーン1 ぼかし ABC";
    const std::string cp932 = System::toAnsiString(text);
    EXPECT_EQ(cp932.substr(0, 2), "\x83\x56"); // シ
    // The text mixes two-byte characters with ASCII, so the round trip covers both lengths.
    EXPECT_EQ(System::fromAnsiString(cp932), text);
    // Characters the code page lacks become "?" each.
    EXPECT_EQ(System::toAnsiString("a\xF0\x9F\x8E\xAC"
                                   "b\xC3\xA5"),
              "a?b?");
    // A byte that is not valid UTF-8 ends up as "?" as well, just like a character the code page
    // lacks.
    EXPECT_EQ(System::toAnsiString("\xFF"), "?");
    EXPECT_EQ(System::toAnsiString(""), "");
    // A file's text: UTF-8 kept, otherwise read as CP932.
    EXPECT_EQ(System::decodeText("\xEF\xBB\xBF"
                                 "abc"),
              "\xEF\xBB\xBF"
              "abc");
    // The CP932 text starts with 0x83, which cannot begin a UTF-8 character, so the fallback is
    // taken.
    EXPECT_EQ(System::decodeText(cp932), text);
}

TEST(CompareNatural, NumbersCaseWidthAndKana) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // Runs of digits compare by value, so 2 sorts before 10 although '1' precedes '2'. Letter
    // case, full-width forms and the two kana scripts make no difference to the order.
    const Case cases[] = {
        {"file2", "file10", -1},     {"file10", "file2", 1}, {"ABC", "abc", 0},
        {"ＡＢＣ", "ABC", 0}, // full-width letters
        {"ひらがな", "ヒラガナ", 0}, {"a2", "a10", -1},      {"a", "b", -1},
    };
    // The result is compared exactly, so it has to be -1, 0 or 1 and not just carry the right
    // sign.
    for (const auto& c : cases) EXPECT_EQ(System::compareNatural(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

} // namespace
