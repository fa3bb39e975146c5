/*
 * Checks how a colour item turns its channels and its "none" flag into text and back, for the
 * current form and for older files. Most tests fill the item through set(), call one reader or
 * writer, and compare the four fields through expectColor(). The start values differ from the
 * expected ones wherever a reader has to write, so a reader that does nothing cannot pass. Refused
 * input has to raise and leave the item as it was.
 */
#include "effect/effect_item_color.h"
#include "tests/effect/stub_types.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace Effect;

// The channels are int so that a failed comparison prints numbers; gtest shows 8-bit values as
// characters.
struct Rgb {
    int red, green, blue;
    bool none;
};

Rgb valueOf(const EffectItemColor& item) { return {item.red, item.green, item.blue, item.none}; }

// Writes the fields directly, so the start state of a case does not depend on the text readers
// under test.
void set(EffectItemColor& item, Rgb value) {
    item.red = static_cast<std::uint8_t>(value.red);
    item.green = static_cast<std::uint8_t>(value.green);
    item.blue = static_cast<std::uint8_t>(value.blue);
    item.none = value.none;
}

void expectColor(const EffectItemColor& item, Rgb expected, const std::string& context) {
    Rgb got = valueOf(item);
    EXPECT_EQ(got.red, expected.red) << context;
    EXPECT_EQ(got.green, expected.green) << context;
    EXPECT_EQ(got.blue, expected.blue) << context;
    EXPECT_EQ(got.none, expected.none) << context;
}

TEST(EffectItemColor, WritesLowerCaseHexOrNothing) {
    EffectItemColor item(nullptr, ItemType::ColorOrNone, "色");
    struct Case {
        Rgb value;
        const char* text;
    };
    // Each channel takes two digits, so 16 becomes "10" and 0 becomes "00". In the last case the
    // flag wins: channels 1, 2, 3 are still set, yet nothing is written.
    const Case cases[] = {{{255, 0, 16, false}, "ff0010"}, {{0, 0, 0, false}, "000000"}, {{1, 2, 3, true}, ""}};
    for (const auto& c : cases) {
        set(item, c.value);
        EXPECT_EQ(item.toString(), c.text);
    }
}

TEST(EffectItemColor, ReadsHexInEitherCase) {
    EffectItemColor item(nullptr, ItemType::Color, "色");
    struct Case {
        const char* text;
        Rgb value;
        const char* written;
    };
    // Blanks around the digits are ignored, and "aBcDeF" splits into ab = 171, cd = 205, ef = 239.
    // An empty text is valid here: it sets the flag and clears the channels.
    const Case cases[] = {
        {"FF0010", {255, 0, 16, false}, "ff0010"},
        {"ff0010", {255, 0, 16, false}, "ff0010"},
        {"  aBcDeF ", {171, 205, 239, false}, "abcdef"},
        {"", {0, 0, 0, true}, ""},
    };
    for (const auto& c : cases) {
        set(item, {9, 9, 9, false});
        item.fromString(c.text);
        expectColor(item, c.value, c.text);
        EXPECT_EQ(item.toString(), c.written);
    }
}

TEST(EffectItemColor, RefusesOtherTexts) {
    EffectItemColor item(nullptr, ItemType::Color, "色");
    // In order: too short, one digit too many, letters beyond f, only blanks (not the same as
    // empty), a blank inside six characters, and a "0x" prefix that fills up the six places.
    for (const char* text : {"FF80", "ff00100", "gg0010", "   ", "ff 010", "0x1234"}) {
        set(item, {1, 2, 3, false});
        try {
            item.fromString(text);
            ADD_FAILURE() << text;
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "RGB argument is invalid.") << text;
        }
        // A refused text must not leave a half-read colour, such as a red channel already
        // replaced.
        expectColor(item, {1, 2, 3, false}, text);
    }
}

