/*
 * Runs tables of typed texts through the dialog input checks and compares the refusal each
 * returns, where nullopt means accepted. The number checks also write through a reference, so
 * their cases start from a known value and show whether a refused text still changed it. The last
 * test does the same for turning a key press into a key code.
 */
#include "foundation/string_util.h"
#include "ui/dialogs/dialog_checks.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

namespace {

using Dialog::Refusal;

const Refusal invalid0to100{"値が不正です", "(0 - 100)"};

TEST(DialogChecks, IntegersAreReadAsTheCLibraryReadsThemAndKeptEvenOutOfRange) {
    struct Case {
        const char* text;
        int minimum;
        int maximum;
        std::optional<Refusal> refusal;
        int stored; // the value afterwards (start 7)
    };
    // Three outcomes: leading digits are read and the rest ignored ("12abc" gives 12); a text with
    // no number, or one too large for int, is refused and leaves 7; a number that fits int but not
    // the range is refused yet stored (101). 2147483647 passes, while 2147483648 is one too many
    // for int and so leaves 7.
    const Case cases[] = {
        {"12abc", 0, 100, std::nullopt, 12},
        {"  42", 0, 100, std::nullopt, 42},
        {"+5", 0, 100, std::nullopt, 5},
        {"", 0, 100, invalid0to100, 7},
        {"abc", 0, 100, invalid0to100, 7},
        {"99999999999", 0, 100, invalid0to100, 7},
        {"101", 0, 100, invalid0to100, 101},
        {"-5", -10, 10, std::nullopt, -5},
        {"-11", -10, 10, Refusal{"値が不正です", "(-10 - 10)"}, -11},
        {"2147483647", 0, 2147483647, std::nullopt, 2147483647},
        {"-2147483648", -2147483647 - 1, 0, std::nullopt, -2147483647 - 1},
        {"2147483648", 0, 2147483647, Refusal{"値が不正です", "(0 - 2147483647)"}, 7},
    };
    for (const auto& c : cases) {
        // Set again for each case, so that a 7 afterwards means this call stored nothing.
        int value = 7;
        EXPECT_EQ(Dialog::checkInteger(c.text, c.minimum, c.maximum, value), c.refusal) << c.text;
        EXPECT_EQ(value, c.stored) << c.text;
    }
}

TEST(DialogChecks, NumbersAreTrimmedAndReadWithoutRegardToTheLocale) {
    struct Case {
        const char* text;
        std::optional<Refusal> refusal;
        double stored; // start 9
    };
    const Refusal invalid{"値が不正です", "(0 - 10)"};
    // As with integers, a number outside the range is stored although refused (11, -0.5), and
    // trailing text is ignored ("4.5kg"). 1e999 is too large for a double and leaves 9.
    const Case cases[] = {
        {" 1.5 ", std::nullopt, 1.5}, {"2.5", std::nullopt, 2.5}, {"3", std::nullopt, 3}, {"1e1", std::nullopt, 10},
        {"4.5kg", std::nullopt, 4.5}, {"abc", invalid, 9},        {"", invalid, 9},       {"   ", invalid, 9},
        {"11", invalid, 11},          {"-0.5", invalid, -0.5},    {"1e999", invalid, 9},
    };
    // GTK sets the user's locale; a comma-decimal one must change nothing.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // Null when the locale is not installed; the current one then stays in force and the cases
    // below still run under it.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    for (const auto& c : cases) {
        double value = 9;
        EXPECT_EQ(Dialog::checkNumber(c.text, 0, 10, value), c.refusal) << c.text;
        EXPECT_EQ(value, c.stored) << c.text;
    }
    double value = 0;
    // Limits with a fraction and an exponent show how the range is written in the refusal: with a
    // point, also under the German locale.
    EXPECT_EQ(Dialog::checkNumber("x", -0.25, 1e20, value), (Refusal{"値が不正です", "(-0.25 - 1e+20)"}));
    // The number field shows its value the same way.
    EXPECT_EQ(System::formatNumber(2.5), "2.5");
    EXPECT_EQ(System::formatNumber(3.0), "3");
    // Must come before the skip, which returns from the test and would leave the locale switched
    // for later tests.
    std::setlocale(LC_ALL, previous.c_str());
    if (!german) GTEST_SKIP() << "de_DE.UTF-8 is not generated; checked under the C locale only";
}

TEST(DialogChecks, RequiredNameAndMoveAmountRefuseWithTheirTexts) {
    EXPECT_EQ(Dialog::checkRequired("", true), (Refusal{"必須項目です", ""}));
    // The flag decides: an empty text is refused only when it is true.
    EXPECT_EQ(Dialog::checkRequired("", false), std::nullopt);
    EXPECT_EQ(Dialog::checkRequired("a", true), std::nullopt);

    const Refusal badName{"使用できない文字が含まれています", "  \\ / :*? \"'<>|%=,."};
    for (const char* name :
         {"a.b", "a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a'b", "a<b", "a>b", "a|b", "a%b", "a=b", "a,b"})
        EXPECT_EQ(Dialog::checkName(name), badName) << name;
    // An empty name passes here; refusing it is left to checkRequired.
    for (const char* name : {"", "name", "名前 の-_!#"}) EXPECT_EQ(Dialog::checkName(name), std::nullopt) << name;

    struct Case {
        const char* text;
        bool accepted;
    };
    // Digits may be followed by a fraction or by an f, but not by both: "1.5" and "5f" pass,
    // "1.5f" does not. Nothing is trimmed ("5 "), and signs and full-width digits are refused.
    const Case amounts[] = {{"5f", true}, {"1", true}, {"1.5", true}, {"15", true},    {"1.5f", false}, {".5", false},
                            {"f", false}, {"", false}, {"5 ", false}, {"1..5", false}, {"-1", false},   {"１", false}};
    for (const auto& c : amounts)
        EXPECT_EQ(Dialog::checkMoveAmount(c.text),
                  c.accepted ? std::nullopt : std::optional(Refusal{"値が不正です", ""}))
            << c.text;
}

// A key press in a key field: Ctrl 0x4000, Shift 0x2000, Alt 0x1000; the modifier keys themselves
// change nothing; a key without a name clears the field.
TEST(DialogKeyCode, PressesBecomeCodesWithTheirModifiers) {
    // Stands in for the key name lookup: 0xFF is the one key without a name.
    const auto named = [](unsigned key) { return key != 0xFF; };
    struct Case {
        unsigned key;
        bool control, shift, alt;
        std::optional<int> code;
    };
    // The modifier bits are added to the key: 0x4000 + 0x2000 + 0x41 = 0x6041. No code (nullopt)
    // and code 0 are different results: the first leaves the field as it is, the second clears it,
    // and 0xFF gives a plain 0 even with Ctrl held.
    const Case cases[] = {
        {'A', true, true, false, 0x6041},        {'A', false, false, false, 0x41},
        {0x70, false, false, true, 0x1070},      {16, true, false, false, std::nullopt},
        {17, false, false, false, std::nullopt}, {18, false, true, false, std::nullopt},
        {0xFF, true, false, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dialog::keyCodeOfPress(c.key, c.control, c.shift, c.alt, named), c.code) << c.key;
}

} // namespace
