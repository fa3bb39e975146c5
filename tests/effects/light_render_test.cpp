// The light filters drawing on the GPU, against references computed in double from their
// definitions: rays by their explicit sample positions, boxes by their windows, the blurs as the
// tent convolutions of their boxes.
#include "effects/blur_filters.h"
#include "effects/builtin_movements.h"
#include "effects/default_effects.h"
#include "effects/light_filters.h"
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

// Draws each light filter on the GPU, reads the picture back and compares it with one computed on
// the processor. The references are built from small steps: brightPass keeps what exceeds the
// threshold, rayReference or growingBlur spreads it, and addColour, addUnder or over lays it on
// the picture. Readers produce pixels on demand and refer to their source image, so that image
// must outlive them. Further tests pin the result sizes, the error for oversized images and the
// error when a borrowed blur effect is not registered. The fixture supplies the registry and the
// context; the last test swaps in a registry of its own.
class LightRender : public FilterTest::GpuFilter {
protected:
    // A glow of the shape that returns its light alone, without the final blur.
    std::shared_ptr<GlowFilter> lightOnlyGlow(int shape, double spread) {
        // Setting the final blur to 0 matters for the size too: it would otherwise add its own
        // growth, as the 202 in the size table shows (100 + 2 * 50 + 2 * 1).
        auto glow = create<GlowFilter>("グロー");
        glow->shape.value = shape;
        set(*glow, "拡散", spread);
        set(*glow, "ぼかし", 0);
        set(*glow, "光成分のみ", 1);
        return glow;
    }
};

// Replaces only the alpha and keeps the colours, for tests whose expected result holds for opaque
// pictures alone.
Rgba opaquePattern(int x, int y) {
    Rgba p = pattern(x, y);
    return {p[0], p[1], p[2], 1};
}

// One bright white pixel on a dim opaque ground.
FloatImage brightDot(int width, int height, int dotX, int dotY) {
    // The ground has a luma of about 0.18, well below the threshold of 0.8 used with it, so the
    // dot, with luma 1, is the only pixel that gives light.
    return FloatImage(width, height, [=](int x, int y) {
        return x == dotX && y == dotY ? Rgba{1, 1, 1, 1} : Rgba{0.25f, 0.125f, 0.25f, 1};
    });
}

// Scales alpha along with the colour, as fading a premultiplied pixel requires.
Rgba scaled(const Rgba& c, double k) {
    return {static_cast<float>(c[0] * k), static_cast<float>(c[1] * k), static_cast<float>(c[2] * k),
            static_cast<float>(c[3] * k)};
}

// The blend states as the reference sees them: colour added with the alpha over (11), colour added
// with the alpha under (12).
Rgba addColour(const Rgba& d, const Rgba& s) {
    // The colour is a plain sum and may pass 1, while alpha follows the usual over rule and stays
    // within 1: two layers of alpha 0.5 give 0.5 + 0.5 * 0.5 = 0.75.
    return {d[0] + s[0], d[1] + s[1], d[2] + s[2], s[3] + d[3] * (1 - s[3])};
}
Rgba addUnder(const Rgba& d, const Rgba& s) {
    // Both alpha formulas expand to s + d - s * d, so this differs from addColour only in
    // rounding. The two are kept apart to mirror the two blend states.
    return {d[0] + s[0], d[1] + s[1], d[2] + s[2], s[3] * (1 - d[3]) + d[3]};
}

// The bright pass with threshold t and ratio = limit = k.
FloatImage brightPass(const FloatImage& image, double t, double k) {
    return FloatImage(image.width, image.height, [&](int x, int y) {
        const Rgba c = image.at(x, y);
        // The weight grows with the distance above the threshold. For a white pixel with t = 0.8
        // and k = 12.8 it is 0.2 * 12.8 = 2.56, giving colour 2.56 and alpha 1. Colour is capped
        // at k but alpha at 1, so the light can be brighter than its alpha.
        const double w = std::max(FilterTest::luma601(c) - t, 0.0) * k;
        return Rgba{static_cast<float>(std::min(c[0] * w, k)), static_cast<float>(std::min(c[1] * w, k)),
                    static_cast<float>(std::min(c[2] * w, k)), static_cast<float>(std::min(w, 1.0))};
    });
}

