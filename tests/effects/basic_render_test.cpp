// The basic transform filters inside the render engine's filter call: the placement filters
// against the context they leave, the expansion and the flip/invert passes against their geometry
// and colour formulas computed in double.
#include "effects/basic_effects.h"
#include "tests/effects/filter_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using namespace Effect;
using FilterTest::FloatImage;
using FilterTest::Rgba;
using MediaTest::matches;

class BasicRender : public FilterTest::GpuFilter {
protected:
    // Runs the registered filter with the items set and returns its result.
    template <typename T>
    ImageHandle run(const char* name, std::initializer_list<std::pair<const char*, double>> values, ImageHandle image) {
        // A new filter on every call, so items that are not listed have their defaults. The
        // context belongs to the fixture and is not reset, so the placement of successive calls
        // builds up within a test.
        auto filter = create<T>(name);
        for (const auto& [item, value] : values) set(*filter, item, value);
        return filter->filterVideo(context, std::move(image));
    }
};

// Opaque everywhere, which lets a transparent border stand out from the picture. Neighbouring
// columns and rows differ, so a shift by one pixel is noticed.
Rgba pattern(int x, int y) { return {(x % 8) / 8.0f, (y % 4) / 4.0f, 0.5f, 1}; }

TEST_F(BasicRender, PlacementFiltersAddOrMultiplyAndKeepTheImage) {
    const FloatImage source(3, 3, pattern);
    auto image = source.upload();
    // Remembered to show at the end that the same image travelled through all the placement
    // filters.
    auto* given = image.get();
    image = run<BasicMove>("座標", {{"X", 10}, {"Y", 20}, {"Z", 30}}, std::move(image));
    image = run<BasicMove>("座標", {{"X", 1}, {"Y", 2}, {"Z", 3}}, std::move(image));
    EXPECT_EQ(context.transform.x, 11);
    EXPECT_EQ(context.transform.y, 22);
    EXPECT_EQ(context.transform.z, 33);

    // The overall scale multiplies each axis scale, and an axis that is not set counts as 100 %: X
    // is 2 x 0.5 = 1, while Y and Z stay at 2.
    image = run<BasicScale>("拡大率", {{"拡大率", 200}, {"X", 50}}, std::move(image));
    EXPECT_FLOAT_EQ(context.transform.zoomX, 1);
    EXPECT_FLOAT_EQ(context.transform.zoomY, 2);
    EXPECT_FLOAT_EQ(context.transform.zoomZ, 2);

    // Each pass multiplies by 1 - 0.5, so two of them leave 0.25; adding the two transparencies
    // would leave 0.
    image = run<BasicAlpha>("透明度", {{"透明度", 50}}, std::move(image));
    image = run<BasicAlpha>("透明度", {{"透明度", 50}}, std::move(image));
    EXPECT_FLOAT_EQ(context.transform.alpha, 0.25f);

    // Angles add axis by axis, so X becomes 10 + 5 while Y and Z keep the one value each was
    // given.
    image = run<BasicAngle>("回転", {{"X", 10}, {"Z", -30}}, std::move(image));
    image = run<BasicAngle>("回転", {{"X", 5}, {"Y", 1.5}}, std::move(image));
    EXPECT_FLOAT_EQ(context.transform.rotationX, 15);
    EXPECT_FLOAT_EQ(context.transform.rotationY, 1.5f);
    EXPECT_FLOAT_EQ(context.transform.rotationZ, -30);
    EXPECT_EQ(image.get(), given);
    EXPECT_TRUE(matches(read(*image), [&](int x, int y) { return source.at(x, y); }));

    // Nothing clamps a zero scale: the object vanishes in the output.
    image = run<BasicScale>("拡大率", {{"拡大率", 0}}, std::move(image));
    EXPECT_EQ(context.transform.zoomX, 0);
    EXPECT_EQ(context.transform.zoomY, 0);
    EXPECT_EQ(context.transform.zoomZ, 0);
}

