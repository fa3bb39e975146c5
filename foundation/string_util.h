#pragma once
// Text conversion and the small string jobs many parts of the program share.
// Every string inside the program is UTF-8 in std::string; UTF-16 appears only where units cross
// a boundary defined in UTF-16 (the pipe protocol, plug-in records).
#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>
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

// "-01:02:05": sign, hours (any number of digits), minutes, seconds of the whole seconds.
std::string formatTime(double seconds);
// formatTime followed by "." and two digits of hundredths.
std::string formatTimePrecise(double seconds);
// "%f" with trailing zeros and a trailing "." removed; "." always the decimal point.
std::string formatNumber(double value);

// The qualified name of a class as the source spells it ("Effect::NoMove"), for reports to the user.
std::string className(const std::type_info& type);

// -1, 0 or 1 in natural, locale-aware order (file2 < file10; case, width and kana type ignored).
int compareNatural(std::string_view a, std::string_view b);

} // namespace System
