// The decoration filters drawing on the GPU, against references computed in double from their
// definitions: the border sum over its stated window, the shadow by its copy offsets, the edge
// by its truncated sample positions.
#include "effects/builtin_movements.h"
#include "effects/decoration_filters.h"
#include "tests/effects/filter_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Effect;
using FilterTest::FloatImage;
using FilterTest::over;
using FilterTest::pattern;
using FilterTest::Rgba;
using MediaTest::matches;
using Reader = std::function<Rgba(int, int)>;

// Each picture test sets items on a filter, runs filterVideo on an uploaded image, reads the
// result back and compares it with a Reader that computes the expected pixel for (x, y). The
// Readers hold their source image by reference, so it must outlive them, and they read it outside
// its bounds, relying on such pixels being empty.
class DecorationRender : public FilterTest::GpuFilter {};

// The border's coverage from a sum of weighted alpha, in the colour (r, g, b).
Rgba borderPixel(double sum, double limit, const Rgba& colour) {
    // Dividing by the limit decides how much summed alpha counts as full coverage; anything above
    // it is clamped before smoothing. The colour is multiplied by the coverage because pixels are
    // premultiplied, and the colour's own fourth component is not used.
    const double a = FilterTest::smoothUnit(FilterTest::saturate(sum / limit));
    return {static_cast<float>(colour[0] * a), static_cast<float>(colour[1] * a), static_cast<float>(colour[2] * a),
            static_cast<float>(a)};
}

// Weight 1 at the centre, falling linearly to 0 at the range. The min keeps the corners of the
// square window, which lie beyond the range, from going negative.
double cone(int x, int y, double inverseRange) {
    return 1 - std::min(std::sqrt(static_cast<double>(x * x + y * y)) * inverseRange, 1.0);
}

// The near pass: rows -s..s and columns -s..s-1 around q = trunc(index - s + 0.5) per axis.
Reader nearBorder(const FloatImage& source, int s, int b, const Rgba& colour) {
    // A larger b raises the limit, so more alpha is needed for a solid border: s = 10 gives 1 at b
    // = 0 but 11 squared, 121, at b = 100.
    const double limit = std::pow(s * b / 100.0 + 1, 2);
    return [=, &source](int x, int y) {
        // trunc rounds toward zero, not down: with s = 2, x = 0 to 4 give q = -1, 0, 0, 1, 2.
        // Using floor here would shift the pixels left of and above the source.
        const int qx = static_cast<int>(std::trunc(x + 0.5 - s)), qy = static_cast<int>(std::trunc(y + 0.5 - s));
        double sum = 0;
        // Leaving out column s loses nothing, since the cone is already 0 at that distance.
        for (int j = -s; j <= s; ++j)
            for (int i = -s; i < s; ++i) sum += source.at(qx + i, qy + j)[3] * cone(i, j, 1.0 / s);
        // The result is s larger on every side, so result pixel (s, s) is source pixel (0, 0),
        // drawn over the border.
        return over(borderPixel(sum, limit, colour), source.at(x - s, y - s));
    };
}

TEST_F(DecorationRender, BorderSizesAndTheSameObjectAtZero) {
    auto border = create<BorderFilter>("縁取り");
    set(*border, "サイズ", 10);
    // 100 + 2 * 10 by 50 + 2 * 10.
    auto result = border->filterVideo(context, upload(FloatImage(100, 50, pattern)));
    EXPECT_EQ(result->width, 120u);
    EXPECT_EQ(result->height, 70u);
    set(*border, "サイズ", 0);
    auto image = upload(FloatImage(4, 3, pattern));
    // The address is noted before the move empties the pointer; at size 0 the filter has to hand
    // back the very same object, not a copy.
    auto* given = image.get();
    EXPECT_EQ(border->filterVideo(context, std::move(image)).get(), given);
}