TEST_F(BasicRender, TheExpansionPutsThePictureInsideItsBorder) {
    const FloatImage source(100, 100, pattern);
    {
        auto image = source.upload();
        auto* given = image.get();
        // With every side at zero there is nothing to draw, so the image given is handed back and
        // not a copy.
        EXPECT_EQ(run<BasicExpand>("領域拡張", {}, std::move(image)).get(), given);
    }
    // Sides round to the nearest whole pixel.
    for (const bool fill : {false, true}) {
        SCOPED_TRACE(fill);
        auto result =
            run<BasicExpand>("領域拡張", {{"上", 10}, {"左", 4.6}, {"塗りつぶし", fill ? 1 : 0}}, source.upload());
        // 4.6 rounds up to 5, so the width is 100 + 5; rounding down would give 104.
        ASSERT_EQ(result->width, 105u);
        ASSERT_EQ(result->height, 110u);
        EXPECT_TRUE(matches(read(*result), [&](int x, int y) {
            // Moves from the result back into the source, which begins at column 5 and row 10.
            const int sx = x - 5, sy = y - 10;
            if (fill) return source.clamped(sx, sy);
            // Only the top and left sides grow, so sx and sy end at 99 and need no upper check.
            return sx < 0 || sy < 0 ? Rgba{0, 0, 0, 0} : source.at(sx, sy);
        }));
    }
    // All four sides on an odd size, with the edge repeated into the corners.
    const FloatImage odd(7, 5, pattern);
    auto result =
        run<BasicExpand>("領域拡張", {{"上", 1}, {"下", 2}, {"左", 3}, {"右", 4}, {"塗りつぶし", 1}}, odd.upload());
    // 3 + 7 + 4 columns and 1 + 5 + 2 rows.
    ASSERT_EQ(result->width, 14u);
    ASSERT_EQ(result->height, 8u);
    // The picture is offset by the left and top sides only. The corner (13, 7) maps to (10, 6) and
    // is clamped to the last source pixel (6, 4).
    EXPECT_TRUE(matches(read(*result), [&](int x, int y) { return odd.clamped(x - 3, y - 1); }));
}

TEST_F(BasicRender, AnExpansionBeyondTheWorkImageLimitFailsNamingTheSize) {
    // One row keeps the image small in memory, and a flat colour is enough because only the size
    // and the error text are checked.
    const FloatImage wide(16000, 1, [](int, int) { return Rgba{0.5f, 0.5f, 0.5f, 1}; });
    const std::string text = MediaTest::thrownText([&] {
        run<BasicExpand>("領域拡張", {{"左", 300}, {"右", 100}}, wide.upload());
    });
    EXPECT_NE(text.find("image size too large."), std::string::npos) << text;
    // 16000 + 300 + 100 is 16 pixels past the limit of 16384. The message has to name the size
    // asked for, not that of the source.
    EXPECT_NE(text.find("16400 x 1"), std::string::npos) << text;
    // Up to the limit it still works.
    EXPECT_EQ(run<BasicExpand>("領域拡張", {{"左", 300}, {"右", 84}}, wide.upload())->width, 16384u);
}

TEST_F(BasicRender, FlipsMirrorEachAxisAndBothTurnTheImage) {
    // Odd sizes have a middle column and row that map onto themselves, so a mirror about the wrong
    // centre shows as a shift.
    const FloatImage source(7, 5, pattern);
    struct Case {
        bool vertical, horizontal;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::to_string(c.vertical) + std::to_string(c.horizontal));
        auto result = run<BasicInvert>("反転", {{"上下反転", c.vertical}, {"左右反転", c.horizontal}}, source.upload());
        EXPECT_TRUE(matches(read(*result),
                            [&](int x, int y) { return source.at(c.horizontal ? 6 - x : x, c.vertical ? 4 - y : y); }));
    }
    auto image = source.upload();
    auto* given = image.get();
    // With no item set the filter returns the given image untouched.
    EXPECT_EQ(run<BasicInvert>("反転", {}, std::move(image)).get(), given);
}

// The colour inversion in double: luma and chroma of the straight colour, luma inverted and/or
// chroma negated, back to premultiplied RGB; alpha under 0.001 untouched.
Rgba invertColour(const Rgba& s, bool luminance, bool hue) {
    // The stored colour is premultiplied, so it is divided by alpha before the formula and
    // multiplied again at the end.
    const double a = s[3];
    // Leaves nearly transparent pixels alone, which also keeps the division below away from zero.
    if (a < 0.001) return s;
    const double r = s[0] / a, g = s[1] / a, b = s[2] / a;
    double y = 0.299 * r + 0.587 * g + 0.114 * b;
    double u = -0.169 * r - 0.331 * g + 0.5 * b;
    double v = 0.5 * r - 0.419 * g - 0.081 * b;
    if (luminance) y = 1 - y;
    // A grey has u = v = 0, since the weights in each of those rows add up to 0, so negating them
    // leaves it as it is.
    if (hue) {
        u = -u;
        v = -v;
    }
    // The result is not clamped and may leave 0 to 1: opaque red with its hue inverted has a red
    // of 0.299 - 0.701 = -0.402.
    return {static_cast<float>((y + 1.402 * v) * a), static_cast<float>((y - 0.344 * u - 0.714 * v) * a),
            static_cast<float>((y + 1.772 * u) * a), static_cast<float>(a)};
}

