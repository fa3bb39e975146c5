/*
 * Decides whether the text of a field is acceptable, giving either nothing or the Refusal to show.
 * The numeric checks also hand back the number through a reference, and write it before testing
 * the range, so a caller may rely on it only after acceptance. Numbers are parsed by hand or with
 * from_chars, which keeps the locale out. The name and amount checks match patterns over code
 * points instead of UTF-8 bytes.
 */
#include "ui/dialogs/dialog_checks.h"

#include "foundation/format.h"
#include "platform/text/utf8.h"
#include "ui/window/shortcut_table.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <regex>
#include <string_view>

namespace Dialog {
namespace {

// White space as the C library's "C" locale knows it.
bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view skipSpace(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    return text.substr(i);
}

// The longest leading number, as strtod finds it: sign, decimal or "0x" hexadecimal digits with an
// exponent, or "inf"/"infinity"/"nan". Nothing when there is none; out of range gives ERANGE.
std::optional<double> readDouble(std::string_view text, bool& overflow) {
    overflow = false;
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // from_chars takes no sign of its own here (it was taken above) and no "0x".
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) return std::nullopt;
    auto format = std::chars_format::general;
    // Needs something after the prefix: a bare "0x" stays in the general format and reads as 0,
    // stopping at the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        format = std::chars_format::hex;
        text.remove_prefix(2);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
    // An unmoved end means no number was found; this is tested first because an out-of-range
    // number does move the end. Text after the number is not an error, so "12abc" reads as 12.
    if (end == text.data()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        overflow = true;
        return std::nullopt;
    }
    // The sign goes on last because it was cut off before the prefix test: "-0x10" is parsed as
    // hexadecimal 10, which is 16, and comes back as -16.
    return negative ? -value : value;
}

// With `whole` the pattern has to cover the entire text; without it, one match anywhere is enough.
bool matches(const std::wregex& pattern, const std::string& text, bool whole) {
    const std::wstring codes = Platform::Text::toCodePoints(text);
    return whole ? std::regex_match(codes, pattern) : std::regex_search(codes, pattern);
}

} // namespace

std::optional<Refusal> checkRequired(const std::string& text, bool required) {
    if (text.empty() && required) return Refusal{requiredMessage, {}};
    return std::nullopt;
}

// Reads " 42 min" as 42. With a range of 1 to 50, "75" is refused but still leaves 75 in `value`,
// while "abc" leaves `value` alone.
std::optional<Refusal> checkInteger(const std::string& text, int minimum, int maximum, int& value) {
    const Refusal refusal{invalidValueMessage, System::format("(%d - %d)", minimum, maximum)};
    std::string_view rest = skipSpace(text);
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    // Read into a wider number so that the int range decides overflow, as a 32-bit long would.
    long long read = 0;
    std::size_t digits = 0;
    bool overflow = false;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        if (!overflow) {
            read = read * 10 + (rest[digits] - '0');
            // Allows one more than INT_MAX because the sign is applied later and "-2147483648" has
            // to pass; without the minus the same digits are refused below. Once the flag is set
            // nothing more is accumulated, so the wide number cannot overflow however long the
            // text is.
            if (read > static_cast<long long>(INT_MAX) + 1) overflow = true;
        }
        ++digits;
    }
    if (digits == 0) return refusal;
    if (negative) read = -read;
    if (overflow || read > INT_MAX || read < INT_MIN) return refusal;
    value = static_cast<int>(read);
    if (value < minimum || value > maximum) return refusal;
    return std::nullopt;
}

std::optional<Refusal> checkNumber(const std::string& text, double minimum, double maximum, double& value) {
    const Refusal refusal{invalidValueMessage, System::format("(%.16lg - %.16lg)", minimum, maximum)};
    std::string_view trimmed = text;
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
    if (trimmed.empty()) return refusal;
    bool overflow = false;
    const auto read = readDouble(trimmed, overflow);
    if (!read) return refusal;
    value = *read;
    // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
    // refused.
    if (!(value >= minimum && value <= maximum)) return refusal;
    return std::nullopt;
}

// Finds a forbidden character at any position, so "a.b" is refused for its dot. Empty text passes;
// whether it is allowed is for checkRequired to decide.
std::optional<Refusal> checkName(const std::string& text) {
    static const std::wregex forbidden(LR"([\\/:*?"'<>|%=,.])");
    if (matches(forbidden, text, false)) return Refusal{invalidNameMessage, invalidNameHint};
    // A line break would add a line to the files names are stored in.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return Refusal{invalidNameMessage, invalidNameHint};
    return std::nullopt;
}

std::optional<Refusal> checkMoveAmount(const std::string& text) {
    // Accepts "12", "1.5" and "30f"; refuses "1.", ".5" and "1.5f", since a fraction needs digits
    // on both sides of the point and "f" follows whole numbers only.
    static const std::wregex amount(L"^[0-9]+([.]?[0-9]+|f)?$");
    if (!matches(amount, text, true)) return Refusal{invalidValueMessage, {}};
    return std::nullopt;
}

std::optional<int> keyCodeOfPress(unsigned virtualKey, bool control, bool shift, bool alt,
                                  const std::function<bool(unsigned virtualKey)>& hasName) {
    if (virtualKey >= 16 && virtualKey <= 18) return std::nullopt;
    // A key without a name gives 0 whatever modifiers are held, which differs from the empty
    // result above: the caller stores 0 but ignores an empty result.
    if (!hasName || !hasName(virtualKey)) return 0;
    // The mask keeps the key below the modifier bits, the lowest of which is 0x1000. Virtual key
    // 0x74 with Ctrl and Shift gives 0x4000 + 0x2000 + 0x74 = 0x6074.
    int code = static_cast<int>(virtualKey & 0xFFF);
    if (control) code |= Window::ShortcutControl;
    if (shift) code |= Window::ShortcutShift;
    if (alt) code |= Window::ShortcutAlt;
    return code;
}

} // namespace Dialog
