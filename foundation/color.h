#pragma once
// Colour helpers: RGB <-> HSV, float <-> byte components, and the hexadecimal text form
// ("ff8000", optionally followed by alpha) that settings and project files use.
#include <cstdint>
#include <string>
#include <string_view>

namespace System {

struct ColorRGBA {
    float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 1.0f;
    bool operator==(const ColorRGBA&) const = default;
};

// Hue in [0, 1) (a full turn is 1), saturation and value in [0, 1].
struct ColorHSV {
    float hue = 0.0f, saturation = 0.0f, value = 0.0f;
    bool operator==(const ColorHSV&) const = default;
};

struct ColorRGB8 {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const ColorRGB8&) const = default;
};

ColorHSV rgbToHsv(float red, float green, float blue);
// The hue wraps: 1.25 is 0.25 and -0.25 is 0.75. Alpha is 1.
ColorRGBA hsvToRgb(float hue, float saturation, float value);
// Each component x 255, halves away from zero, clamped to 0..255.
ColorRGB8 toRgb8(float red, float green, float blue);
// "rrggbb" in lower case.
std::string toHexText(const ColorRGB8& color);

// The message of every refused colour text.
inline constexpr const char* invalidColorText = "RGB argument is invalid.";

// "rrggbb" or "rrggbbaa" in either case, blanks (" ") around it ignored; each component is
// exactly two hexadecimal digits. Anything else raises std::invalid_argument(invalidColorText).
ColorRGBA parseColorRGBA(std::string_view text);
// "rrggbb" into the bytes. Another length leaves the output as it was without error; an empty
// or blank text, or a pair that is not two hexadecimal digits, raises as parseColorRGBA does.
void parseColorRGB(std::string_view text, ColorRGB8& out);

} // namespace System