// One ray from the source into a canvas of the given size, by the explicit sample positions
// (computed in single precision as the shader does).
Reader rayReference(const FloatImage& source, int canvasWidth, int canvasHeight, float length, float ratio,
                    float angle) {
    // There are no more samples than the diagonal or the length needs, but at least 5. For a 9 x 7
    // source the diagonal is about 11.4: length 20 gives 12 samples, length 6 gives 6 and length 2
    // gives 5.
    const int n =
        std::max(5, static_cast<int>(std::ceil(std::min(
                        std::hypot(static_cast<float>(source.width), static_cast<float>(source.height)), length))));
    const float theta = angle * 0.017453292f;
    // Angle 0 steps straight down the image, as sin is 0 and cos is 1. The step is length / n, so
    // it exceeds one pixel when the diagonal limits n: 20 / 12 is about 1.67.
    const float sx = -std::sin(theta) * length / static_cast<float>(n), sy = std::cos(theta) * length / n;
    // Centres the source in the canvas. The offset is zero or negative: a 17 wide canvas around a
    // 9 wide source gives -4, so canvas column 4 is source column 0.
    const int ox = (source.width - canvasWidth) / 2, oy = (source.height - canvasHeight) / 2;
    // The numbers are copied but the source is held by reference, so the reader must not be used
    // after the image is gone.
    return [=, &source](int x, int y) {
        const float px = static_cast<float>(x) + 0.5f + static_cast<float>(ox);
        const float py = static_cast<float>(y) + 0.5f + static_cast<float>(oy);
        std::array<double, 4> sum{};
        double weights = 0;
        const auto add = [&](double w, float fx, float fy) {
            // Truncation goes toward zero, not down: positions between -1 and 0 also land on pixel
            // 0, which makes the first row and column catch samples from twice the width. Using
            // floor would move the light at those edges.
            const Rgba t = source.at(static_cast<int>(std::trunc(fx)), static_cast<int>(std::trunc(fy)));
            for (std::size_t c = 0; c < 4; ++c) sum[c] += w * t[c];
            // The weight counts even when the sample lies outside the source, so the light fades
            // out beyond the picture instead of being scaled back up.
            weights += w;
        };
        for (int i = 0; i < n; ++i) {
            // The argument falls from 1 at the centre to 1 / n at the last sample; for n = 5 it
            // runs 1, 0.8, 0.6, 0.4, 0.2.
            const double w = FilterTest::smoothUnit(FilterTest::saturate(static_cast<double>(n - i) / n));
            const float f = static_cast<float>(i);
            add(w, px + f * sx, py + f * sy);
            // Backward samples use the same weights with steps shortened by the ratio. Sample 0 is
            // shared by both directions and must not be counted twice. With ratio 0 the backward
            // samples all fall on the centre pixel.
            if (i > 0) add(w, px - f * ratio * sx, py - f * ratio * sy);
        }
        Rgba out{};
        for (std::size_t c = 0; c < 4; ++c) out[c] = static_cast<float>(sum[c] / weights);
        return out;
    };
}

// The growing blur of size r (type 0): the tent of its two boxes along each axis.
Reader growingBlur(const FloatImage& source, int r) {
    const auto reader = [&source](int x, int y) { return source.at(x, y); };
    // The two box radii add up to r, the odd one going to the first box: r = 3 gives 2 and 1, and
    // r = 1 gives 1 and 0, a single box.
    const auto tent = FilterTest::tentKernel(r - r / 2, r / 2);
    // The final r, r shifts the origin to the corner of the grown image, so reader position (r, r)
    // is source pixel (0, 0). Callers have to allow for this when they line layers up.
    return FilterTest::convolve(reader, tent, tent, r, r);
}

TEST_F(LightRender, GrownSizes) {
    struct Case {
        const char* effect;
        std::vector<std::pair<const char*, double>> items;
        int width, height;
        std::uint32_t resultWidth, resultHeight;
    };
    // Growth counts on both sides. Glow: 100 + 2 * (50 + 1) = 202, and with fixed size the final
    // blur still adds 2. Bloom: 20 + 2 * 250 = 520. The light grows by its spread unless ratio
    // -100 removes the outer part. The colour shift grows only along its direction, so angle 0
    // turns 20 rows into 32 and keeps the width.
    const Case cases[] = {
        {"グロー", {{"拡散", 50}, {"ぼかし", 1}}, 100, 100, 202, 202},
        {"グロー", {{"拡散", 50}, {"ぼかし", 1}, {"サイズ固定", 1}}, 100, 100, 102, 102},
        {"発光", {{"拡散", 250}}, 20, 10, 520, 510},
        {"発光", {{"拡散", 250}, {"サイズ固定", 1}}, 20, 10, 20, 10},
        {"閃光", {}, 100, 100, 400, 400},
        {"閃光", {{"サイズ固定", 1}}, 100, 100, 100, 100},
        {"拡散光", {{"拡散", 12}}, 30, 20, 54, 44},
        {"拡散光", {{"拡散", 12}, {"サイズ固定", 1}}, 30, 20, 30, 20},
        {"ライト", {{"拡散", 7}}, 30, 20, 44, 34},
        {"ライト", {{"拡散", 7}, {"比率", -100}}, 30, 20, 30, 20},
        {"色ずれ", {{"ずれ幅", 6}}, 30, 20, 42, 20},
        {"色ずれ", {{"ずれ幅", 6}, {"角度", 0}}, 30, 20, 30, 32},
    };
    for (const Case& c : cases) {
        // The expected width is part of the trace because the same effect name occurs in several
        // rows.
        SCOPED_TRACE(c.effect + std::to_string(c.resultWidth));
        auto effect = registry->createEffect(c.effect);
        for (const auto& [item, value] : c.items) set(*effect, item, value);
        auto result = effect->filterVideo(context, upload(FloatImage(c.width, c.height, pattern)));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->width, c.resultWidth);
        EXPECT_EQ(result->height, c.resultHeight);
    }
}

