/*
 * Checks how the colours of a style become the cairo patterns of a BrushSet. A StyleScope puts the
 * style text in place first, since building the set already reads the colours and throws on a bad
 * one. The pattern itself is made later, when its index is first used. The helpers read a pattern
 * back as four channels, red, green, blue and alpha, for comparison.
 */
#include "ui/window/brush_set.h"

#include "tests/media/style_fixture.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <exception>
#include <string>

namespace {

using Colour = std::array<double, 4>;
using Window::BrushSet;

// The status check also proves the kind of pattern: cairo reports a type mismatch for one that is
// not solid.
Colour solid(cairo_pattern_t* brush) {
    Colour c{};
    EXPECT_EQ(cairo_pattern_get_rgba(brush, &c[0], &c[1], &c[2], &c[3]), CAIRO_STATUS_SUCCESS);
    return c;
}

// The offset must equal the index, so this suits gradients with their first stop at 0 and their
// second at 1.
Colour stop(cairo_pattern_t* gradient, int index) {
    Colour c{};
    double offset = -1;
    EXPECT_EQ(cairo_pattern_get_color_stop_rgba(gradient, index, &offset, &c[0], &c[1], &c[2], &c[3]),
              CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(offset, index);
    return c;
}

void expectColour(const Colour& got, const Colour& expected, const std::string& what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 1e-6) << what << " channel " << i;
}

TEST(BrushSet, TheWindowsOwnEntriesSitWhereItDrawsWithThem) {
    const auto& table = BrushSet::table();
    const std::pair<std::size_t, const char*> used[] = {
        {0, "Background"}, {1, "WindowBorder"},    {2, "WindowSeparator"}, {7, "BorderFocus"},
        {10, "Footer"},    {11, "FooterProgress"}, {12, "FooterProgress"}, {14, "Text"}};
    for (auto [index, key] : used) EXPECT_STREQ(table[index].key, key) << index;
    EXPECT_STREQ(table[76].key, "LevelMeterGreen");
}

TEST(BrushSet, OneColourServesEveryIndexAndTwoMakeAGradientAndAFade) {
    // ObjectAudio has two colours: index 38 runs from the first to the second, while 44 keeps the
    // second and fades its alpha to 0. The alpha 80 is hexadecimal, 128 of 255, so Border at half
    // has 64.
    MediaTest::StyleScope style("[Color]\r\nFooterProgress=ff0000\r\nObjectAudio=00ff00,0000ff80\r\n"
                                "Border=ffffff80\r\nLevelMeterRed=ff0000,00ff00,0000ff\r\n");
    BrushSet brushes;
    expectColour(solid(brushes[11]), {1, 0, 0, 1}, "FooterProgress 0");
    expectColour(solid(brushes[12]), {1, 0, 0, 1}, "FooterProgress 1");
    expectColour(stop(brushes[38], 0), {0, 1, 0, 1}, "ObjectAudio gradient start");
    expectColour(stop(brushes[38], 1), {0, 0, 1, 128 / 255.0}, "ObjectAudio gradient end");
    expectColour(stop(brushes[44], 0), {0, 0, 1, 128 / 255.0}, "ObjectAudio fade start");
    expectColour(stop(brushes[44], 1), {0, 0, 1, 0}, "ObjectAudio fade end");
    expectColour(solid(brushes[6]), {1, 1, 1, 128 / 255.0}, "Border");
    expectColour(solid(brushes[9]), {1, 1, 1, 64 / 255.0}, "Border at half");
    expectColour(solid(brushes[71]), {1, 0, 0, 1}, "LevelMeterRed 0");
    expectColour(solid(brushes[72]), {0, 1, 0, 1}, "LevelMeterRed 1");
}

TEST(BrushSet, NothingIsMadeBeforeItsFirstUseAndThenOnlyOnce) {
    MediaTest::StyleScope style("");
    BrushSet brushes;
    for (std::size_t i = 0; i < BrushSet::count; ++i) EXPECT_EQ(brushes.entry(i).get(), nullptr) << i;
    cairo_pattern_t* text = brushes[14];
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(brushes[14], text);
    // Using one brush must not make its neighbours, so every slot but 14 is still empty.
    for (std::size_t i = 0; i < BrushSet::count; ++i) {
        if (i != 14) {
            EXPECT_EQ(brushes.entry(i).get(), nullptr) << i;
        }
    }
}

TEST(BrushSet, ABadColourFailsTheBuildNamingItsKey) {
    struct Case {
        const char* style;
        const char* key;
    };
    const Case cases[] = {
        {"[Color]\r\nText=notacolour\r\n", "Text"},
        {"[Color]\r\nFooterProgress=ff0000,zz\r\n", "FooterProgress"}, // the second colour of a list
        {"[Color]\r\nObjectControl=,\r\n", "ObjectControl"},
    };
    for (const Case& c : cases) {
        MediaTest::StyleScope style(c.style);
        // Stays empty if nothing is thrown, and then both searches below fail.
        std::string message;
        try {
            // Building the set is enough to fail; no brush has to be used.
            BrushSet brushes;
        } catch (const std::exception& error) {
            message = error.what();
        }
        EXPECT_NE(message.find("ini file parameter invalid format(RGB) or undefined."), std::string::npos) << message;
        EXPECT_NE(message.find(c.key), std::string::npos) << message;
    }
}

} // namespace