TEST_F(DecorationRender, AHardBorderAroundOnePixelIsTheAsymmetricGridOfItsWindow) {
    const FloatImage dot(1, 1, [](int, int) { return Rgba{1, 1, 1, 1}; });
    auto border = create<BorderFilter>("縁取り");
    set(*border, "サイズ", 2);
    set(*border, "ぼかし", 0);
    border->color.red = 255;
    border->color.green = 0;
    border->color.blue = 0;
    const FloatImage result = read(*border->filterVideo(context, dot.upload()));
    ASSERT_EQ(result.width, 5);
    EXPECT_TRUE(matches(result, nearBorder(dot, 2, 0, {1, 0, 0, 1}), 2e-3f));
    // Truncation toward zero maps pixels 1 and 2 of each axis to the same q, and the window's
    // last column and row never reach the dot: the outline leans to the top left.
    const float c = 0.2071f; // smooth(1 - sqrt(2) / 2)
    // Pixel (0, 0) has q = -1, so it meets the dot at i = j = 1, a distance of sqrt(2), with
    // weight 0.293, smoothed to 0.207. Pixel (1, 0) is one step away: weight 0.5, which smoothing
    // leaves at 0.5. The limit is 1 because ぼかし is 0.
    const float grid[5][5] = {
        {c, 0.5f, 0.5f, c, 0}, {0.5f, 1, 1, 0.5f, 0}, {0.5f, 1, 1, 0.5f, 0}, {c, 0.5f, 0.5f, c, 0}, {0, 0, 0, 0, 0}};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_NEAR(result.at(x, y)[3], grid[y][x], 2e-3f) << x << "," << y;
}

TEST_F(DecorationRender, TheNearBorderFollowsItsWindowAndLimit) {
    const FloatImage source(9, 7, pattern);
    // The limits are 1, 2.8 squared and 121; at s = 10 the window is larger than the whole 9 x 7
    // source. The colour is left at its default, white.
    for (const auto& [s, b] : {std::pair{3, 0}, std::pair{3, 60}, std::pair{10, 100}}) {
        SCOPED_TRACE(s * 1000 + b);
        auto border = create<BorderFilter>("縁取り");
        set(*border, "サイズ", s);
        set(*border, "ぼかし", b);
        EXPECT_TRUE(matches(read(*border->filterVideo(context, source.upload())),
                            nearBorder(source, s, b, {1, 1, 1, 1}), 2e-3f));
    }
}

// The border summed on the processor gives the shaders' picture: near sizes' windows, far sizes'
// reductions (sides that are no multiple of the reduction) and their bilinear reads, images whose
// widths are no multiple of the vector width, soft and hard alpha, a coloured border.
TEST_F(DecorationRender, TheBorderOnTheProcessorIsTheShadersBorder) {
    if (!BorderFilter::cpuSupported(Media::DxgiFormat::R16G16B16A16Float)) GTEST_SKIP() << "no AVX2";
    const FloatImage soft(37, 23, pattern);
    const FloatImage hard(45, 9, FilterTest::hardEdges);
    struct Case {
        const FloatImage* source;
        int s, b;
    };
    // 40 and 41 stand on either side of the switch from the near pass to the reduced source, so
    // both are drawn with soft and with hard alpha.
    for (const auto& [source, s, b] :
         {Case{&soft, 1, 5}, Case{&soft, 2, 0}, Case{&soft, 7, 40}, Case{&hard, 13, 100}, Case{&hard, 33, 5},
          Case{&soft, 40, 5}, Case{&hard, 40, 0}, Case{&soft, 41, 30}, Case{&hard, 41, 0}, Case{&soft, 90, 100}}) {
        SCOPED_TRACE(s * 1000 + b);
        std::vector<FloatImage> drawn;
        // The order matters below: drawn[0] is the shaders' picture and drawn[1] the processor's.
        for (const bool cpu : {false, true}) {
            auto border = create<BorderFilter>("縁取り");
            set(*border, "サイズ", s);
            set(*border, "ぼかし", b);
            border->color.red = 255;
            border->color.green = 128;
            border->color.blue = 0;
            border->onCpu = cpu;
            drawn.push_back(read(*border->filterVideo(context, source->upload())));
        }
        ASSERT_EQ(drawn[1].width, source->width + 2 * s);
        ASSERT_EQ(drawn[1].height, source->height + 2 * s);
        EXPECT_TRUE(matches(
            drawn[1], [&](int x, int y) { return drawn[0].at(x, y); }, 2e-3f));
    }
}