struct RayCase {
    float length;
    float ratio;
    float angle;
    // Pixels the canvas extends past the source on each side; 0 cuts the ray off at the picture's
    // edge.
    int grow;
};

class Rays : public LightRender, public ::testing::WithParamInterface<RayCase> {};

TEST_P(Rays, ARayAddsTheWeightedSamplesAlongItsLine) {
    const auto [length, ratio, angle, grow] = GetParam();
    // An opaque, differently coloured pixel in the exact middle of the 9 x 7 pattern, so that a
    // wrong direction or centre shows up clearly.
    const FloatImage source(9, 7, [](int x, int y) {
        return x == 4 && y == 3 ? Rgba{1, 0.5f, 0.25f, 1} : pattern(x, y);
    });
    auto glow = create<GlowFilter>("グロー");
    // The canvas starts out transparent because the ray is added to what it holds; only then does
    // reading it back give the ray alone.
    auto canvas = upload(FloatImage(9 + 2 * grow, 7 + 2 * grow, [](int, int) { return Rgba{}; }));
    glow->drawRay(*canvas, *source.upload(), length, ratio, angle);
    EXPECT_TRUE(matches(read(*canvas), rayReference(source, 9 + 2 * grow, 7 + 2 * grow, length, ratio, angle), 2e-3f));
}

// The cases cover both sides of the sample count: 6 gives 6 samples, 4.5 rounds up to 5, 2 is
// raised to 5, and 20 is limited to 12 by the diagonal. They also cover uneven ratios, slanted and
// negative angles, and canvases with and without a margin.
INSTANTIATE_TEST_SUITE_P(Table, Rays,
                         ::testing::Values(RayCase{6, 1, 0, 0}, RayCase{6, 0.5f, 0, 3}, RayCase{4.5f, 1, 30, 2},
                                           RayCase{20, 0.25f, -120, 4}, RayCase{2, 1, 90, 0}));

TEST_F(LightRender, ASingleBrightPixelGivesTheProfileOfTheWeights) {
    // Along a vertical ray through one lit pixel, the light at distance i is w(i) / the weights.
    const FloatImage dot(1, 1, [](int, int) { return Rgba{1, 1, 1, 1}; });
    auto glow = create<GlowFilter>("グロー");
    const int length = 8, half = 4;
    // One column of 17 rows: the dot, with room for the full length of 8 above and below.
    auto canvas = upload(FloatImage(1, 1 + 2 * length, [](int, int) { return Rgba{}; }));
    glow->drawRay(*canvas, *dot.upload(), length, 0.5f, 0);
    const FloatImage result = read(*canvas);
    // n = 5 (the diagonal of one pixel is shorter than the length): steps of 1.6 pixels.
    const int n = 5;
    double weights = 0;
    const auto w = [&](int i) { return FilterTest::smoothUnit(static_cast<double>(n - i) / n); };
    // Every sample but the centre one is taken in both directions, so its weight counts twice in
    // the total.
    for (int i = 0; i < n; ++i) weights += i > 0 ? 2 * w(i) : w(i);
    // The dot sits at row 8 of the canvas; a pixel above it reaches it with forward steps, one
    // below with backward steps of 0.8.
    for (int y = 0; y <= 2 * length; ++y) {
        double expected = 0;
        // The pixel centre relative to the dot's upper edge: row 8 gives 0.5 and row 7 gives -0.5,
        // and both truncate to the dot without a step.
        const float p = static_cast<float>(y) + 0.5f - length;
        for (int i = 0; i < n; ++i) {
            // Positions truncate toward zero: -1 < v < 1 reads the dot.
            if (static_cast<int>(std::trunc(p + i * 1.6f)) == 0) expected += w(i);
            // Going back from row 11, p is 3.5 and the last step reaches 3.5 - 3.2 = 0.3, which is
            // the dot. From row 12 it stops at 1.3 and misses.
            if (i > 0 && static_cast<int>(std::trunc(p - i * 0.8f)) == 0) expected += w(i);
        }
        EXPECT_NEAR(result.at(0, y)[3], expected / weights, 2e-3) << y;
    }
    // The backward half is half as long: nothing beyond half the length below the dot.
    EXPECT_EQ(result.at(0, length + half + 1)[3], 0.0f);
    // Rows 11 and 1 are the outermost lit ones. From row 1 the last forward step reaches -6.5 +
    // 6.4 = -0.1, which truncates to the dot; from row 0 it ends at -1.1 and misses. This is why
    // row 1 is tested below and not row 0.
    EXPECT_GT(result.at(0, length + half - 1)[3], 0.0f);
    EXPECT_GT(result.at(0, 1)[3], 0.0f);
}

