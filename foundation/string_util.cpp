/*
 * Converts, measures, cuts, searches and formats text held as UTF-8 bytes. The functions that walk
 * code points share one convention: decodeUtf8 returns the length of the sequence at an index, and
 * 0 stands for a byte that does not decode, which is then passed over singly so that the walk ends
 * on damaged input too. Splitting at an ASCII separator and trimming work on plain bytes, because
 * ASCII values do not occur inside a multi-byte sequence. The code here keeps no state between
 * calls.
 */
#include "foundation/string_util.h"

#include "platform/text/code_page.h"
#include "platform/text/collator.h"
#include "platform/text/utf8.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>

namespace System {
namespace {

using Platform::Text::appendUtf8;
using Platform::Text::decodeUtf8;

constexpr char16_t replacementCharacter = 0xFFFD;

// Length of the line terminator (as ECMAScript's "." excludes) at text[i], else 0.
std::size_t lineTerminatorLength(std::string_view text, std::size_t i) {
    if (text[i] == '\n' || text[i] == '\r') return 1;
    // These are U+2028 and U+2029. compare() shortens its range at the end of the text, so a
    // cut-off sequence simply differs.
    if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) return 3;
    return 0;
}

// The leftmost match of "\{(.+?)\}" at or after `from`: {start, length}, or start == npos.
std::pair<std::size_t, std::size_t> findPlaceholder(std::string_view text, std::size_t from) {
    // When a line ends or the text runs out before a closing brace, the search starts again at the
    // next opening brace.
    for (std::size_t open = text.find('{', from); open != std::string_view::npos; open = text.find('{', open + 1)) {
        std::size_t i = open + 1;
        bool first = true;
        while (i < text.size()) {
            if (lineTerminatorLength(text, i)) break;
            // The name needs at least one character: "{}" alone is no match, while "{}}" matches
            // with the name "}".
            if (!first && text[i] == '}') return {open, i - open + 1};
            char32_t ignored;
            std::size_t length = decodeUtf8(text, i, ignored);
            i += length ? length : 1;
            first = false;
        }
    }
    return {std::string_view::npos, 0};
}

void appendTwoDigits(std::string& out, long long value) {
    if (value < 10) out += '0';
    out += std::to_string(value);
}

// Truncates instead of rounding, and lets the hours grow past two digits: 3661.5 gives "01:01:01",
// 360000 gives "100:00:00" and -5 gives "-00:00:05".
std::string formatClock(double seconds, bool hundredths) {
    double magnitude = std::fabs(seconds);
    long long whole = static_cast<long long>(magnitude);
    std::string text = seconds < 0 ? "-" : "";
    appendTwoDigits(text, whole / 3600);
    text += ':';
    appendTwoDigits(text, (whole / 60) % 60);
    text += ':';
    appendTwoDigits(text, whole % 60);
    if (hundredths) {
        text += '.';
        // 59.999 gives 5999 and so ".99"; rounding up here would disagree with the seconds already
        // written.
        appendTwoDigits(text, static_cast<long long>(magnitude * 100.0) % 100);
    }
    return text;
}

} // namespace

std::u16string utf8ToWide(std::string_view utf8) {
    std::u16string out;
    // Enough for any input, as a sequence never yields more units than it has bytes.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c;
        std::size_t length = decodeUtf8(utf8, i, c);
        if (length == 0) {
            out += replacementCharacter;
            ++i;
            continue;
        }
        i += length;
        if (c >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give
            // 0xD83D and lower ten bits 0x200 give 0xDE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string wideToUtf8(std::u16string_view wide) {
    std::string out;
    // One unit needs at most three bytes; a surrogate pair needs four for its two units.
    out.reserve(wide.size() * 3);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            // The low half is already used; without this step it would be seen again as a lone
            // surrogate.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = replacementCharacter;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string toAnsiString(std::string_view utf8) { return Platform::Text::utf8ToCp932(utf8); }

std::string fromAnsiString(std::string_view bytes) { return Platform::Text::cp932ToUtf8(bytes); }

std::string decodeText(std::string_view bytes) {
    // UTF-8 is tested first, so bytes that are valid in both encodings are read as UTF-8.
    if (Platform::Text::isValidUtf8(bytes)) return std::string(bytes);
    return fromAnsiString(bytes);
}

// A byte that does not decode counts as one, just as cutToCodePoints counts it, so the two agree
// on damaged text.
std::size_t countCodePoints(std::string_view utf8) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size(); ++count) {
        char32_t ignored;
        std::size_t length = decodeUtf8(utf8, i, ignored);
        i += length ? length : 1;
    }
    return count;
}

// The cut falls between sequences: "aéb" cut to 2 keeps three bytes.
std::string cutToCodePoints(std::string_view utf8, std::size_t maxCodePoints) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < utf8.size() && count < maxCodePoints; ++count) {
        char32_t ignored;
        std::size_t length = decodeUtf8(utf8, i, ignored);
        i += length ? length : 1;
    }
    return std::string(utf8.substr(0, i));
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // An empty pattern matches everywhere, and the loop would not end.
    if (from.empty()) return;
    // Continues behind the inserted text, so replacing "a" by "aa" in "aba" gives "aabaa" and
    // stops. Neither view may point into text, which changes on the way.
    for (std::size_t position = text.find(from); position != std::string::npos;
         position = text.find(from, position + to.size())) {
        text.replace(position, from.size(), to);
    }
}

void replacePlaceholders(std::string& text, const std::function<std::string(const std::string&)>& resolver) {
    // Placeholders are sought in this copy, so names that occur only in inserted text are not
    // resolved. The replacing works on the live text, though: "{a}{b}" with a = "{b}" and b = "x"
    // gives "xx".
    const std::string scan = text;
    std::size_t position = 0;
    for (;;) {
        auto [start, length] = findPlaceholder(scan, position);
        if (start == std::string::npos) return;
        std::string whole = scan.substr(start, length);
        std::string name = whole.substr(1, whole.size() - 2);
        replaceAll(text, whole, resolver(name));
        position = start + length;
    }
}

// Removes spaces only; tabs and line ends stay. Text of nothing but spaces becomes empty.
void trim(std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    std::size_t last = text.find_last_not_of(' ');
    text = text.substr(first, last - first + 1);
}

// Gives one piece more than there are separators, empty ones included: "a,,b" gives "a", "" and
// "b", and empty text gives one empty piece.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<std::string> splitComma(std::string_view text) { return split(text, ','); }

// The separator precedes each element, the first too: "x" with "a" and "b" gives "x,a,b", and an
// empty initial text gives ",a,b".
std::string join(const std::vector<std::string>& elements, std::string_view initial, char separator) {
    std::string text(initial);
    for (const auto& element : elements) {
        text += separator;
        text += element;
    }
    return text;
}

std::string formatTime(double seconds) { return formatClock(seconds, false); }

std::string formatTimePrecise(double seconds) { return formatClock(seconds, true); }

std::string className(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    // The demangler allocates with malloc, so the buffer is freed here after the copy; free()
    // accepts the null of a failed call.
    std::free(demangled);
    return name;
}

std::string formatNumber(double value) {
    std::string text = fmt::sprintf("%f", value);
    // Infinity and NaN have no point and are returned as printed.
    if (text.find('.') == std::string::npos) return text;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

int compareNatural(std::string_view a, std::string_view b) { return Platform::Text::compareNatural(a, b); }

} // namespace System