TEST_F(DecorationRender, SizesAbove40BorderFromAReducedSource) {
    // Both plans fit a reduction of s / 40 rounded up and a range of s / reduction rounded up: 500
    // / 40 gives 13, and 500 / 13 gives 39.
    EXPECT_EQ(BorderFilter::farPlan(41).reduction, 2);
    EXPECT_EQ(BorderFilter::farPlan(41).range, 21);
    EXPECT_EQ(BorderFilter::farPlan(500).reduction, 13);
    EXPECT_EQ(BorderFilter::farPlan(500).range, 39);

    const FloatImage source(9, 7, pattern);
    // m and o repeat farPlan(41), so they must change together with s.
    const int s = 41, b = 30, m = 2, o = 21;
    // The source reduced by m, rows first, indices held inside.
    const FloatImage columns(9, 4, [&](int x, int y) {
        // Seven rows make four, the last from row 6 and the missing row 7. Clamping averages row 6
        // with itself; reading outside the image would halve its alpha instead.
        Rgba sum{};
        for (int k = 0; k < m; ++k)
            for (std::size_t c = 0; c < 4; ++c) sum[c] += source.clamped(x, y * m + k)[c] / m;
        return sum;
    });
    const FloatImage reduced(5, 4, [&](int x, int y) {
        Rgba sum{};
        for (int k = 0; k < m; ++k)
            for (std::size_t c = 0; c < 4; ++c) sum[c] += columns.clamped(x * m + k, y)[c] / m;
        return sum;
    });
    auto border = create<BorderFilter>("縁取り");
    set(*border, "サイズ", s);
    set(*border, "ぼかし", b);
    const FloatImage result = read(*border->filterVideo(context, source.upload()));
    ASSERT_EQ(result.width, 9 + 2 * s);
    // The limit uses the reduced range o, not s, because the sum runs over o steps each way: (21 *
    // 0.3 + 1) squared is 53.29.
    const double limit = std::pow(o * b / 100.0 + 1, 2);
    // (2 + 41) / 21 is about 2.05 source pixels per step, so the outermost sample lies 43 pixels
    // out, slightly past the border's 41.
    const double reach = ((m - 1) * 2.0 + s) / o;
    EXPECT_TRUE(matches(
        result,
        [&](int x, int y) {
            // Texture coordinates in source pixels: from q - s, `reach` pixels per sample.
            double sum = 0;
            for (int j = -o; j <= o; ++j)
                for (int i = -o; i < o; ++i) {
                    // Coordinates are normalised by the source's size and then scaled by the
                    // reduced one, so 9 columns spread over 5 texels, a factor of 5 / 9 and not 1
                    // / m. Unlike the near pass, the centre is not truncated to a whole pixel.
                    const double u = (x + 0.5 - s + i * reach) / 9, v = (y + 0.5 - s + j * reach) / 7;
                    const Rgba t = FilterTest::bilinear(reduced, u * reduced.width, v * reduced.height,
                                                        FilterTest::Address::Border);
                    sum += t[3] * cone(i, j, 1.0 / o);
                }
            return over(borderPixel(sum, limit, {1, 1, 1, 1}), source.at(x - s, y - s));
        },
        4e-3f));
}