TEST_F(LightRender, TheSixRayCrossWithRatio50AddsThreeRaysOfTheBrightPart) {
    const FloatImage source = brightDot(9, 7, 4, 3);
    auto glow = lightOnlyGlow(2, 4);
    set(*glow, "比率", 50);
    // The first factor is the glow's starting strength, which this test leaves alone. The result,
    // 12.8, serves as both the gain and the colour limit of the bright pass.
    const double k = 40 * 0.01 * 32;
    const FloatImage bright = brightPass(source, 0.8, k);
    std::vector<Reader> rays;
    // The three rays start from the glow's own angle of 25 degrees, giving 25, 145 and -95. Each
    // ray runs both ways, hence six arms. The canvas is the 9 x 7 source grown by the spread of 4
    // on each side.
    for (float turn : {0.0f, 120.0f, -120.0f}) rays.push_back(rayReference(bright, 17, 15, 4, 0.5f, 25 + turn));
    auto result = glow->filterVideo(context, source.upload());
    ASSERT_EQ(result->width, 17u);
    EXPECT_TRUE(matches(
        read(*result),
        [&](int x, int y) {
            // The rays gather on a transparent start, which is what light alone means; with the
            // picture included, the sum would begin with its pixel.
            Rgba sum{};
            for (const auto& ray : rays) sum = addColour(sum, ray(x, y));
            return sum;
        },
        4e-3f));
}

TEST_F(LightRender, NoSpreadLeavesThePictureAloneForEveryShape) {
    const FloatImage source = brightDot(9, 7, 4, 3);
    // Covers the whole shape list, 0 to 6, so a new shape needs the upper bound raised.
    for (int form = 0; form <= 6; ++form) {
        SCOPED_TRACE(form);
        auto glow = lightOnlyGlow(form, 0);
        // First the light alone, which must be empty. The same glow with the picture switched back
        // on must then return the source unchanged.
        EXPECT_TRUE(matches(read(*glow->filterVideo(context, source.upload())), [](int, int) { return Rgba{}; }));
        set(*glow, "光成分のみ", 0);
        EXPECT_TRUE(
            matches(read(*glow->filterVideo(context, source.upload())), [&](int x, int y) { return source.at(x, y); }));
    }
    // The line with ratio 0 has no length either.
    auto line = lightOnlyGlow(6, 50);
    set(*line, "比率", 0);
    // A spread of 50 would normally give long rays; the ratio alone brings the line's length to
    // zero.
    EXPECT_TRUE(matches(read(*line->filterVideo(context, source.upload())), [](int, int) { return Rgba{}; }));
}

TEST_F(LightRender, TheHaloAddsTheBlurAndItsBoxAndTheFinalBlurGrows) {
    const FloatImage source = brightDot(7, 5, 3, 2);
    auto glow = lightOnlyGlow(0, 3);
    // The halo's gain is four times that of the ray shapes: 51.2. The dot then gets 0.2 * 51.2 =
    // 10.24 in colour, under the limit, while its alpha is capped at 1.
    const double k = 40 * 0.01 * 32 * 4;
    const FloatImage bright = brightPass(source, 0.8, k);
    // blur 1 (one box of radius 1 per axis, growing), then a box of 2 of that, both added centred.
    const auto first = growingBlur(bright, 1);
    // Stores the first blur as real pixels of the grown size, 7 + 2 by 5 + 2, because the box
    // works on that finished image and not on the bright part.
    const FloatImage blurred(9, 7, first);
    const auto box = FilterTest::convolve([&](int x, int y) { return blurred.at(x, y); }, FilterTest::tentKernel(2, 0),
                                          FilterTest::tentKernel(2, 0), 2, 2);
    auto result = glow->filterVideo(context, source.upload());
    ASSERT_EQ(result->width, 13u);
    // The spread of 3 is split into 1 and 2, so the result is 7 + 2 * 3 = 13 wide. The first blur
    // is only 9 wide and sits 2 pixels in to be centred under the box.
    EXPECT_TRUE(matches(
        read(*result), [&](int x, int y) { return addColour(addColour(Rgba{}, first(x - 2, y - 2)), box(x, y)); },
        4e-3f));
}

