/*
 * Converts colours between float RGB, HSV, bytes and hexadecimal text. Both parsers trim the text
 * first, check its length, and then read it pair by pair, so a pair is read only where its two
 * characters exist. No state is kept between calls.
 */
#include "foundation/color.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace System {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text between blanks; an empty or blank text is refused.
std::string_view trimmedColorText(std::string_view text) {
    // Only spaces are trimmed; a tab stays in the text and is refused as a digit or counted in the
    // length.
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) throw std::invalid_argument(invalidColorText);
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Exactly two hexadecimal digits: signs, blanks and "0x" prefixes are not colour text.
std::uint8_t readPair(std::string_view text, std::size_t index) {
    // There is no bounds check here: the caller must have made sure that text holds index * 2 + 2
    // characters.
    int high = hexDigit(text[index * 2]);
    int low = hexDigit(text[index * 2 + 1]);
    if (high < 0 || low < 0) throw std::invalid_argument(invalidColorText);
    return static_cast<std::uint8_t>(high * 16 + low);
}

std::uint8_t toByte(float component) {
    float scaled = std::round(component * 255.0f); // std::round takes halves away from zero
    // Written as a negated test because NaN fails every comparison. 0.5 scales to 127.5 and
    // becomes 128.
    if (!(scaled > 0.0f)) return 0; // also NaN
    return static_cast<std::uint8_t>(std::min(scaled, 255.0f));
}

} // namespace

ColorHSV rgbToHsv(float red, float green, float blue) {
    float maximum, delta, h;
    if (red >= green && red >= blue) {
        maximum = red;
        delta = red - std::min(green, blue);
        h = (green - blue) / delta;
    } else if (green >= blue) {
        maximum = green;
        delta = green - std::min(red, blue);
        h = (blue - red) / delta + 2.0f;
    } else {
        maximum = blue;
        delta = blue - std::min(red, green);
        h = (red - green) / delta + 4.0f;
    }
    // A grey has delta 0 and so an undefined h, which this test discards for hue 0. Red 1, green
    // 0, blue 0.5 gives h = -0.5, then -0.083, and the next line wraps it to about 0.917.
    float hue = std::fmod(delta > 0.0f ? h / 6.0f : 0.0f, 1.0f);
    if (hue < 0.0f) hue += 1.0f;
    return {hue, maximum > 0.0f ? delta / maximum : 0.0f, maximum};
}

ColorRGBA hsvToRgb(float hue, float saturation, float value) {
    // fmod keeps the sign: hue -0.25 gives -1.5, which becomes 4.5, sector 4.
    float a = std::fmod(hue, 1.0f) * 6.0f;
    if (a < 0.0f) a += 6.0f;
    int sector = static_cast<int>(a);
    float m = (1.0f - saturation) * value;
    float k = value - m;
    switch (sector) {
    case 0: return {value, m + k * a, m, 1.0f};
    case 1: return {m + k * (2.0f - a), value, m, 1.0f};
    case 2: return {m, value, m + k * (a - 2.0f), 1.0f};
    case 3: return {m, m + k * (4.0f - a), value, 1.0f};
    case 4: return {m + k * (a - 4.0f), m, value, 1.0f};
    // Also takes a == 6, which rounding can produce from a tiny negative hue; the result is then
    // the same red as at hue 0.
    default: return {value, m, m + k * (6.0f - a), 1.0f};
    }
}

ColorRGB8 toRgb8(float red, float green, float blue) { return {toByte(red), toByte(green), toByte(blue)}; }

std::string toHexText(const ColorRGB8& color) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t component : {color.red, color.green, color.blue}) {
        text += digits[component >> 4];
        text += digits[component & 15];
    }
    return text;
}

ColorRGBA parseColorRGBA(std::string_view text) {
    std::string_view digits = trimmedColorText(text);
    if (digits.size() != 6 && digits.size() != 8) throw std::invalid_argument(invalidColorText);
    ColorRGBA color;
    color.red = readPair(digits, 0) / 255.0f;
    color.green = readPair(digits, 1) / 255.0f;
    color.blue = readPair(digits, 2) / 255.0f;
    color.alpha = digits.size() == 8 ? readPair(digits, 3) / 255.0f : 1.0f;
    return color;
}

void parseColorRGB(std::string_view text, ColorRGB8& out) {
    std::string_view digits = trimmedColorText(text);
    if (digits.size() != 6) return;
    // All three pairs are read before the assignment, so a bad digit throws with out unchanged.
    out = {readPair(digits, 0), readPair(digits, 1), readPair(digits, 2)};
}

} // namespace System
