// Text laid out glyph by glyph with inline tags: glyph counts, the size, style and colour tags,
// typing times, waits and clears, vertical columns, line alignment and bearings, measured on the
// fonts of the package list and drawn on llvmpipe.
#include "media/text_draw.h"

#include "media/direct2d_service.h"
#include "tests/media/draw_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace MediaTest {
namespace {

constexpr const char* latinFamily = "DejaVu Sans";
constexpr const char* japaneseFamily = "Noto Sans CJK JP";

void setUp(Media::TextDraw& layout, const std::string& text, float size = 20, const char* family = latinFamily) {
    layout.text = text;
    layout.fontName = family;
    layout.fontSize = size;
    layout.displayTime = 1e9;
}

struct Measured {
    int glyphs;
    float width, height;
    double elapsed;
};

Measured measure(const std::string& text, float size = 20, bool bold = false, double speed = 0) {
    Media::TextDraw layout;
    setUp(layout, text, size);
    layout.bold = bold;
    layout.speed = speed;
    layout.layout();
    return {layout.glyphCount, layout.width, layout.height, layout.elapsed};
}

TEST(TextDrawLayout, EmptyTextHasNoGlyphsNoMarginsAndOneLine) {
    Media::TextDraw layout;
    setUp(layout, "");
    layout.layout();
    EXPECT_TRUE(layout.measured);
    EXPECT_EQ(layout.glyphCount, 0);
    EXPECT_EQ(layout.width, 0);
    EXPECT_EQ(layout.marginLeft + layout.marginRight + layout.marginTop + layout.marginBottom, 0);
    ASSERT_EQ(layout.lines().size(), 1u);
    EXPECT_GT(layout.height, 0);
    EXPECT_FLOAT_EQ(layout.height, layout.lines()[0].extent);
    EXPECT_EQ(layout.imageWidth(), 0);
}

TEST(TextDrawLayout, GlyphCountsSkipControlsAndKeepUnknownTagsAsText) {
    struct Case {
        const char* text;
        int glyphs;
    } cases[] = {
        {"a\r\tb", 2},
        {"\xF0\x9F\x98\x80", 1}, // one astral character
        {"<x", 2},
        {"<p10>", 5}, // a position needs x and y
        {"a\nb\n", 2},
        {"<s30>ab<#ff0000>c", 3},
        {"\xFF"
         "a",
         2}, // an ill-formed byte is U+FFFD
        {"<", 1},
        {"<w1", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(measure(c.text).glyphs, c.glyphs) << c.text;
}

TEST(TextDrawLayout, SizeTagsScaleFromTheCurrentSizeAndClamp) {
    struct Case {
        const char* tags;
        float expectedSize;
    } cases[] = {
        {"<s*2>", 40},      {"<s+4>", 24}, {"<s-4>", 16},
        {"<s2000>", 1000},  {"<s0>", 1},   {"<s*3><s>", 20}, // no value returns to the base size
        {"<s*2><s*2>", 80},
    };
    for (const auto& c : cases) {
        const Measured tagged = measure(std::string(c.tags) + "M");
        const Measured plain = measure("M", c.expectedSize);
        EXPECT_NEAR(tagged.width, plain.width, 1e-3) << c.tags;
        EXPECT_EQ(tagged.glyphs, 1) << c.tags;
    }
}

TEST(TextDrawLayout, SizeTagStyleGroupOverridesTheBaseStyle) {
    const float regular = measure("M", 20, false).width;
    const float bold = measure("M", 20, true).width;
    ASSERT_NE(regular, bold);
    Media::TextDraw layout;
    EXPECT_NEAR(measure("<s20,,>M", 20, true).width, regular, 1e-3); // empty style: bold off
    EXPECT_NEAR(measure("<s20>M", 20, true).width, bold, 1e-3); // no style group: the base
    EXPECT_NEAR(measure("<s20,,B>M", 20, false).width, bold, 1e-3);
}

TEST(TextDrawLayout, TypingSpeedWaitsAndTheTotalTime) {
    struct Case {
        const char* text;
        double speed;
        double elapsed;
    } cases[] = {
        {"abcd", 10, 0.4},         {"ab<w1>cd", 10, 1.4}, {"abcd<w*0.5>e", 0, 2.0},
        {"abcd<w*0.5>e", 10, 2.5}, {"ab<r5>cd", 10, 0.6}, {"ab<r>cd", 10, 0.4},
        {"ab<c1>cd", 0, 1.0},      {"a<w1e9>", 0, 0}, // "e" is no part of a wait: drawn as text
    };
    for (const auto& c : cases) EXPECT_NEAR(measure(c.text, 20, false, c.speed).elapsed, c.elapsed, 1e-9) << c.text;
}

TEST(TextDrawLayout, LineAlignmentStartsAShortLineWithinTheLongest) {
    Media::TextDraw layout;
    setUp(layout, "MMMM\nMM");
    layout.lineAlign = 0.5f;
    layout.layout();
    ASSERT_EQ(layout.lines().size(), 2u);
    const auto& first = layout.lines()[0];
    const auto& second = layout.lines()[1];
    EXPECT_NEAR(second.length * 2, first.length, 1e-3);
    // A drawing pass puts the pen of the half-length line a quarter of the block in.
    EXPECT_NEAR((layout.width - second.length) * 0.5f, layout.width / 4, 0.5);
}

TEST(TextDrawLayout, VerticalColumnsRunFromTheRightEdgeLeftwards) {
    Media::TextDraw layout;
    setUp(layout, "あい\nう", 20, japaneseFamily);
    layout.vertical = true;
    layout.lineSpacing = 5;
    layout.layout();
    ASSERT_EQ(layout.lines().size(), 2u);
    EXPECT_FLOAT_EQ(layout.lines()[0].extent, 20);
    EXPECT_NEAR(layout.width, 20 + 5 + 20, 1e-3);
    EXPECT_NEAR(layout.height, 40, 1.0); // two full-width advances
}

TEST(TextDrawLayout, NegativeLeftBearingAtALineStartShiftsTheLine) {
    Resource::FontFace face;
    face.setFont(latinFamily, 40, false, false, false);
    Resource::FontGlyph glyph;
    glyph.setGlyph(face, U'j');
    ASSERT_LT(glyph.leftBearing, 0) << "the test needs a glyph that reaches left of its origin";
    Media::TextDraw layout;
    setUp(layout, "j", 40);
    layout.layout();
    EXPECT_NEAR(layout.lines()[0].startOffset, -glyph.leftBearing, 1e-4);
    EXPECT_NEAR(layout.marginLeft, 1, 1e-4); // the edge margin only
}

TEST(FontGlyph, MetricsComeFromTheFontAtTheSize) {
    Resource::FontFace face;
    face.setFont(japaneseFamily, 40, false, false, false);
    EXPECT_GT(face.lineHeight, 40);
    EXPECT_GT(face.baseline, 30);
    Resource::FontGlyph glyph;
    glyph.setGlyph(face, U'あ');
    EXPECT_NEAR(glyph.advanceX, 40, 1e-3); // full width
    EXPECT_NE(glyph.glyphIndex, 0u);
    // The vertical form of the ideographic full stop is another glyph.
    Resource::FontFace vertical;
    vertical.setFont(japaneseFamily, 40, false, false, true);
    EXPECT_FLOAT_EQ(vertical.baseline, 20);
    EXPECT_FLOAT_EQ(vertical.lineHeight, 40);
    Resource::FontGlyph upright, turned;
    upright.setGlyph(vertical, U'。');
    turned.setGlyphVertical(vertical, U'。');
    EXPECT_NE(upright.glyphIndex, turned.glyphIndex);
    EXPECT_NEAR(turned.advanceY, 40, 1e-3);
}

// A character the chosen face lacks (Hebrew, Arabic in a Japanese font) comes from another
// installed face that has it, as the editor's own panels show it, instead of the missing-glyph box;
// characters of the face itself, and those no face has, stay with it.
TEST(FontGlyph, ACharacterTheFaceLacksComesFromAFaceThatHasIt) {
    Resource::FontFace face;
    face.setFont(japaneseFamily, 40, false, false, false);
    EXPECT_EQ(&face.faceFor(U'あ'), &face);
    EXPECT_EQ(&face.faceFor(U'A'), &face);
    EXPECT_EQ(&face.faceFor(U'\U0010FFFD'), &face); // private use: no face has it
    for (const char32_t lacked : {U'\u05D0', U'\u0645'}) {
        Resource::FontFace& other = face.faceFor(lacked);
        ASSERT_NE(&other, &face) << static_cast<unsigned>(lacked);
        EXPECT_EQ(&face.faceFor(lacked), &other); // found once
        EXPECT_FLOAT_EQ(other.size, face.size);
        Resource::FontGlyph glyph;
        glyph.setGlyph(other, lacked);
        EXPECT_NE(glyph.glyphIndex, 0u);
        EXPECT_GT(glyph.advanceX, 0);
    }
}

// A face stays while a text holds it, and goes once no text holds it and enough other faces were
// asked for since: however many fonts texts go through, only the last few stay loaded.
TEST(FontGlyph, FacesNoTextHoldsGoAfterEnoughOthers) {
    // Without the font registry every name is a face of its own.
    if (Media::Direct2DService::exists()) GTEST_SKIP() << "names map to the registered families";
    const std::size_t kept = Resource::FontFace::keptFaceCount;
    int run = 0;
    // A face of its own, held or let go, then `others` faces of other names: the faces loaded
    // before and after the others.
    const auto liveAround = [&](std::size_t others, bool holding) {
        const std::string prefix = std::to_string(++run) + " ";
        auto face = std::make_unique<Resource::FontFace>();
        face->setFont(prefix + "Held Family", 20, false, false, false);
        face->scaledFont();
        if (!holding) face.reset();
        const std::size_t before = Resource::FontFace::liveFaceCount();
        for (std::size_t other = 0; other < others; ++other) {
            Resource::FontFace another;
            another.setFont(prefix + "Other Family " + std::to_string(other), 20, false, false, false);
        }
        return std::pair{before, Resource::FontFace::liveFaceCount()};
    };
    {
        // However many were loaded before, as many as are kept stay.
        const auto [before, after] = liveAround(3 * kept, false);
        EXPECT_LE(before, kept);
        EXPECT_EQ(after, kept);
    }
    {
        const auto [before, after] = liveAround(3 * kept, true);
        EXPECT_EQ(after, kept + 1) << "a text still holds one beyond them";
    }
}

// ---- drawing

class TextDrawTest : public DrawTest {
protected:
    // Measures, makes the cleared image and draws.
    FloatImage render(Media::TextDraw& layout) {
        layout.layout();
        const int w = std::max(layout.imageWidth(), 1);
        const int h = std::max(layout.imageHeight(), 1);
        Media::ResourceBuffer image(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        image.clearUav(0);
        layout.draw(image);
        return readImage(image);
    }
    // Per-glyph drawing into an atlas: the glyph records.
    std::vector<Media::TextDraw::GlyphRecord> drawnGlyphs(Media::TextDraw& layout) {
        layout.layout();
        layout.drawAtlas();
        return layout.glyphs();
    }
};

float alphaSum(const FloatImage& image) {
    float sum = 0;
    for (const auto& p : image.pixels) sum += p[3];
    return sum;
}

TEST_F(TextDrawTest, EmptyTextDrawsNothing) {
    Media::TextDraw layout;
    setUp(layout, "");
    layout.layout();
    Media::ResourceBuffer image(8, 8);
    image.clearUav(0);
    layout.draw(image);
    EXPECT_EQ(alphaSum(readImage(image)), 0);
}

// Glyphs drawn in column bands on several threads give the pixels of drawing them one after
// another: glyphs across band edges, overlapping strokes, miter and round joins, shadows.
TEST_F(TextDrawTest, DrawingInBandsIsDrawingGlyphAfterGlyph) {
    struct Case {
        const char* text;
        float size, edge, shadow;
        bool round;
    } cases[] = {
        {"Wavy lines overlap: AVAVAVA WWW mmm\nsecond row of the block, <#ff0000>red<#> and back", 40, 0.15f, 0, true},
        {"Miter joins reach far: VVVV AAAA MMMM kkkk", 48, 0.3f, 0, false},
        {"A shadow under every glyph of a long line", 36, 0, 0.5f, true},
        {"\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588", 60, 0.2f, 0.3f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<FloatImage> drawn;
        for (const bool bands : {false, true}) {
            Media::TextDraw layout;
            setUp(layout, c.text, c.size);
            layout.edgeFactor = c.edge;
            layout.shadowFactor = c.shadow;
            layout.roundJoin = c.round;
            layout.edgeColor = {0, 0, 1, 1};
            layout.drawInBands = bands;
            drawn.push_back(render(layout));
        }
        ASSERT_GE(drawn[1].width, 256); // at least two bands
        ASSERT_EQ(drawn[0].width, drawn[1].width);
        ASSERT_EQ(drawn[0].height, drawn[1].height);
        int different = 0;
        for (std::size_t i = 0; i < drawn[0].pixels.size(); ++i) different += drawn[0].pixels[i] != drawn[1].pixels[i];
        EXPECT_EQ(different, 0);
        EXPECT_GT(alphaSum(drawn[1]), 0);
    }
}

TEST_F(TextDrawTest, CharactersTheFontLacksAreDrawnFromAnotherFont) {
    // In the Japanese font, Hebrew letters drawn as missing-glyph boxes would be the pixels of two
    // characters that no font has.
    std::vector<FloatImage> drawn;
    for (const char* text : {"\u05D0\u05D1", "\U0010FFFD\U0010FFFD"}) {
        Media::TextDraw layout;
        setUp(layout, text, 40, japaneseFamily);
        drawn.push_back(render(layout));
        EXPECT_GT(alphaSum(drawn.back()), 0) << text;
    }
    EXPECT_FALSE(drawn[0].width == drawn[1].width && drawn[0].pixels == drawn[1].pixels);
    // The line keeps the chosen font's height.
    Media::TextDraw mixed, japanese;
    setUp(mixed, "\u3042\u05D0", 40, japaneseFamily);
    setUp(japanese, "\u3042", 40, japaneseFamily);
    mixed.layout();
    japanese.layout();
    EXPECT_FLOAT_EQ(mixed.height, japanese.height);
}

TEST_F(TextDrawTest, ColourTagsStartFromTheBaseColours) {
    // A full block glyph: its middle shows the glyph colour, its outer rim the edge colour.
    struct Case {
        const char* text;
        Rgba middle;
        Rgba rim;
    } cases[] = {
        {"\u2588", {1, 1, 1, 1}, {0, 0, 1, 1}},
        {"<#ff0000>\u2588", {1, 0, 0, 1}, {0, 0, 1, 1}}, // the edge keeps its base
        {"<#00ff00,ff00ff>\u2588", {0, 1, 0, 1}, {1, 0, 1, 1}},
        {"<#00ff00,ff00ff><#>\u2588", {1, 1, 1, 1}, {0, 0, 1, 1}}, // both bases back
        {"<#nosuchcolour>\u2588", {1, 1, 1, 1}, {0, 0, 1, 1}},
        {"<#lime,nosuchcolour>\u2588", {0, 1, 0, 1}, {0, 0, 1, 1}}, // a preset name
    };
    for (const auto& c : cases) {
        Media::TextDraw layout;
        setUp(layout, c.text, 40);
        layout.edgeFactor = 0.2f;
        layout.roundJoin = true;
        layout.edgeColor = {0, 0, 1, 1};
        layout.presetColor = [](std::string_view name, System::ColorRGBA& colour) {
            if (name != "lime") return false;
            colour = {0, 1, 0, 1};
            return true;
        };
        const FloatImage image = render(layout);
        const int midY = static_cast<int>(layout.marginTop + layout.lines()[0].baseline - 10);
        const int midX = image.width / 2;
        // The rim: the block's left edge minus a quarter of the stroke, on the middle row.
        int left = 0;
        while (left < image.width && image.at(left, midY)[3] < 0.9f) ++left;
        const Rgba middle = image.at(midX, midY);
        const Rgba rim = image.at(left + 1, midY);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(middle[k], c.middle[k], 0.02) << c.text << " middle " << k;
            EXPECT_NEAR(rim[k], c.rim[k], 0.02) << c.text << " rim " << k;
        }
    }
}

TEST_F(TextDrawTest, GlyphsAppearAtTheirTimes) {
    Media::TextDraw layout;
    setUp(layout, "abcdef");
    layout.speed = 10;
    layout.displayTime = 0.25;
    const auto glyphs = drawnGlyphs(layout);
    ASSERT_EQ(glyphs.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(glyphs[k].index, k);
        EXPECT_NEAR(glyphs[k].time, k * 0.1, 1e-6);
    }
}

TEST_F(TextDrawTest, WaitsDelayTheRest) {
    Media::TextDraw layout;
    setUp(layout, "abcd<w*0.5>ef<w1>g");
    layout.speed = 0;
    const auto glyphs = drawnGlyphs(layout);
    ASSERT_EQ(glyphs.size(), 7u);
    EXPECT_NEAR(glyphs[3].time, 0, 1e-6);
    EXPECT_NEAR(glyphs[4].time, 2, 1e-6);
    EXPECT_NEAR(glyphs[6].time, 3, 1e-6);
    EXPECT_NEAR(layout.elapsed, 3, 1e-9);
}

TEST_F(TextDrawTest, ClearTagHidesEarlierTextOnceReached) {
    for (const bool vertical : {false, true}) {
        struct Case {
            double displayTime;
            std::vector<int> shown;
        } cases[] = {{0.5, {0, 1}}, {1.0, {2, 3}}, {5, {2, 3}}};
        for (const auto& c : cases) {
            Media::TextDraw layout;
            setUp(layout, "ab\n<c1>\ncd", 20, japaneseFamily);
            layout.vertical = vertical;
            layout.displayTime = c.displayTime;
            const auto glyphs = drawnGlyphs(layout);
            std::vector<int> shown;
            for (const auto& g : glyphs) shown.push_back(g.index);
            EXPECT_EQ(shown, c.shown) << vertical << " at " << c.displayTime;
            if (shown.front() == 2) {
                // Starting again at the top (horizontal) or the right edge (vertical).
                Media::TextDraw first;
                setUp(first, "cd", 20, japaneseFamily);
                first.vertical = vertical;
                const auto alone = drawnGlyphs(first);
                if (vertical) {
                    EXPECT_NEAR(glyphs.front().centerX - layout.width, alone.front().centerX - first.width, 0.5);
                } else {
                    EXPECT_NEAR(glyphs.front().centerY, alone.front().centerY, 0.5);
                }
            }
        }
    }
}

TEST_F(TextDrawTest, VerticalColumnsStepLeftByExtentAndSpacing) {
    Media::TextDraw layout;
    setUp(layout, "あ\nい", 20, japaneseFamily);
    layout.vertical = true;
    layout.lineSpacing = 6;
    const auto glyphs = drawnGlyphs(layout);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_NEAR(glyphs[0].centerX - glyphs[1].centerX, 26, 0.5);
    EXPECT_GT(glyphs[0].centerX, layout.width - 20); // the first column is the rightmost
}

TEST_F(TextDrawTest, NegativeBearingLeavesNoInkLeftOfTheBlock) {
    Media::TextDraw layout;
    setUp(layout, "jjj", 60);
    const FloatImage image = render(layout);
    ASSERT_GT(alphaSum(image), 10);
    const int firstColumn = static_cast<int>(std::floor(layout.marginLeft)) - 1;
    for (int x = 0; x <= firstColumn; ++x)
        for (int y = 0; y < image.height; ++y) EXPECT_LT(image.at(x, y)[3], 0.02f) << x << "," << y;
}

TEST_F(TextDrawTest, PerGlyphCellsHoldTheirGlyphs) {
    Media::TextDraw layout;
    setUp(layout, "ab\nc", 30);
    layout.edgeFactor = 0.1f;
    layout.layout();
    const auto atlas = layout.drawAtlas();
    ASSERT_TRUE(atlas);
    std::vector<int> indices;
    std::vector<float> inked;
    layout.drawToBuffer(*atlas,
                        [&](std::unique_ptr<Media::ResourceBuffer>& image, int index, float, float, float, float) {
                            indices.push_back(index);
                            inked.push_back(alphaSum(readImage(*image)));
                        });
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2}));
    for (float sum : inked) EXPECT_GT(sum, 20);
}

} // namespace
} // namespace MediaTest
