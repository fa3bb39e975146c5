/*
 * Reads numbers with std::from_chars, which ignores the locale but accepts neither leading white
 * space nor a plus sign, so both are skipped by hand first. Its error codes become exceptions
 * carrying the texts that callers may show.
 */
#include "effect/number_text.h"

#include <charconv>
#include <stdexcept>

namespace Effect {
namespace {

template <typename Integer>
Integer parseDecimalInteger(std::string_view text, const char* invalid, const char* outOfRange) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // For " -12px", at stops at 2 and digits at 4, so the result is -12 and "px" is ignored.
    std::size_t digits = at;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // Catches empty text, blanks alone and a lone sign, which leaves overflow as the only error
    // from_chars can report below.
    if (digits == at) throw std::invalid_argument(invalid);
    // The sign is read together with the digits so that the most negative value still fits.
    std::string number = negative ? "-" : "";
    number.append(text.substr(at, digits - at));
    Integer value = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) throw std::out_of_range(outOfRange);
    return value;
}

} // namespace

int parseDecimalInt(std::string_view text) {
    return parseDecimalInteger<int>(text, "invalid stoi argument", "stoi argument out of range");
}

long long parseDecimalLongLong(std::string_view text) {
    return parseDecimalInteger<long long>(text, "invalid stoll argument", "stoll argument out of range");
}

double parseDecimalDouble(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    // from_chars takes a minus sign but no plus sign.
    if (at + 1 < text.size() && text[at] == '+' && text[at + 1] != '-') ++at;
    // "+-5" keeps its plus, so from_chars rejects it instead of reading -5.
    double value = 0.0;
    auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (result.ec == std::errc::invalid_argument) throw std::invalid_argument("invalid stod argument");
    if (result.ec == std::errc::result_out_of_range) throw std::out_of_range("stod argument out of range");
    return value;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace Effect