TEST_F(LightRender, BloomAddsFourBlurredLayersOfTheBrightPart) {
    const FloatImage source = brightDot(7, 5, 3, 2);
    for (int speed : {0, 50}) {
        SCOPED_TRACE(speed);
        auto bloom = create<BloomFilter>("発光");
        set(*bloom, "拡散", 10);
        set(*bloom, "拡散速度", speed);
        const FloatImage bright = brightPass(source, 0.8, 1.25);
        const int d = speed + 50;
        std::vector<std::pair<int, Reader>> layers;
        // Each radius comes from the last in whole numbers, so the fractions are dropped. Speed 0
        // gives d = 50 and radii 10, 5, 2, 1; speed 50 gives d = 100 and four layers of radius 10.
        for (int r = 10, layer = 0; layer < 4; ++layer, r = d * r / 100) layers.emplace_back(r, growingBlur(bright, r));
        auto result = bloom->filterVideo(context, source.upload());
        ASSERT_EQ(result->width, 27u);
        EXPECT_TRUE(matches(
            read(*result),
            [&](int x, int y) {
                Rgba sum = source.at(x - 10, y - 10);
                // The result grows by the first radius, 10, but a layer only by its own r. Adding
                // r to x - 10 finds the same source point in it: for r = 5, result column 10 reads
                // layer column 5, which is source column 0.
                for (const auto& [r, layer] : layers) sum = addColour(sum, layer(x - 10 + r, y - 10 + r));
                return sum;
            },
            4e-3f));
    }
}

TEST_F(LightRender, FlashCompositionsAndStrength) {
    const FloatImage source(9, 7, opaquePattern);
    // The context is passed in by reference because the filter writes the placement centre into
    // it. Each run gets a copy of its own, so one run's offset does not carry into the next.
    const auto run = [&](int composition, double strength, Effect::EffectContext& where) {
        auto flash = create<FlashFilter>("閃光");
        flash->composition.value = composition;
        set(*flash, "強さ", strength);
        set(*flash, "X", 2);
        return read(*flash->filterVideo(where, source.upload()));
    };
    Effect::EffectContext lightContext = context;
    // This burst comes from the GPU as well and serves as the reference for the other runs. The
    // test therefore proves how the light is combined with the picture, not the form of the burst.
    const FloatImage burst = run(2, 100, lightContext);
    // The burst grows unevenly around its centre; the placement centre keeps the picture in place.
    const auto bounds = BlurFilter::radialBounds(9, 7, 75, 2, 0);
    ASSERT_EQ(burst.width, bounds.right - bounds.left);
    // Growth that is equal on both sides leaves the centre at 0, since left = -a and right = 9 + a
    // cancel out. What remains is half the difference between the sides.
    EXPECT_FLOAT_EQ(lightContext.transform.centerX, -(bounds.right + bounds.left - 9) / 2.0f);
    // The bounds are relative to the picture, so the negated left and top are where its corner
    // lies in the result.
    const int dx = -bounds.left, dy = -bounds.top;
    Effect::EffectContext front = context, back = context, half = context;
    EXPECT_TRUE(
        matches(run(0, 100, front), [&](int x, int y) { return addUnder(burst.at(x, y), source.at(x - dx, y - dy)); }));
    EXPECT_TRUE(
        matches(run(1, 100, back), [&](int x, int y) { return over(burst.at(x, y), source.at(x - dx, y - dy)); }));
    EXPECT_TRUE(matches(run(2, 50, half), [&](int x, int y) { return scaled(burst.at(x, y), 0.5); }));
}

TEST_F(LightRender, DiffusedLightLightensThePicture) {
    const FloatImage source(7, 5, pattern);
    auto diffusion = create<DiffusionFilter>("拡散光");
    set(*diffusion, "拡散", 2);
    set(*diffusion, "強さ", 60);
    const auto blurred = growingBlur(source, 2);
    EXPECT_TRUE(matches(
        read(*diffusion->filterVideo(context, source.upload())),
        [&](int x, int y) {
            const Rgba b = blurred(x, y), f = source.at(x - 2, y - 2);
            // The haze takes the brighter of the blur and the picture, the picture weighted by the
            // blur's alpha to keep the value premultiplied. With blur 0.3, picture 0.8 and blur
            // alpha 1 the haze is 0.8, so blurring cannot darken a light spot.
            const Rgba haze{std::max(b[0], f[0] * b[3]), std::max(b[1], f[1] * b[3]), std::max(b[2], f[2] * b[3]),
                            b[3]};
            // The strength fades colour and alpha of the haze together, which is then laid over
            // the picture.
            return over(f, scaled(haze, 0.6));
        },
        2e-3f));
    // Without a spread an opaque picture comes back as it was, at any strength.
    const FloatImage opaque(7, 5, opaquePattern);
    // With no spread the blur equals the picture and the haze does too. Laid over itself at
    // strength s, an opaque pixel gives p * (1 - s) + p * s = p, which is why alpha has to be 1
    // here.
    for (double strength : {0.0, 35.0, 100.0}) {
        set(*diffusion, "拡散", 0);
        set(*diffusion, "強さ", strength);
        EXPECT_TRUE(matches(read(*diffusion->filterVideo(context, opaque.upload())), [&](int x, int y) {
            return opaque.at(x, y);
        })) << strength;
    }
}