// The shadow: the source's alpha times the colour and density, blurred by d growing (the tent of
// its two boxes), copied at (X < 0 ? 0 : X, Y < 0 ? 0 : Y), the source over it d further in.
Reader shadowReference(const FloatImage& source, int X, int Y, int d, double density, const Rgba& colour) {
    const auto shade = [=, &source](int x, int y) {
        const double a = source.at(x, y)[3] * density;
        return Rgba{static_cast<float>(colour[0] * a), static_cast<float>(colour[1] * a),
                    static_cast<float>(colour[2] * a), static_cast<float>(a)};
    };
    // The two box radii add up to d even when it is odd: 3 splits into 2 and 1. That is why the
    // blurred image grows by exactly d per side.
    const auto tent = FilterTest::tentKernel(d - d / 2, d / 2);
    const auto blurred = FilterTest::convolve(shade, tent, tent, d, d);
    const int sx = X < 0 ? 0 : X, sy = Y < 0 ? 0 : Y;
    // The source ends up (-X, -Y) from the shadow's content, which starts d inside the blurred
    // image. X = -4, d = 2 puts the shadow at 0 and the source at 6; X = 3, d = 3 puts them at 3
    // and 3.
    const int px = sx + d - X, py = sy + d - Y;
    const int width = source.width + 2 * d, height = source.height + 2 * d;
    return [=, &source](int x, int y) {
        const int u = x - sx, v = y - sy;
        // The blurred image covers only part of the result, as the offset adds |X| columns and |Y|
        // rows, so outside it the shadow is empty.
        const Rgba shadow = u >= 0 && v >= 0 && u < width && v < height ? blurred(u, v) : Rgba{};
        return over(shadow, source.at(x - px, y - py));
    };
}

TEST_F(DecorationRender, TheShadowLiesAtItsOffsetUnderTheSource) {
    // The two empty columns on the left put the shape off centre, so a mirrored horizontal offset
    // cannot pass unnoticed.
    const FloatImage source(7, 5, [](int x, int y) { return x >= 2 && y >= 1 && y <= 3 ? pattern(x, y) : Rgba{}; });
    struct Case {
        int x, y, d;
        double density;
    };
    // The four cases cover every sign combination of X and Y, and include a shadow without blur (d
    // = 0) and one with no density.
    for (const Case& c : {Case{-4, 3, 2, 40}, Case{3, -2, 3, 100}, Case{2, 2, 0, 60}, Case{-3, -1, 2, 0}}) {
        SCOPED_TRACE(c.x * 100 + c.y * 10 + c.d);
        auto shadow = create<DropShadowFilter>("ドロップシャドウ");
        set(*shadow, "X", c.x);
        set(*shadow, "Y", c.y);
        set(*shadow, "拡散", c.d);
        set(*shadow, "濃さ", c.density);
        shadow->color.red = 64;
        shadow->color.green = 128;
        shadow->color.blue = 255;
        // filterVideo writes the new centre into the context it is given, so each case works on
        // its own copy and starts from the fixture's untouched one.
        Effect::EffectContext where = context;
        const FloatImage result = read(*shadow->filterVideo(where, source.upload()));
        ASSERT_EQ(result.width, 7 + 2 * c.d + std::abs(c.x));
        ASSERT_EQ(result.height, 5 + 2 * c.d + std::abs(c.y));
        EXPECT_TRUE(matches(result,
                            shadowReference(source, c.x, c.y, c.d, c.density * 0.01, {64 / 255.0f, 128 / 255.0f, 1, 1}),
                            2e-3f));
        // The centre follows the source, so the object stays put while its image grows to one
        // side. With X = -4 and d = 2 the source spans 6 to 13 of 15 columns: its middle, 9.5, is
        // 2 right of the image's 7.5.
        EXPECT_FLOAT_EQ(where.transform.centerX, -c.x * 0.5f);
        EXPECT_FLOAT_EQ(where.transform.centerY, -c.y * 0.5f);
    }
}

