#pragma once
// Reading UTF-8 one character at a time, shared by every conversion of the program.
#include <cstddef>
#include <string>
#include <string_view>

namespace Platform::Text {

// Decodes the character at text[i]: its length in bytes, or 0 when the bytes there are not
// well-formed UTF-8 (overlong forms, surrogates and values above U+10FFFF included).
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& codePoint);

// True when the bytes are well-formed UTF-8 (an empty text is).
bool isValidUtf8(std::string_view bytes);

// The text as code points for std::wregex (wchar_t holds UTF-32 here); each byte of an ill-formed
// sequence becomes U+FFFD.
std::wstring toCodePoints(std::string_view text);
// The code point's UTF-8 bytes appended.
void appendUtf8(std::string& out, char32_t codePoint);
// Code points back to UTF-8.
std::string fromCodePoints(std::wstring_view codes);

} // namespace Platform::Text