// The light's passes: a box over alpha (or one minus it) along one axis, same size or growing.
FloatImage alphaBox(const FloatImage& source, bool vertical, int r, bool growing, bool inverse, double divive) {
    const int width = source.width, height = source.height + (growing && vertical ? 2 * r : 0);
    return FloatImage(width, height, [&](int x, int y) {
        double sum = 0;
        // The growing window reaches back 2 * r pixels because output pixel r stands for source
        // pixel 0: with r = 2, output row 2 sums source rows -2 to 2. Both forms cover 2 * r + 1
        // pixels.
        const int from = growing ? -2 * r : -r, to = growing ? 0 : r;
        for (int i = from; i <= to; ++i) {
            const int sx = vertical ? x : x + i, sy = vertical ? y + i : y;
            // Pixels outside the image must be left out, not read as transparent: the inverse sum
            // would count each of them as 1 and light up the picture's border.
            if (sx < 0 || sy < 0 || sx >= source.width || sy >= source.height) continue;
            const double a = source.at(sx, sy)[3];
            sum += inverse ? 1 - a : a;
        }
        const float v = static_cast<float>(sum * divive);
        return Rgba{v, v * 0.5f, v * 0.25f, v}; // the colour 255, 127.5, 63.75 below
    });
}
FloatImage rowBox(const FloatImage& source, int r, bool growing, double divive) {
    const int width = source.width + (growing ? 2 * r : 0);
    return FloatImage(width, source.height, [&](int x, int y) {
        std::array<double, 4> sum{};
        // The same window as in alphaBox, but along the row and over four channels. It needs no
        // bounds check because there is no inverse here, and transparent pixels add nothing.
        const int from = growing ? -2 * r : -r, to = growing ? 0 : r;
        for (int i = from; i <= to; ++i)
            for (std::size_t c = 0; c < 4; ++c) sum[c] += source.at(x + i, y)[c];
        return Rgba{static_cast<float>(sum[0] * divive), static_cast<float>(sum[1] * divive),
                    static_cast<float>(sum[2] * divive), static_cast<float>(sum[3] * divive)};
    });
}

TEST_F(LightRender, TheLightAddsItsInnerAndOuterBoxes) {
    // A half-transparent rectangle with a transparent rim.
    const FloatImage source(9, 7, [](int x, int y) {
        return x >= 2 && x <= 6 && y >= 1 && y <= 5 ? Rgba{0.25f, 0.25f, 0.5f, 0.5f} : Rgba{};
    });
    struct Case {
        double ratio;
        bool backlight;
        double inner, outer;
    };
    const int r = 2;
    const double box = 2 * r + 1;
    // The ratio weakens one side and leaves the other at full weight: positive values reduce the
    // inner light (50 gives 0.5), negative values the outer one (-30 gives 0.7). At 100 or -100
    // one part vanishes.
    for (const Case& c : {Case{0, false, 1, 1}, Case{100, false, 0, 1}, Case{-100, false, 1, 0}, Case{50, true, 0.5, 1},
                          Case{-30, false, 1, 0.7}}) {
        SCOPED_TRACE(c.ratio);
        auto light = create<LightFilter>("ライト");
        set(*light, "拡散", r);
        set(*light, "比率", c.ratio);
        set(*light, "逆光", c.backlight);
        light->color.red = 255;
        light->color.green = 128;
        light->color.blue = 64;
        // Colour channels of the box results: 1, 128/255, 64/255.
        const auto tint = [](Rgba v) { return Rgba{v[3], v[3] * 128 / 255.0f, v[3] * 64 / 255.0f, v[3]}; };
        FloatImage inside = source;
        if (c.inner > 0) {
            const FloatImage columns = alphaBox(source, true, r, false, c.backlight, 1 / box);
            // Without the backlight the inner light counts half; with it, the sum over one minus
            // alpha counts in full. Dividing by the window length turns each sum into a mean.
            const FloatImage rows =
                rowBox(FloatImage(columns.width, columns.height, [&](int x, int y) { return tint(columns.at(x, y)); }),
                       r, false, (c.backlight ? c.inner : c.inner / 2) / box);
            inside = FloatImage(9, 7, [&](int x, int y) {
                Rgba p = source.at(x, y);
                // The inner light is scaled by the picture's alpha and added to its colour only,
                // so it never shows outside the picture and does not change its outline.
                for (std::size_t ch = 0; ch < 3; ++ch) p[ch] += rows.at(x, y)[ch] * p[3];
                return p;
            });
        }
        const FloatImage result = read(*light->filterVideo(context, source.upload()));
        // Without outer light nothing is drawn beyond the picture, so its size stays and the inner
        // result is already final.
        if (c.outer == 0) {
            ASSERT_EQ(result.width, 9);
            EXPECT_TRUE(matches(
                result, [&](int x, int y) { return inside.at(x, y); }, 2e-3f));
            continue;
        }
        // The outer light always comes from the plain alpha, even in the backlight case; the
        // inverse applies to the inner light only.
        const FloatImage columns = alphaBox(source, true, r, true, false, 1 / box);
        const FloatImage rows =
            rowBox(FloatImage(columns.width, columns.height, [&](int x, int y) { return tint(columns.at(x, y)); }), r,
                   true, c.outer / box);
        ASSERT_EQ(result.width, 9 + 2 * r);
        // The outer light is the lower layer and covers the grown area. The picture with its inner
        // light lies on top, moved in by r.
        EXPECT_TRUE(matches(
            result, [&](int x, int y) { return over(rows.at(x, y), inside.at(x - r, y - r)); }, 2e-3f));
    }
}