TEST_F(DecorationRender, TheDefaultShadowOnAHundredSquare) {
    const FloatImage source(100, 100, [](int, int) { return Rgba{1, 1, 1, 1}; });
    auto shadow = create<DropShadowFilter>("ドロップシャドウ");
    Effect::EffectContext where = context;
    const FloatImage result = read(*shadow->filterVideo(where, source.upload()));
    // 100 + 2 * 10 + 40 by 100 + 2 * 10 + 24, from the defaults X = -40, Y = 24 and 拡散 = 10.
    ASSERT_EQ(result.width, 160);
    ASSERT_EQ(result.height, 144);
    EXPECT_FLOAT_EQ(where.transform.centerX, 20);
    EXPECT_FLOAT_EQ(where.transform.centerY, -12);
    // The source at (50, 10); the shadow's middle at (0 + 60, 24 + 60), beside the source.
    EXPECT_TRUE(matches(FloatImage(1, 1, [&](int, int) { return result.at(50, 10); }), [](int, int) {
        return Rgba{1, 1, 1, 1};
    }));
    // Ten pixels inside the shadow's left edge at column 10, the blur's whole reach still lies on
    // solid alpha, so the default density of 40 arrives undiminished.
    EXPECT_NEAR(result.at(20, 84)[3], 0.4f, 2e-3f);
    // The top right corner lies outside both the blurred shadow (columns 0 to 119) and the source
    // (rows 10 to 109), so it must be exactly empty.
    EXPECT_EQ(result.at(159, 0)[3], 0.0f);
}

TEST_F(DecorationRender, ASeparateShadowLeavesTheObjectAndItsPlacement) {
    const FloatImage source(7, 5, pattern);
    auto shadow = create<DropShadowFilter>("ドロップシャドウ");
    set(*shadow, "影を別オブジェクトで描画", 1);
    Effect::EffectContext where = context;
    where.transform.x = 12;
    where.transform.y = -7;
    auto image = source.upload();
    auto* given = image.get();
    // Handing back the same object shows that nothing was drawn into a new image; an ordinary
    // shadow with these defaults would also have moved centerX to 20.
    EXPECT_EQ(shadow->filterVideo(where, std::move(image)).get(), given);
    EXPECT_EQ(where.transform.x, 12);
    EXPECT_EQ(where.transform.y, -7);
    EXPECT_EQ(where.transform.centerX, 0);
}

TEST_F(DecorationRender, TheShadowFailsWithoutTheBlurPrototypeAndBeyondTheLimit) {
    // The source itself is small enough to upload; only the growth takes it past the limit. The
    // shadow needs 16380 + 20 + 40 columns and 1 + 20 + 24 rows, the border 16380 + 10 and 1 + 10.
    const FloatImage wide(16380, 1, [](int, int) { return Rgba{0.5f, 0.5f, 0.5f, 1}; });
    auto shadow = create<DropShadowFilter>("ドロップシャドウ");
    std::string text = MediaTest::thrownText([&] { shadow->filterVideo(context, wide.upload()); });
    EXPECT_NE(text.find("image size too large."), std::string::npos) << text;
    EXPECT_NE(text.find("16440 x 45"), std::string::npos) << text;
    auto border = create<BorderFilter>("縁取り");
    text = MediaTest::thrownText([&] { border->filterVideo(context, wide.upload()); });
    EXPECT_NE(text.find("16390 x 11"), std::string::npos) << text;

    registry.reset();
    Effect::EffectService::Phases phases;
    phases.builtinMovements = &registerBuiltinMovements;
    // Only the shadow is registered, so its blur has no prototype to be found. Creating the effect
    // still works; the failure comes when it draws.
    phases.firstEffects = [](Effect::EffectService& service) { service.registerEffect<DropShadowFilter>(); };
    registry = RegistryTest::acquireRegistry(phases);
    auto lonely = registry->createEffect("ドロップシャドウ");
    text = MediaTest::thrownText([&] { lonely->filterVideo(context, FloatImage(4, 3, pattern).upload()); });
    EXPECT_NE(text.find("default effect not found"), std::string::npos) << text;
    EXPECT_NE(text.find("Effect::BokashiFilter"), std::string::npos) << text;
}

