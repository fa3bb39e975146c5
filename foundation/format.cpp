#include "foundation/format.h"

#include "foundation/string_util.h"

#include <fmt/args.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>

namespace System {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number at text[i] (i moves behind it); any value beyond formatFieldLimit reads as one more.
long long readFieldNumber(std::string_view text, std::size_t& i) {
    long long value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        value = std::min(value * 10 + (text[i] - '0'), formatFieldLimit + 1);
    return value;
}

// Walks the printf conversions as fmt::sprintf reads them: "%" [argument "$"] [flags] [width or
// "*"] ["." precision or "*"] [length] conversion. Written widths and precisions must be within
// formatFieldLimit; with arguments, so must those that a "*" takes (the next argument, as in
// fmt). Without arguments, "*" is not checked.
bool printfFieldsWithinLimit(std::string_view text, const std::span<const std::optional<long long>>* arguments) {
    static constexpr std::string_view flags = "-+ #0";
    static constexpr std::string_view lengths = "hlLqjzt";
    std::size_t nextArgument = 0;
    // A negative width is a left-aligned field of that size; a negative precision is none.
    auto starWithin = [&](bool width) {
        if (!arguments) return true;
        if (nextArgument >= arguments->size() || !(*arguments)[nextArgument]) return false;
        long long value = *(*arguments)[nextArgument++];
        return value <= formatFieldLimit && (!width || value >= -formatFieldLimit);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (++i < text.size() && text[i] == '%') continue;
        bool positional = false;
        if (i < text.size() && isDigit(text[i])) {
            // An argument number ("%2$d") or a width.
            long long number = readFieldNumber(text, i);
            if (i < text.size() && text[i] == '$') {
                positional = true;
                ++i;
            } else if (number > formatFieldLimit) {
                return false;
            }
        }
        while (i < text.size() && flags.find(text[i]) != std::string_view::npos) ++i;
        if (i < text.size() && isDigit(text[i])) {
            if (readFieldNumber(text, i) > formatFieldLimit) return false;
        } else if (i < text.size() && text[i] == '*') {
            ++i;
            if (!starWithin(true)) return false;
        }
        if (i < text.size() && text[i] == '.') {
            ++i;
            if (i < text.size() && isDigit(text[i])) {
                if (readFieldNumber(text, i) > formatFieldLimit) return false;
            } else if (i < text.size() && text[i] == '*') {
                ++i;
                if (!starWithin(false)) return false;
            }
        }
        if (!positional) ++nextArgument;
        // The loop steps over the conversion letter.
        while (i < text.size() && lengths.find(text[i]) != std::string_view::npos) ++i;
    }
    return true;
}

// The value a "*" width or precision takes from an argument; none unless it is an integer.
std::optional<long long> fieldValue(const FormatArgument& argument) {
    std::optional<long long> field;
    if (!argument.integral()) return field;
    argument.visit([&field](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, bool>)
            field = value ? 1 : 0;
        else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>)
            field = value > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(value);
        else if constexpr (std::is_integral_v<T>)
            field = static_cast<long long>(value);
    });
    return field;
}

std::string printfFormat(std::string_view formatText, std::span<const FormatArgument> arguments) {
    fmt::dynamic_format_arg_store<fmt::printf_context> store;
    store.reserve(arguments.size(), 0);
    for (const auto& argument : arguments) {
        argument.visit([&store](const auto& value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, const char*>) {
                // Held by reference: the store would copy a C text into a string. A null one is
                // handed on as the text the formatter shows for it, since with a precision
                // ("%.2s") the formatter would read through the null pointer.
                static const char* const nullText = "(null)";
                if (value)
                    store.push_back(std::cref(value));
                else
                    store.push_back(std::cref(nullText));
            } else {
                store.push_back(value);
            }
        });
    }
    return fmt::vsprintf(formatText, store);
}

} // namespace

std::string formatArguments(std::string_view formatText, std::span<const FormatArgument> arguments) {
    std::vector<std::optional<long long>> fields;
    fields.reserve(arguments.size());
    for (const auto& argument : arguments) fields.push_back(fieldValue(argument));
    const std::span<const std::optional<long long>> fieldSpan(fields);
    std::string text;
    if (!printfFieldsWithinLimit(formatText, &fieldSpan)) {
        text = std::string(formatText);
    } else {
        try {
            text = printfFormat(formatText, arguments);
        } catch (const std::exception&) {
            text = std::string(formatText);
        }
    }
    if (text.size() > formatLimit) text = cutToCodePoints(text, formatLimit);
    return text;
}

std::vector<char> formatConversions(std::string_view formatText) {
    static constexpr std::string_view flags = "-+ #0'";
    static constexpr std::string_view lengths = "hlLqjzt";
    std::vector<char> conversions;
    for (std::size_t i = 0; i < formatText.size(); ++i) {
        if (formatText[i] != '%') continue;
        ++i;
        if (i < formatText.size() && formatText[i] == '%') continue;
        while (i < formatText.size() && flags.find(formatText[i]) != std::string_view::npos) ++i;
        while (i < formatText.size() && (std::isdigit(static_cast<unsigned char>(formatText[i])) ||
                                         formatText[i] == '*' || formatText[i] == '.')) {
            if (formatText[i] == '*') conversions.push_back('*');
            ++i;
        }
        while (i < formatText.size() && lengths.find(formatText[i]) != std::string_view::npos) ++i;
        if (i < formatText.size()) {
            char c = formatText[i];
            // Conversions that take the same argument kind count as one.
            if (c == 'i') c = 'd';
            if (c == 'S') c = 's';
            if (c == 'E' || c == 'g' || c == 'G' || c == 'e' || c == 'a' || c == 'A' || c == 'F') c = 'f';
            if (c == 'X' || c == 'o' || c == 'u' || c == 'x') c = 'd';
            conversions.push_back(c);
        } else {
            conversions.push_back('\0');
        }
    }
    return conversions;
}

bool sameConversions(std::string_view a, std::string_view b) { return formatConversions(a) == formatConversions(b); }

bool isUsableTranslation(std::string_view source, std::string_view translation) {
    return sameConversions(source, translation) && printfFieldsWithinLimit(translation, nullptr);
}

} // namespace System