Rgba invertAlpha(const Rgba& s) {
    const double a = s[3];
    // No colour can be recovered from a pixel without alpha, so it becomes opaque white.
    if (a < 0.001) return {1, 1, 1, 1};
    // Divides out the old alpha and multiplies by the new one in a single factor. Red at alpha
    // 0.25 has k = 3, so its stored red goes from 0.25 to 0.75, equal to its new alpha. An opaque
    // pixel has k = 0 and loses its colour.
    const double k = (1 - a) / a;
    return {static_cast<float>(s[0] * k), static_cast<float>(s[1] * k), static_cast<float>(s[2] * k),
            static_cast<float>(1 - a)};
}

TEST_F(BasicRender, ColourAndTransparencyInversionFollowTheirFormulas) {
    // Opaque red, black, 50 % grey, red at alpha 0.25 (premultiplied) and transparent.
    const std::array<Rgba, 5> row{Rgba{1, 0, 0, 1}, Rgba{0, 0, 0, 1}, Rgba{0.5f, 0.5f, 0.5f, 1},
                                  Rgba{0.25f, 0, 0, 0.25f}, Rgba{0, 0, 0, 0}};
    const FloatImage source(5, 1, [&](int x, int) { return row[static_cast<std::size_t>(x)]; });
    struct Case {
        bool luminance, hue, alpha;
    };
    for (const Case c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true},
                         Case{true, true, false}, Case{true, true, true}}) {
        SCOPED_TRACE(std::to_string(c.luminance) + std::to_string(c.hue) + std::to_string(c.alpha));
        auto result = run<BasicInvert>(
            "反転", {{"輝度反転", c.luminance}, {"色相反転", c.hue}, {"透明度反転", c.alpha}}, source.upload());
        EXPECT_TRUE(matches(
            read(*result),
            [&](int x, int) {
                Rgba p = row[static_cast<std::size_t>(x)];
                // Colour comes before alpha, and the transparent pixel pins that order: the colour
                // step leaves it alone and the alpha step makes it white. The other way round, the
                // new white would be inverted to black.
                if (c.luminance || c.hue) p = invertColour(p, c.luminance, c.hue);
                return c.alpha ? invertAlpha(p) : p;
            },
            4e-3f));
    }

    // The stated values: unclamped red, black to white, grey kept; hue keeps greys; opaque red
    // goes transparent and transparent goes opaque white.
    const FloatImage luminance = read(*run<BasicInvert>("反転", {{"輝度反転", 1}}, source.upload()));
    // Red has luma 0.299, which inverts to 0.701, and its v of 0.5 adds 1.402 x 0.5 = 0.701,
    // giving 1.402. For blue, u = -0.169 gives 0.701 - 0.299 = 0.4015.
    EXPECT_NEAR(luminance.at(0, 0)[0], 1.402f, 2e-3f);
    EXPECT_NEAR(luminance.at(0, 0)[1], 0.4021f, 2e-3f);
    EXPECT_NEAR(luminance.at(0, 0)[2], 0.4015f, 2e-3f);
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(luminance.at(1, 0)[c], 1.0f, 2e-3f);
        // Channel 3 is alpha, which luma inversion keeps at 1, while 50 % grey is its own inverse.
        EXPECT_NEAR(luminance.at(2, 0)[c], c == 3 ? 1.0f : 0.5f, 2e-3f);
    }
    const FloatImage hue = read(*run<BasicInvert>("反転", {{"色相反転", 1}}, source.upload()));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(hue.at(2, 0)[c], 0.5f, 2e-3f);
    const FloatImage alpha = read(*run<BasicInvert>("反転", {{"透明度反転", 1}}, source.upload()));
    EXPECT_NEAR(alpha.at(0, 0)[3], 0.0f, 1e-3f);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(alpha.at(4, 0)[c], 1.0f, 1e-3f);
}

TEST_F(BasicRender, AllInversionsRunFlipThenColourThenAlpha) {
    const FloatImage source(5, 3, [](int x, int y) {
        // Alpha runs through 0.25, 0.5, 0.75 and 1 along the diagonals and never falls under the
        // cutoff, so each pixel goes through the full formulas. The colours are multiplied by it
        // because the filter expects premultiplied input.
        const float a = 0.25f * static_cast<float>(1 + (x + y) % 4);
        return Rgba{0.75f * a, 0.25f * static_cast<float>(x % 3) * a, 0.5f * a, a};
    });
    auto result = run<BasicInvert>(
        "反転", {{"上下反転", 1}, {"左右反転", 1}, {"輝度反転", 1}, {"色相反転", 1}, {"透明度反転", 1}},
        source.upload());
    // The expected pixel is read from the mirrored position first and then inverted. Result pixel
    // (0, 0) comes from source (4, 2) with alpha 0.75, so it ends at 0.25; without the flip it
    // would be 0.75.
    EXPECT_TRUE(matches(
        read(*result), [&](int x, int y) { return invertAlpha(invertColour(source.at(4 - x, 2 - y), true, true)); },
        4e-3f));
}

} // namespace
