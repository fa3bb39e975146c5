#pragma once
// printf-style formatting of the program's texts (messages, notes, log lines) and the checks of
// formats read from files. The arguments reach the formatter as a short list of typed values, so
// this header stays light: the log and exception headers include it, and with them nearly every
// file of the program.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace System {

// Longest result of format(), in code points.
inline constexpr std::size_t formatLimit = 1023;
// Widest field width and longest precision that format() expands. Formats also come from language
// files: "%2147483647d" would take gigabytes before the result is cut.
inline constexpr long long formatFieldLimit = 1023;

// One argument of format(). It keeps the type that the printf conversions tell apart: "%x" of an
// int -1 is "ffffffff", of a long long -1 sixteen digits; "%s" of a bool is "true". Smaller
// integers widen to int or unsigned, long to long long, as the formatter itself would take them.
class FormatArgument {
public:
    template <typename T>
    FormatArgument(const T& value) { // implicit: built from each argument of format()
        integral_ = std::is_integral_v<T>;
        if constexpr (std::is_same_v<T, bool>) {
            kind_ = Kind::Bool;
            bool_ = value;
        } else if constexpr (std::is_same_v<T, char>) {
            kind_ = Kind::Char;
            char_ = value;
        } else if constexpr (std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
                             std::is_same_v<T, char32_t>) {
            static_assert(!sizeof(T), "System::format takes UTF-8 text only");
        } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) <= sizeof(int)) {
            kind_ = Kind::Int;
            int_ = value;
        } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
            kind_ = Kind::LongLong;
            longLong_ = value;
        } else if constexpr (std::is_integral_v<T> && sizeof(T) <= sizeof(unsigned)) {
            kind_ = Kind::Unsigned;
            unsigned_ = value;
        } else if constexpr (std::is_integral_v<T>) {
            kind_ = Kind::UnsignedLongLong;
            unsignedLongLong_ = value;
        } else if constexpr (std::is_enum_v<T>) {
            static_assert(std::is_convertible_v<T, int>, "a scoped enumeration is formatted through its number");
            *this = FormatArgument(static_cast<std::underlying_type_t<T>>(value));
            integral_ = false; // an enumerator never stands for a "*" width
        } else if constexpr (std::is_same_v<T, float>) {
            kind_ = Kind::Float;
            float_ = value;
        } else if constexpr (std::is_same_v<T, double>) {
            kind_ = Kind::Double;
            double_ = value;
        } else if constexpr (std::is_same_v<T, long double>) {
            kind_ = Kind::LongDouble;
            longDouble_ = value;
        } else if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, void*> ||
                             std::is_same_v<T, const void*>) {
            kind_ = Kind::Pointer;
            pointer_ = value;
        } else if constexpr (std::is_convertible_v<const T&, const char*>) {
            kind_ = Kind::CString;
            cString_ = value; // a C text or a character array; may be null
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            kind_ = Kind::String;
            string_ = std::string_view(value);
        } else {
            static_assert(!sizeof(T), "System::format cannot format an argument of this type");
        }
    }

    // Calls visitor(value) with the value as its own type, a reference into this argument (which
    // lives only for one call of format()).
    template <typename Visitor>
    void visit(Visitor&& visitor) const {
        switch (kind_) {
        case Kind::Int: visitor(int_); break;
        case Kind::Unsigned: visitor(unsigned_); break;
        case Kind::LongLong: visitor(longLong_); break;
        case Kind::UnsignedLongLong: visitor(unsignedLongLong_); break;
        case Kind::Bool: visitor(bool_); break;
        case Kind::Char: visitor(char_); break;
        case Kind::Float: visitor(float_); break;
        case Kind::Double: visitor(double_); break;
        case Kind::LongDouble: visitor(longDouble_); break;
        case Kind::CString: visitor(cString_); break;
        case Kind::String: visitor(string_); break;
        case Kind::Pointer: visitor(pointer_); break;
        }
    }

    // True when the argument was given as an integer type, so that a "*" width may take it.
    bool integral() const { return integral_; }

private:
    enum class Kind : unsigned char {
        Int,
        Unsigned,
        LongLong,
        UnsignedLongLong,
        Bool,
        Char,
        Float,
        Double,
        LongDouble,
        CString,
        String,
        Pointer,
    };
    Kind kind_ = Kind::Int;
    bool integral_ = false;
    union {
        int int_ = 0;
        unsigned unsigned_;
        long long longLong_;
        unsigned long long unsignedLongLong_;
        bool bool_;
        char char_;
        float float_;
        double double_;
        long double longDouble_;
        const char* cString_;
        std::string_view string_;
        const void* pointer_;
    };
};

// format() over arguments already listed.
std::string formatArguments(std::string_view formatText, std::span<const FormatArgument> arguments);

// printf-style formatting without regard to the locale, cut to formatLimit code points.
// A format that does not fit its arguments gives the format text itself rather than failing,
// since formatting often happens while reporting another error; so does a format whose width or
// precision is beyond formatFieldLimit.
template <typename... Args>
std::string format(std::string_view formatText, const Args&... args) {
    const std::array<FormatArgument, sizeof...(Args)> arguments{FormatArgument(args)...};
    return formatArguments(formatText, arguments);
}

// The printf conversions of a format in order ("%5.2f" -> "f", "%%" skipped, "%ls" -> "s"), so
// that a translated format can be checked against its source text before it is used.
std::vector<char> formatConversions(std::string_view formatText);
// True when both formats take the same conversions in the same order.
bool sameConversions(std::string_view a, std::string_view b);
// True when a format read from a file can stand for its source text: the same conversions in the
// same order, and no written width or precision beyond formatFieldLimit.
bool isUsableTranslation(std::string_view source, std::string_view translation);

} // namespace System