TEST(EffectItemColor, NumberTextOfAScript) {
    EffectItemColor item(nullptr, ItemType::Color, "色");
    struct Case {
        const char* text;
        Rgb value;
    };
    // A decimal number packs the channels with red highest: 16711680 = 255 * 65536 gives pure red,
    // and 255 gives pure blue.
    const Case cases[] = {
        {"16711680", {255, 0, 0, false}},
        {"255", {0, 0, 255, false}},
        {"0", {0, 0, 0, false}},
        {"ff0010", {255, 0, 16, false}}, // not a decimal number: read as hex
    };
    // Starting with the flag set shows that every successful read also clears it.
    for (const auto& c : cases) {
        set(item, {9, 9, 9, true});
        item.fromNumberText(c.text);
        expectColor(item, c.value, c.text);
    }
    EXPECT_THROW(item.fromNumberText("zz"), std::exception);
}

TEST(EffectItemColor, OlderForms) {
    EffectItemColor item(nullptr, ItemType::ColorOrNone, "色");
    struct Case {
        const char* text;
        const char* key;
        bool current;
        Rgb before;
        Rgb after;
    };
    // For "no_color" just the text "1" changes the item; "0", "abc" and "-3" leave it alone. A
    // "color_yc" text is three signed 16-bit units of four digits, so "0008" is 0x0800 = 2048,
    // half of 4096, and yields 127.5 before rounding. The four-digit text is too short and is
    // ignored without an error. The two "color" rows differ in the last argument: hex digits with
    // false, a decimal number with true.
    const Case cases[] = {
        {"1", "no_color", false, {10, 20, 30, false}, {0, 0, 0, true}},
        {"0", "no_color", false, {10, 20, 30, false}, {10, 20, 30, false}},
        {"abc", "no_color", false, {10, 20, 30, false}, {10, 20, 30, false}},
        {"-3", "no_color", false, {10, 20, 30, false}, {10, 20, 30, false}},
        // Y = 4096 (white), Cb = Cr = 0; the low byte first.
        {"001000000000", "color_yc", false, {1, 1, 1, true}, {255, 255, 255, false}},
        {"000000000000", "color_yc", false, {1, 1, 1, true}, {0, 0, 0, false}},
        // Y = 2048, Cb = 0, Cr = -1024 (0xfc00).
        {"0008000000fc", "color_yc", false, {1, 1, 1, true}, {38, 173, 128, false}},
        // Cr = -2048: red below zero is limited; blue 127.5 rounds away from zero.
        {"0008000000f8", "color_yc", false, {1, 1, 1, true}, {0, 219, 128, false}},
        {"0010", "color_yc", false, {1, 2, 3, false}, {1, 2, 3, false}},
        {"ff8000", "color", false, {0, 0, 0, true}, {255, 128, 0, false}},
        {"16711680", "color", true, {0, 0, 0, true}, {255, 0, 0, false}},
    };
    for (const auto& c : cases) {
        set(item, c.before);
        item.fromOldString(c.text, c.key, "図形", c.current);
        expectColor(item, c.after, std::string(c.key) + "=" + c.text);
    }
    // An older file has no empty colour outside the "no_" keys.
    EXPECT_THROW(item.fromOldString("", "color", "図形", false), std::exception);
}

TEST(EffectItemColor, CopyEqualAndClone) {
    EffectItemColor a(nullptr, ItemType::ColorOrNone, "a");
    set(a, {1, 2, 3, false});
    EffectItemColor b(nullptr, ItemType::ColorOrNone, "b");
    EXPECT_FALSE(b.equals(a));
    b.copyValue(a);
    EXPECT_TRUE(b.equals(a));
    // The channels still match, so just the flag makes the two differ.
    a.none = true;
    EXPECT_FALSE(b.equals(a));
    auto clone = a.clone();
    EXPECT_TRUE(clone->equals(a));
    EXPECT_EQ(clone->typeCode, ItemType::ColorOrNone);
    EXPECT_EQ(clone->name, "a");
}

} // namespace
