// Text formats made from style values, measured once, and the layouts they make.
#include "media/resource/text_format.h"

#include "tests/media/draw_fixture.h"
#include "tests/media/style_fixture.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <cmath>
#include <string>

namespace MediaTest {
namespace {

TEST(TextFormat, StyleValuesGiveTheSizeAndTheFamily) {
    // The scope must still be alive when a format is first used, because the callback reads the
    // style values then and not at construction.
    StyleScope style("[Font]\r\nDefaultFamily=DejaVu Serif\r\nOnlySize=9\r\nWithFamily=12,Noto Sans CJK JP\r\n"
                     "Fraction=10.5\r\nEmptyFamily=11,\r\n");
    struct Case {
        const char* key;
        float size;
        const char* family;
    };
    // A value is a size, optionally followed by a comma and a family. "12,Noto Sans CJK JP" names
    // its own family, while "9" and "11," leave it out or empty and so take DefaultFamily.
    const Case cases[] = {
        {"OnlySize", 9, "DejaVu Serif"},
        {"WithFamily", 12, "Noto Sans CJK JP"},
        {"Fraction", 10.5f, "DejaVu Serif"},
        {"EmptyFamily", 11, "DejaVu Serif"},
    };
    for (const auto& c : cases) {
        Resource::TextFormat format([key = c.key](auto& slot) { slot = Resource::TextFormat::createFromStyle(key); });
        EXPECT_FLOAT_EQ(format.getSize(), c.size) << c.key;
        EXPECT_EQ(format.getName(), c.family) << c.key;
        EXPECT_EQ(pango_font_description_get_weight(format.get()), PANGO_WEIGHT_NORMAL) << c.key;
        EXPECT_EQ(pango_font_description_get_style(format.get()), PANGO_STYLE_NORMAL) << c.key;
        // An absolute size is in device units, so Pango doesn't scale it by the resolution as it
        // would a size in points.
        EXPECT_TRUE(pango_font_description_get_size_is_absolute(format.get())) << c.key;
    }
}

TEST(TextFormat, ASizeThatIsNoNumberFailsAtFirstUseAndAgainLater) {
    StyleScope style("[Font]\r\nBad=abc\r\n");
    // A value that isn't a number and a key with no entry end in the same message.
    for (const char* key : {"Bad", "Missing"}) {
        // Nothing is read while the format is only described.
        Resource::TextFormat format([key](auto& slot) { slot = Resource::TextFormat::createFromStyle(key); });
        // The second round shows that a failed creation leaves nothing behind that a later get()
        // would return as a finished format.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::string text = thrownText([&] { format.get(); });
            EXPECT_NE(text.find("ini file parameter invalid format(float) or undefined."), std::string::npos)
                << key << ": " << text;
        }
    }
}

TEST(TextFormat, TextSizesAreTheWidthRoundedUp) {
    Resource::TextFormat format([](auto& slot) { slot = Resource::TextFormat::create("DejaVu Sans", 13); });
    EXPECT_EQ(format.getTextSize(""), 0u);
    // Widths keep their fractions; find a text whose width has one.
    bool checked = false;
    for (const char* text : {"a", "ab", "Lumora", "iiii", "Pelvan2"}) {
        const float width = Resource::TextLayout(format.get(), text).getMetrics().width;
        // A whole width would pass under any rounding, so it proves nothing. A width of 20.3 must
        // give 21, where truncating or rounding to nearest gives 20.
        if (width == std::floor(width)) continue;
        EXPECT_EQ(format.getTextSize(text), static_cast<unsigned>(std::ceil(width))) << text;
        checked = true;
    }
    // Without this check the test would pass even if the loop had skipped every text.
    EXPECT_TRUE(checked) << "every width was whole: metrics are hinted";
}

TEST(TextFormat, TheHeightAndTheTrimmingSignAreMadeOnce) {
    Resource::TextFormat format([](auto& slot) { slot = Resource::TextFormat::create("DejaVu Sans", 20); });
    const float height = format.getHeight();
    EXPECT_GT(height, 20.0f);
    // An empty layout still has one line, so its height is the line height of the font.
    EXPECT_EQ(height, Resource::TextLayout(format.get(), "").getMetrics().height);
    EXPECT_EQ(format.getHeight(), height);
    const Resource::TrimmingSign* sign = format.getTrimmingSign();
    EXPECT_NE(sign, nullptr);
    // The same pointer means the second call handed back the first sign instead of making another.
    EXPECT_EQ(format.getTrimmingSign(), sign);
}

TEST(TextLayout, TrimmingCutsAtTheWidthWithTheSign) {
    Resource::TextFormat format([](auto& slot) { slot = Resource::TextFormat::create("DejaVu Sans", 13); });
    const std::string text = "a long text that does not fit into a narrow box";
    Resource::TextLayout layout(format.get(), text);
    EXPECT_EQ(layout.getMaxWidth(), Resource::TextLayout::maxExtent);
    // Taken before any trimming, as the reference for the untrimmed width at the end.
    const float full = layout.getSize().width;

    layout.setTrimming(60, format.getTrimmingSign());
    EXPECT_EQ(layout.getMaxWidth(), 60);
    // True only when Pango really cut the text, not merely when an ellipsize mode is set.
    EXPECT_TRUE(pango_layout_is_ellipsized(layout.get()));
    EXPECT_LE(layout.getSize().width, 60.0f);
    EXPECT_EQ(layout.getMetrics().lineCount, 1);

    // A negative width becomes 0. Pango reads -1 as no limit, so passing negatives through could
    // unbound the text.
    layout.setTrimming(-5, format.getTrimmingSign());
    EXPECT_EQ(layout.getMaxWidth(), 0);

    // Without a sign the text is bounded only: it keeps its one line and its width.
    layout.setTrimming(60, nullptr);
    EXPECT_EQ(layout.getMaxWidth(), 60);
    EXPECT_FALSE(pango_layout_is_ellipsized(layout.get()));
    EXPECT_EQ(layout.getMetrics().lineCount, 1);
    // The same layout was trimmed above, so the full width also shows that a null sign undoes the
    // earlier cut.
    EXPECT_EQ(layout.getSize().width, full);
}

TEST(TextLayout, IllFormedTextIsLaidOutWithReplacementCharacters) {
    const auto format = Resource::TextFormat::create("DejaVu Sans", 13);
    // The literal is split because a hex escape takes every hex digit after it, and "cd" would
    // become part of \xfe.
    Resource::TextLayout layout(format.get(), "ab\xff\xfe"
                                              "cd");
    // Each bad byte gets its own U+FFFD, two here, and the letters around them survive.
    EXPECT_STREQ(pango_layout_get_text(layout.get()), "ab\uFFFD\uFFFDcd");
    EXPECT_GT(layout.getSize().width, 0);
}

} // namespace
} // namespace MediaTest
