/*
 * Decodes and encodes UTF-8 one character at a time. The readers here step through their text with
 * decodeUtf8, whose result of 0 marks ill-formed bytes: validation stops there, while the
 * conversion to wide characters puts in a replacement and moves on by a single byte. Encoding is
 * the inverse and does not check the values it is given.
 */
#include "platform/text/utf8.h"

namespace Platform::Text {

// The caller must keep i below text.size(), since the first byte is read unchecked. On a result of
// 0 codePoint is left as it was.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& codePoint) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length;
    // The smallest value that needs this length. C0 80 decodes to 0, which is below 0x80, and is
    // refused as overlong.
    char32_t minimum;
    char32_t value;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        value = lead & 0x07;
    } else
        return 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each trail byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    codePoint = value;
    return length;
}

bool isValidUtf8(std::string_view bytes) {
    char32_t ignored;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t length = decodeUtf8(bytes, i, ignored);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::wstring toCodePoints(std::string_view text) {
    std::wstring codes;
    codes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t length = decodeUtf8(text, i, c);
        if (length == 0) {
            c = U'\uFFFD';
            length = 1;
        }
        codes.push_back(static_cast<wchar_t>(c));
        i += length;
    }
    return codes;
}

// A surrogate passed in comes out as three bytes that decodeUtf8 refuses.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string fromCodePoints(std::wstring_view codes) {
    std::string text;
    text.reserve(codes.size());
    for (wchar_t wide : codes) appendUtf8(text, static_cast<char32_t>(wide));
    return text;
}

} // namespace Platform::Text