// The light summed on the processor gives the shaders' picture: inner, outer and both lights, the
// backlight, windows wider than the image, soft and hard alpha, a coloured light.
TEST_F(LightRender, TheLightOnTheProcessorIsTheShadersLight) {
    // The processor path depends on what the machine can do with this pixel format; where it
    // cannot run there is nothing to compare, so the test is skipped, not failed.
    if (!LightFilter::cpuSupported(Media::DxgiFormat::R16G16B16A16Float)) GTEST_SKIP() << "no F16C";
    const FloatImage soft(37, 23, pattern);
    const FloatImage hard(45, 9, FilterTest::hardEdges);
    struct Case {
        const FloatImage* source;
        int r;
        double strength, ratio;
        bool backlight;
    };
    for (const Case& c :
         {Case{&soft, 0, 100, 0, false}, Case{&soft, 3, 100, 0, false}, Case{&hard, 7, 250, 40, true},
          Case{&soft, 12, 60, -100, false}, Case{&hard, 25, 100, 100, false}, Case{&soft, 30, 300, -20, true}}) {
        // Packs radius and ratio into one number for the trace: radius 7 with ratio 40 shows as
        // 7040.
        SCOPED_TRACE(c.r * 1000 + c.ratio);
        std::vector<FloatImage> drawn;
        // The order fixes the roles below: drawn[0] is the shaders' picture and the reference,
        // drawn[1] the processor's.
        for (const bool cpu : {false, true}) {
            auto light = create<LightFilter>("ライト");
            set(*light, "拡散", c.r);
            set(*light, "強さ", c.strength);
            set(*light, "比率", c.ratio);
            set(*light, "逆光", c.backlight);
            light->color.red = 255;
            light->color.green = 96;
            light->color.blue = 32;
            light->onCpu = cpu;
            drawn.push_back(read(*light->filterVideo(context, c.source->upload())));
        }
        ASSERT_EQ(drawn[1].width, drawn[0].width);
        ASSERT_EQ(drawn[1].height, drawn[0].height);
        EXPECT_TRUE(matches(
            drawn[1], [&](int x, int y) { return drawn[0].at(x, y); }, 2e-3f));
    }
}

TEST_F(LightRender, TheColourShiftMovesTheChannelsByWholePixels) {
    const FloatImage source(9, 7, pattern);
    for (int kind = 0; kind < 6; ++kind) {
        SCOPED_TRACE(kind);
        auto shift = create<ColorShiftFilter>("色ずれ");
        shift->shiftType.value = kind;
        set(*shift, "ずれ幅", 2);
        set(*shift, "強さ", 100);
        // 90 degrees: dx = -2, so the first channel reads two pixels to the left.
        const int first = kind % 3 == 2 ? 1 : 0, second = kind % 3 == 0 ? 1 : 2;
        EXPECT_TRUE(matches(
            read(*shift->filterVideo(context, source.upload())),
            [&](int x, int y) {
                const int px = x - 2;
                // The three places a channel can be read from: two pixels left, unmoved, and two
                // pixels right. The result is 2 wider on each side, hence px = x - 2.
                const Rgba moved[3] = {source.at(px - 2, y), source.at(px, y), source.at(px + 2, y)};
                Rgba at{};
                // Channels start at the unmoved sample, so the one that belongs to neither end of
                // the pair stays in place. Kind 1 gives red 0, green 1, blue 2.
                int which[3] = {1, 1, 1};
                which[first] = 0;
                which[second] = 2;
                float m = 0;
                for (std::size_t c = 0; c < 3; ++c) {
                    at[c] = moved[which[c]][c];
                    // The channels come from different pixels, so the result's alpha is the mean
                    // of the alphas they were read with.
                    m += moved[which[c]][3] / 3;
                }
                // The A kinds multiply the colour by that mean alpha once more; the B kinds leave
                // it as read. Alpha is the same for both.
                if (kind < 3)
                    for (std::size_t c = 0; c < 3; ++c) at[c] *= m;
                at[3] = m;
                return at;
            },
            2e-3f));
    }
}