// The edge: the colour un-premultiplied, moved by the alpha differences along the step, clamped.
Reader bevelReference(const FloatImage& source, int n, double height, float angle) {
    // Degrees to radians, negated. Angle 0 gives the step (0, 1), straight down; 45 steps to the
    // lower left, which lightens edges facing the upper right.
    const float theta = angle * -0.017453292f;
    const float sx = std::sin(theta), sy = std::cos(theta);
    // The n alpha differences sum to n at most, so dividing by n bounds the colour shift at half
    // the height, whatever the width.
    const double depth = height * 0.5 / n;
    return [=, &source](int x, int y) {
        const Rgba t = source.at(x, y);
        // Nearly transparent pixels pass through unchanged, which also keeps the division by alpha
        // below away from zero.
        if (t[3] < 0.001f) return t;
        // Positions stay in float because truncation can turn a last-digit difference into a
        // different pixel.
        const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        double sum = 0;
        for (int k = 1; k <= n; ++k) {
            const float f = static_cast<float>(k);
            // Truncating toward zero makes a position between -1 and 0 read row or column 0, not
            // the empty outside.
            sum += source.at(static_cast<int>(std::trunc(px + f * sx)), static_cast<int>(std::trunc(py + f * sy)))[3];
            sum -= source.at(static_cast<int>(std::trunc(px - f * sx)), static_cast<int>(std::trunc(py - f * sy)))[3];
        }
        Rgba out{};
        for (std::size_t c = 0; c < 3; ++c)
            out[c] = static_cast<float>(FilterTest::saturate(t[c] / t[3] + sum * depth) * t[3]);
        out[3] = t[3];
        return out;
    };
}

TEST_F(DecorationRender, TheEdgeLightensOneSideAndDarkensTheOther) {
    const FloatImage shape(9, 7, [](int x, int y) {
        return x >= 2 && x <= 6 && y >= 2 && y <= 4 ? Rgba{0.25f, 0.25f, 0.25f, 0.5f} : Rgba{};
    });
    // n is the expected sample count: the width, capped at half the smaller side rounded down. On
    // 9 x 7 the cap is 3, so width 4 takes 3 samples and width 2 keeps 2.
    struct Case {
        double width, height, angle;
        int n;
    };
    for (const Case& c : {Case{4, 1, 0, 3}, Case{2, 2, 45, 2}, Case{4, 0.5, -130, 3}}) {
        SCOPED_TRACE(c.angle);
        auto bevel = create<BevelFilter>("凸エッジ");
        set(*bevel, "幅", c.width);
        set(*bevel, "高さ", c.height);
        set(*bevel, "角度", c.angle);
        const FloatImage result = read(*bevel->filterVideo(context, shape.upload()));
        EXPECT_TRUE(matches(result, bevelReference(shape, c.n, c.height, static_cast<float>(c.angle)), 2e-3f));
        if (c.angle == 0) {
            // Angle 0 looks straight down and up: the top edge lighter, the bottom one darker.
            EXPECT_GT(result.at(4, 2)[0], 0.25f);
            // At the top edge the alpha sum is 0.5 + 0.5 + 0 = 1, which lifts the colour from 0.5
            // to 0.667, or 0.333 premultiplied. The bottom edge mirrors it and drops to 0.167.
            EXPECT_LT(result.at(4, 4)[0], 0.25f);
        }
    }
    // Width 100 on 30 x 10 takes half the height: 5 samples.
    const FloatImage wide(30, 10,
                          [](int x, int y) { return x > 3 && x < 26 && y > 1 && y < 9 ? pattern(x, y) : Rgba{}; });
    auto bevel = create<BevelFilter>("凸エッジ");
    set(*bevel, "幅", 100);
    // The reference's height 1 and angle 45 are the filter's defaults, as only the width is set.
    EXPECT_TRUE(matches(read(*bevel->filterVideo(context, wide.upload())), bevelReference(wide, 5, 1, 45), 2e-3f));
    // A single row has no half height: the same image.
    auto row = upload(FloatImage(8, 1, pattern));
    auto* given = row.get();
    EXPECT_EQ(bevel->filterVideo(context, std::move(row)).get(), given);
}

} // namespace
