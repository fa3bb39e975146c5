/*
 * Checks the conversions between RGB, HSV, byte and hexadecimal colours. Tables of cases run a
 * conversion and, where there is an inverse, feed the expected result back, so that one row covers
 * both directions. Float channels are compared within a small tolerance, bytes and text exactly.
 * The last test fixes which texts the two parsers refuse, and that a refused text leaves the
 * caller's colour as it was.
 */
#include "foundation/color.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using System::ColorHSV;
using System::ColorRGB8;
using System::ColorRGBA;

constexpr float tolerance = 1e-4f;

void expectNear(const ColorHSV& actual, const ColorHSV& expected, const std::string& label) {
    EXPECT_NEAR(actual.hue, expected.hue, tolerance) << label;
    EXPECT_NEAR(actual.saturation, expected.saturation, tolerance) << label;
    EXPECT_NEAR(actual.value, expected.value, tolerance) << label;
}

void expectNear(const ColorRGBA& actual, const ColorRGBA& expected, const std::string& label) {
    EXPECT_NEAR(actual.red, expected.red, tolerance) << label;
    EXPECT_NEAR(actual.green, expected.green, tolerance) << label;
    EXPECT_NEAR(actual.blue, expected.blue, tolerance) << label;
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance) << label;
}

TEST(Color, RgbToHsvAndBack) {
    struct Case {
        float r, g, b;
        ColorHSV hsv;
    };
    // The last row by hand: green is the largest channel, so the value is 0.4; the spread is 0.4 -
    // 0.2 = 0.2, so the saturation is 0.2 / 0.4 = 0.5; the hue is (2 + (0.3 - 0.2) / 0.2) / 6 =
    // 5/12. Greys have no hue of their own and must give 0.
    const Case cases[] = {
        {1, 0, 0, {0, 1, 1}},
        {0, 1, 0, {1.0f / 3, 1, 1}},
        {0, 0, 1, {2.0f / 3, 1, 1}},
        {1, 0, 1, {5.0f / 6, 1, 1}},
        {0.5f, 0.5f, 0.5f, {0, 0, 0.5f}},
        {0, 0, 0, {0, 0, 0}},
        {1, 0.5f, 0, {1.0f / 12, 1, 1}},
        {0.2f, 0.4f, 0.3f, {5.0f / 12, 0.5f, 0.4f}},
    };
    for (const auto& c : cases) {
        std::string label = std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
        expectNear(System::rgbToHsv(c.r, c.g, c.b), c.hsv, label);
        expectNear(System::hsvToRgb(c.hsv.hue, c.hsv.saturation, c.hsv.value), {c.r, c.g, c.b, 1}, label);
    }
}

TEST(Color, HueWrapsAround) {
    // Hue counts in turns, so 1.25 equals 0.25. Six sectors make that 1.5, halfway from yellow to
    // green: red 0.5, green 1.
    expectNear(System::hsvToRgb(1.25f, 1, 1), {0.5f, 1, 0, 1}, "1.25");
    expectNear(System::hsvToRgb(0.25f, 1, 1), {0.5f, 1, 0, 1}, "0.25");
    expectNear(System::hsvToRgb(-0.25f, 1, 1), System::hsvToRgb(0.75f, 1, 1), "-0.25");
    expectNear(System::hsvToRgb(1.0f, 1, 1), {1, 0, 0, 1}, "1");
}

TEST(Color, BytesAndHexText) {
    struct Case {
        float r, g, b;
        ColorRGB8 bytes;
        const char* text;
    };
    // Channels are clamped to 0..1 and then rounded to the nearest byte: 1.2 gives 255, 0.5 * 255
    // = 127.5 gives 128, and 0.998 * 255 = 254.49 gives 254.
    const Case cases[] = {
        {1.2f, 0.5f, -0.1f, {255, 128, 0}, "ff8000"},
        {0, 0, 0, {0, 0, 0}, "000000"},
        {1, 1, 1, {255, 255, 255}, "ffffff"},
        {0.1f, 0.002f, 0.998f, {26, 1, 254}, "1a01fe"},
    };
    for (const auto& c : cases) {
        ColorRGB8 bytes = System::toRgb8(c.r, c.g, c.b);
        EXPECT_EQ(bytes, c.bytes) << c.text;
        EXPECT_EQ(System::toHexText(bytes), c.text);
        ColorRGB8 parsed;
        System::parseColorRGB(c.text, parsed);
        EXPECT_EQ(parsed, c.bytes) << c.text;
    }
}

TEST(Color, ParseColorText) {
    // Blanks around the text are dropped, letter case is ignored, and six digits mean an alpha of
    // 1. 0x80 is 128 / 255 = 0.50196.
    expectNear(System::parseColorRGBA(" FF8000 "), {1, 0.50196f, 0, 1}, "FF8000");
    expectNear(System::parseColorRGBA("ff800080"), {1, 0.50196f, 0, 0.50196f}, "ff800080");
    expectNear(System::parseColorRGBA("aBcDeF"), {0xab / 255.0f, 0xcd / 255.0f, 0xef / 255.0f, 1}, "aBcDeF");
    // Each pair is exactly two hexadecimal digits: signs, blanks and prefixes are refused.
    for (const char* text : {"FF80", "", "   ", "fffffff", "fffffffff", "-1ff00", "+fff00", "1gff00", "0xff00",
                             "ff 000", "ff\t000", "ff8000 80"}) {
        try {
            System::parseColorRGBA(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "RGB argument is invalid.") << text;
        }
    }
    // Four or eight digits do not throw in this parser; they only leave the output untouched. The
    // odd start value makes a stray write visible.
    ColorRGB8 kept{1, 2, 3};
    System::parseColorRGB("FF80", kept);
    EXPECT_EQ(kept, (ColorRGB8{1, 2, 3}));
    System::parseColorRGB("ff800080", kept);
    EXPECT_EQ(kept, (ColorRGB8{1, 2, 3}));
    // Blank text and six characters that are not all digits do throw, again without touching the
    // output.
    for (const char* text : {"   ", "", "-1ff00", "0xff00"}) {
        EXPECT_THROW(System::parseColorRGB(text, kept), std::invalid_argument) << text;
        EXPECT_EQ(kept, (ColorRGB8{1, 2, 3}));
    }
}

} // namespace
