#pragma once
// Text conversion and the small string jobs many parts of the program share.
// Every string inside the program is UTF-8 in std::string; UTF-16 appears only where units cross
// a boundary defined in UTF-16 (the pipe protocol, plug-in records).
#include <fmt/printf.h>

#include <array>
#include <climits>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace System {

// UTF-8 -> UTF-16; ill-formed sequences become U+FFFD. Never fails on content.
std::u16string utf8ToWide(std::string_view utf8);
// UTF-16 -> UTF-8; unpaired surrogates become U+FFFD.
std::string wideToUtf8(std::u16string_view wide);
// UTF-8 -> the local code page of older files (CP932); unmappable characters become "?".
std::string toAnsiString(std::string_view utf8);
// The local code page of older files (CP932) -> UTF-8.
std::string fromAnsiString(std::string_view bytes);
// A file's text as UTF-8: kept as it is when it is valid UTF-8, else read as the local code page.
std::string decodeText(std::string_view bytes);

// Number of code points in UTF-8 text (each ill-formed byte counts as one).
std::size_t countCodePoints(std::string_view utf8);
// The text cut to at most maxCodePoints code points, never inside a character.
std::string cutToCodePoints(std::string_view utf8, std::size_t maxCodePoints);

// Replaces every occurrence of `from` (not empty) left to right; the inserted text is not rescanned.
void replaceAll(std::string& text, std::string_view from, std::string_view to);
// Replaces each "{name}" (at least one character, the nearest "}") by resolver(name).
void replacePlaceholders(std::string& text, const std::function<std::string(const std::string&)>& resolver);
// Removes blanks (U+0020 only) at both ends; a text of blanks becomes empty.
void trim(std::string& text);

// The pieces between separators, empty pieces included; an empty text gives one empty piece.
std::vector<std::string> split(std::string_view text, char separator);
std::vector<std::string> splitComma(std::string_view text);
// initial, then separator + element for each element: join({"b","c"}, "a", ',') == "a,b,c".
std::string join(const std::vector<std::string>& elements, std::string_view initial, char separator);

// Longest result of format(), in code points.
inline constexpr std::size_t formatLimit = 1023;
// Widest field width and longest precision that format() expands. Formats also come from language
// files: "%2147483647d" would take gigabytes before the result is cut.
inline constexpr long long formatFieldLimit = 1023;

namespace Detail {
// The value of an argument that a "*" width or precision may take; none for other types.
template <typename T>
std::optional<long long> fieldArgument(const T& value) {
    if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>)
        return value > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(value);
    else if constexpr (std::is_integral_v<T>)
        return static_cast<long long>(value);
    else
        return std::nullopt;
}
// True when no width or precision of the format, written or taken from an argument ("*"), is
// beyond formatFieldLimit, and every "*" takes an integer argument that exists.
bool fieldsWithinLimit(std::string_view formatText, std::span<const std::optional<long long>> arguments);
} // namespace Detail

// printf-style formatting without regard to the locale, cut to formatLimit code points.
// A format that does not fit its arguments gives the format text itself rather than failing,
// since formatting often happens while reporting another error; so does a format whose width or
// precision is beyond formatFieldLimit.
template <typename... Args>
std::string format(std::string_view formatText, const Args&... args) {
    std::string text;
    const std::array<std::optional<long long>, sizeof...(Args)> fieldArguments{Detail::fieldArgument(args)...};
    if (!Detail::fieldsWithinLimit(formatText, fieldArguments)) {
        text = std::string(formatText);
    } else {
        try {
            text = fmt::sprintf(formatText, args...);
        } catch (const std::exception&) {
            text = std::string(formatText);
        }
    }
    if (text.size() > formatLimit) text = cutToCodePoints(text, formatLimit);
    return text;
}

// The printf conversions of a format in order ("%5.2f" -> "f", "%%" skipped, "%ls" -> "s"), so
// that a translated format can be checked against its source text before it is used.
std::vector<char> formatConversions(std::string_view formatText);
// True when both formats take the same conversions in the same order.
bool sameConversions(std::string_view a, std::string_view b);
// True when a format read from a file can stand for its source text: the same conversions in the
// same order, and no written width or precision beyond formatFieldLimit.
bool isUsableTranslation(std::string_view source, std::string_view translation);

// "-01:02:05": sign, hours (any number of digits), minutes, seconds of the whole seconds.
std::string formatTime(double seconds);
// formatTime followed by "." and two digits of hundredths.
std::string formatTimePrecise(double seconds);
// "%f" with trailing zeros and a trailing "." removed; "." always the decimal point.
std::string formatNumber(double value);

// -1, 0 or 1 in natural, locale-aware order (file2 < file10; case, width and kana type ignored).
int compareNatural(std::string_view a, std::string_view b);

} // namespace System