TEST_F(LightRender, AColourShiftOfNoWidthKeepsThePictureExceptTheAKindsAlphaOnceMore) {
    const FloatImage source(7, 5, pattern);
    for (int kind = 0; kind < 6; ++kind) {
        SCOPED_TRACE(kind);
        auto shift = create<ColorShiftFilter>("色ずれ");
        shift->shiftType.value = kind;
        set(*shift, "ずれ幅", 0);
        EXPECT_TRUE(matches(read(*shift->filterVideo(context, source.upload())), [&](int x, int y) {
            const Rgba p = source.at(x, y);
            // With no shift the three samples are one pixel and their mean alpha is its own, so an
            // A kind gives colour times alpha and a B kind gives the pixel itself.
            return kind < 3 ? Rgba{p[0] * p[3], p[1] * p[3], p[2] * p[3], p[3]} : p;
        }));
    }
    // Half strength mixes with the unshifted picture.
    auto half = create<ColorShiftFilter>("色ずれ");
    set(*half, "ずれ幅", 0);
    set(*half, "強さ", 50);
    // The filter starts on kind 0, an A kind. Half of p * a plus half of p is p * (1 + a) / 2,
    // while alpha is equal in both and stays.
    EXPECT_TRUE(matches(read(*half->filterVideo(context, source.upload())), [&](int x, int y) {
        const Rgba p = source.at(x, y);
        return Rgba{p[0] * (1 + p[3]) / 2, p[1] * (1 + p[3]) / 2, p[2] * (1 + p[3]) / 2, p[3]};
    }));
    // A kind beyond the list hands the image on.
    auto unknown = create<ColorShiftFilter>("色ずれ");
    unknown->shiftType.value = 6;
    auto image = source.upload();
    // The address is noted before the image is moved away. Getting the same one back shows that
    // the image itself was handed on and not a copy.
    auto* given = image.get();
    EXPECT_EQ(unknown->filterVideo(context, std::move(image)).get(), given);
}

TEST_F(LightRender, GrowthBeyondTheWorkImageLimitFailsNamingTheSize) {
    // 16380 pixels can still be uploaded, but growing by 5 on each side is already too much. The
    // failure therefore comes from the filter's work image and not from the source.
    const FloatImage wide(16380, 1, [](int, int) { return Rgba{0.5f, 0.5f, 0.5f, 1}; });
    struct Case {
        const char* effect;
        std::vector<std::pair<const char*, double>> items;
        const char* size;
    };
    // The texts are the grown sizes: 16380 + 2 * 5 = 16390 by 1 + 2 * 5 = 11 for a spread of 5,
    // and 16400 x 21 for the bloom's 10. The glow's final blur is set to 0 so that it adds nothing
    // to the size.
    const Case cases[] = {
        {"グロー", {{"拡散", 5}, {"ぼかし", 0}}, "16390 x 11"},
        {"発光", {{"拡散", 10}}, "16400 x 21"},
        {"閃光", {}, "65520 x 5"},
        {"拡散光", {{"拡散", 5}}, "16390 x 11"},
        {"ライト", {{"拡散", 5}}, "16390 x 11"},
    };
    for (const Case& c : cases) {
        auto effect = registry->createEffect(c.effect);
        for (const auto& [item, value] : c.items) set(*effect, item, value);
        // The result is not used: only the text of the exception counts, and it must hold both the
        // general message and the size that was asked for.
        const std::string text = MediaTest::thrownText([&] { effect->filterVideo(context, wide.upload()); });
        EXPECT_NE(text.find("image size too large."), std::string::npos) << c.effect << ": " << text;
        EXPECT_NE(text.find(c.size), std::string::npos) << c.effect << ": " << text;
    }
}

TEST_F(LightRender, BorrowersFailWithoutTheBlurPrototypes) {
    // Gives up the fixture's registry before another is acquired with a different set of effects.
    registry.reset();
    Effect::EffectService::Phases phases;
    phases.builtinMovements = &registerBuiltinMovements;
    // Registers four light filters that draw with the help of a blur effect, but none of the blur
    // effects themselves.
    phases.firstEffects = [](Effect::EffectService& service) {
        service.registerEffect<GlowFilter>();
        service.registerEffect<BloomFilter>();
        service.registerEffect<FlashFilter>();
        service.registerEffect<DiffusionFilter>();
    };
    registry = RegistryTest::acquireRegistry(phases);
    const FloatImage source(5, 3, pattern);
    for (const auto& [effect, missing] :
         {std::pair{"グロー", "Effect::BokashiFilter"}, std::pair{"発光", "Effect::BokashiFilter"},
          std::pair{"閃光", "Effect::BlurFilter"}, std::pair{"拡散光", "Effect::BokashiFilter"}}) {
        // Creating the filter still works without the blur effect. The missing one is noticed when
        // the filter draws, so the exception is expected from filterVideo.
        auto filter = registry->createEffect(effect);
        const std::string text = MediaTest::thrownText([&] { filter->filterVideo(context, source.upload()); });
        EXPECT_NE(text.find("default effect not found"), std::string::npos) << effect << ": " << text;
        // The message has to name the missing type, which differs: the flash borrows the radial
        // blur, the other three the plain one.
        EXPECT_NE(text.find(missing), std::string::npos) << effect << ": " << text;
    }
}

} // namespace
