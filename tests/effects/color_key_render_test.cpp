// The colour and extraction filters drawing on the GPU, against references computed in double
// from their definitions: YUV by the rows, hue distance as the angle between two chroma vectors,
// Prewitt gradients from explicit neighbour sums, gradations from the distance to the line and
// square means gathered directly.
#include "effect/effect_service.h"
#include "effects/color_filters.h"
#include "effects/default_effects.h"
#include "effects/key_filters.h"
#include "media/builtin_shader_set.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "tests/effects/filter_fixture.h"
#include "tests/media/gpu_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace Effect;
using FilterTest::FloatImage;
using FilterTest::Rgba;
using FilterTest::saturate;
using FilterTest::smoothUnit;
using MediaTest::matches;

// Runs the colour, key and edge filters on the GPU and compares the pixels with reference formulas
// written out in double. Small test images go up premultiplied, a filter is set through its items
// and run, and the result is read back and matched within this tolerance, or exactly where the
// arithmetic allows it. The references share the YUV conversion, the zero-safe division and the
// square mean. Later tests compare sums made on the processor with those of the shaders, and check
// who owns the images when a filter succeeds or fails.
constexpr float tolerance = 2e-3f;
constexpr double pi = std::numbers::pi;
constexpr float tiny = 1.0f / 2048; // an alpha below 0.001 that half floats hold

struct Yuv {
    // For colours between 0 and 1, y lies in 0 to 1 and u and v in -0.5 to 0.5.
    double y, u, v;
};
// The u and v rows add up to 0, so a grey has no chroma. The conversion is linear, so
// premultiplied colours may go in too and come out scaled by their alpha.
Yuv yuvOf(double r, double g, double b) {
    return {0.299 * r + 0.587 * g + 0.114 * b, -0.169 * r - 0.331 * g + 0.5 * b, 0.5 * r - 0.419 * g - 0.081 * b};
}
// Undoes yuvOf() to about three decimals only: pure blue comes back with a red of 0.0004 and a
// green of -0.0002. A result that must be exact cannot take this way.
std::array<double, 3> rgbOf(double y, double u, double v) {
    return {y + 1.402 * v, y - 0.344 * u - 0.714 * v, y + 1.772 * u};
}
Rgba premultiplied(double r, double g, double b, double a) {
    return {static_cast<float>(r * a), static_cast<float>(g * a), static_cast<float>(b * a), static_cast<float>(a)};
}

// Straight colours with their alphas: primaries, greys, half-transparent pixels, an alpha below
// 0.001 and nothing.
const std::vector<Rgba> palette = {
    {1, 0, 0, 1},   {0, 1, 0, 1},           {0, 0, 1, 1},      {0.5, 0.5, 0.5, 1}, {1, 1, 1, 1}, {0, 0, 0, 1},
    {1, 0, 0, 0.5}, {0.25, 0.5, 0.75, 0.5}, {0.5, 0.25, 0, 1}, {1, 1, 0, tiny},    {0, 0, 0, 0}, {0.75, 0.75, 0.25, 1},
};
// Walks through the palette, moving on by 3 with each row: (4, 2) takes entry 4 + 6 = 10, the
// empty pixel. Neighbours differ, which gives the border and edge tests something to work on.
Rgba colourful(int x, int y) {
    const Rgba& c = palette[static_cast<std::size_t>(x + 3 * y) % palette.size()];
    return premultiplied(c[0], c[1], c[2], c[3]);
}

void setColour(EffectItemColor& item, int r, int g, int b) {
    item.red = static_cast<std::uint8_t>(r);
    item.green = static_cast<std::uint8_t>(g);
    item.blue = static_cast<std::uint8_t>(b);
    // An item still marked as none would count as having no colour, whatever its channels say.
    item.none = false;
}

// x / 0 as +inf, -inf or 0 by the sign of x.
double over(double x, double d) {
    // Lets a width or range of 0 give a hard edge instead of NaN: a positive distance becomes +inf
    // and saturates to 1, a negative one saturates to 0, and 0 / 0 stays 0.
    if (d != 0) return x / d;
    return x > 0 ? std::numeric_limits<double>::infinity() : (x < 0 ? -std::numeric_limits<double>::infinity() : 0.0);
}

class ColorKeyRender : public FilterTest::GpuFilter {
protected:
    // Uploads a fresh copy for each call, because the filter takes over its image and may draw
    // into it. The source itself stays intact as the reference.
    FloatImage run(EffectBase& filter, const FloatImage& source) {
        auto result = filter.filterVideo(context, source.upload());
        EXPECT_TRUE(result);
        return read(*result);
    }
};

// ---- 色調補正

struct Correction {
    // Percentages with 100 as the neutral value, except hue, which is in degrees.
    double brightness, contrast, hue, luminance, saturation;
    bool clip;
};

// The steps have a fixed order: divide by alpha, change the YUV values, apply contrast and
// brightness, clip if asked, and multiply by alpha again.
Rgba correct(const Rgba& s, const Correction& k) {
    // Keeps nearly transparent pixels as they are and avoids dividing by an alpha of 0.
    if (s[3] < 0.001) return s;
    // Both at 100 give a factor of 1 and an offset of 0. Contrast 200 gives a factor of 2 and an
    // offset of -0.5, so 0.5 stays 0.5; brightness 0 gives an offset of -1.
    const double c = k.contrast * 0.01, brightness = (k.brightness * 0.01 - 1.5) * c + 0.5;
    std::array<double, 3> colour{s[0] / s[3], s[1] / s[3], s[2] / s[3]};
    // Neutral settings skip the YUV steps, whose rounded rows would shift the colours slightly.
    if (k.hue != 0 || k.luminance != 100 || k.saturation != 100) {
        const Yuv t = yuvOf(colour[0], colour[1], colour[2]);
        const double h = k.hue * pi / 180, chroma = k.saturation * 0.01;
        // Turns the (u, v) vector by the hue angle and scales its length by the saturation.
        colour = rgbOf(t.y * k.luminance * 0.01, (t.u * std::cos(h) - t.v * std::sin(h)) * chroma,
                       (t.v * std::cos(h) + t.u * std::sin(h)) * chroma);
    }
    double a = s[3];
    for (double& v : colour) {
        v = v * c + brightness;
        if (k.clip) v = saturate(v);
    }
    if (k.clip) a = saturate(a);
    return premultiplied(colour[0], colour[1], colour[2], a);
}

TEST_F(ColorKeyRender, ColourCorrectionFollowsItsFormulas) {
    const FloatImage source(7, 5, colourful);
    // The cases change one setting at a time and mix them in the last. Its hue of -45 also shows
    // the direction of the turn, which 180 cannot, since both directions end at the same place.
    for (const Correction& k : {Correction{100, 100, 0, 100, 100, true}, Correction{0, 100, 0, 100, 100, true},
                                Correction{200, 100, 0, 100, 100, true}, Correction{0, 100, 0, 100, 100, false},
                                Correction{200, 100, 0, 100, 100, false}, Correction{100, 200, 0, 100, 100, true},
                                Correction{100, 100, 180, 100, 100, false}, Correction{100, 100, 0, 0, 0, true},
                                Correction{130, 70, -45, 120, 150, false}}) {
        SCOPED_TRACE(testing::Message() << k.brightness << " " << k.contrast << " " << k.hue << " " << k.luminance
                                        << " " << k.saturation << " " << k.clip);
        auto filter = create<ColorFilter>("色調補正");
        set(*filter, "明るさ", k.brightness);
        set(*filter, "コントラスト", k.contrast);
        set(*filter, "色相", k.hue);
        set(*filter, "輝度", k.luminance);
        set(*filter, "彩度", k.saturation);
        set(*filter, "飽和する", k.clip);
        EXPECT_TRUE(matches(
            run(*filter, source), [&](int x, int y) { return correct(source.at(x, y), k); }, tolerance));
    }
}

// One filter is used throughout, so settings carry over from block to block; each block resets the
// ones that would disturb it.
TEST_F(ColorKeyRender, ColourCorrectionSpecialValues) {
    const FloatImage source(7, 5, colourful);
    auto filter = create<ColorFilter>("色調補正");
    // The defaults change nothing at all, not even by the rounded YUV rows.
    EXPECT_TRUE(matches(
        run(*filter, source), [&](int x, int y) { return source.at(x, y); }, 0));
    // Brightness 0 without clipping: every opaque channel minus one; contrast 200 keeps mid-grey.
    set(*filter, "明るさ", 0);
    set(*filter, "飽和する", 0);
    const FloatImage grey(3, 3, [](int, int) { return Rgba{0.5, 0.5, 0.5, 1}; });
    // With the offset of -1 a grey of 0.5 becomes -0.5. Half floats hold negative values, so it
    // can be read back.
    EXPECT_TRUE(matches(
        run(*filter, grey),
        [](int, int) {
            return Rgba{-0.5, -0.5, -0.5, 1};
        },
        tolerance));
    set(*filter, "明るさ", 100);
    set(*filter, "コントラスト", 200);
    EXPECT_TRUE(matches(
        run(*filter, grey),
        [](int, int) {
            return Rgba{0.5, 0.5, 0.5, 1};
        },
        tolerance));
    // Hue 180 negates U and V.
    set(*filter, "コントラスト", 100);
    set(*filter, "色相", 180);
    EXPECT_TRUE(matches(
        run(*filter, source),
        [&](int x, int y) {
            const Rgba s = source.at(x, y);
            if (s[3] < 0.001) return s;
            const Yuv t = yuvOf(s[0] / s[3], s[1] / s[3], s[2] / s[3]);
            const auto c = rgbOf(t.y, -t.u, -t.v);
            return premultiplied(c[0], c[1], c[2], s[3]);
        },
        tolerance));
    // Luminance 0 and saturation 0: black where there is alpha to show it.
    set(*filter, "色相", 0);
    set(*filter, "輝度", 0);
    set(*filter, "彩度", 0);
    set(*filter, "飽和する", 1);
    // The colour goes to 0 and the alpha stays. Pixels below the alpha limit are passed through
    // with their colour.
    EXPECT_TRUE(matches(
        run(*filter, source),
        [&](int x, int y) {
            const Rgba s = source.at(x, y);
            return s[3] < 0.001 ? s : Rgba{0, 0, 0, s[3]};
        },
        tolerance));
}

// ---- グラデーション

struct Gradation {
    // The raw list value: 0 line, 1 circle, 2 rectangle, 3 the convex band.
    int shape;
    double width;
    int mode;
    double strength;
    double angle;
};

// Source-over for premultiplied colours: what the top layer leaves uncovered shows the bottom.
Rgba composeOver(const Rgba& top, const Rgba& bottom) {
    Rgba out{};
    for (std::size_t c = 0; c < 4; ++c) out[c] = top[c] + bottom[c] * (1 - top[3]);
    return out;
}

// The blend table for the modes the tests use (mode 0 is the plain over).
Rgba blendOnto(const Rgba& s, const Rgba& d, int mode, double k) {
    // A layer with almost no alpha leaves the image below as it is.
    if (s[3] < 0.001) return d;
    Rgba c = s;
    for (std::size_t i = 0; i < 3; ++i) {
        // Mode 3 multiplies, 12 takes the difference, and 5 multiplies dark values and screens
        // light ones. Mode 0 matches none of these lines and keeps the layer's own colour.
        if (mode == 3) c[i] = d[i] * s[i];
        if (mode == 12) c[i] = std::fabs(d[i] * s[3] - s[i]);
        if (mode == 5)
            c[i] = d[i] < 0.5 ? 2 * d[i] * s[i] : static_cast<float>(2 * (d[i] * (s[3] - s[i]) + s[i]) - s[3]);
    }
    // The strength scales the alpha too, so a strength of 0 leaves the image below unchanged.
    for (float& v : c) v = static_cast<float>(v * k);
    return composeOver(c, d);
}

Rgba gradationAt(const FloatImage& source, int x, int y, const Gradation& g, const Rgba& col0, const Rgba& col1) {
    const double theta = g.angle * pi / 180;
    // The direction at angle 0 points up, so `along` grows towards the top of the image.
    const double dx = std::sin(theta), dy = -std::cos(theta);
    const double px = x + 0.5 - source.width / 2.0, py = y + 0.5 - source.height / 2.0;
    const double along = px * dx + py * dy, across = -px * dy + py * dx;
    // The line gets one pixel more, so its width of 0 still has a ramp one pixel long. The other
    // shapes divide by 0 there and get a hard edge through over().
    const double range = g.width + (g.shape == 0 ? 1 : 0);
    const auto fraction = [&](double numerator) { return smoothUnit(saturate(over(numerator, range))); };
    // The share of the second colour: 0 shows the first colour and 1 the second.
    double f = 0;
    switch (g.shape) {
    case 0: f = 1 - fraction(along + range / 2); break;
    case 1: f = fraction(std::hypot(px, py)); break;
    // The two distances are added, so the lines of equal colour are diamonds around the centre.
    // The second colour is reached where the sum equals the width.
    case 2: f = 1 - fraction(range - std::fabs(along) - std::fabs(across)); break;
    case 3: f = 1 - fraction(range - std::fabs(along)); break;
    default: break;
    }
    const Rgba s = source.at(x, y);
    Rgba g0{};
    // Mixes the premultiplied colours and then scales them by the source's alpha, so the gradation
    // does not spill beyond the image's shape.
    for (std::size_t c = 0; c < 4; ++c) g0[c] = static_cast<float>((col0[c] + f * (col1[c] - col0[c])) * s[3]);
    return blendOnto(g0, s, g.mode, g.strength * 0.01);
}

TEST_F(ColorKeyRender, GradationShapesAndModes) {
    const FloatImage red(16, 16, [](int, int) { return Rgba{1, 0, 0, 1}; });
    const FloatImage source(15, 13, colourful);
    const Rgba white{1, 1, 1, 1}, none{0, 0, 0, 0}, blue{0, 0, 1, 1};
    // The defaults on an opaque red: white fading to nothing downward over 101 pixels.
    auto filter = create<GradationFilter>("グラデーション");
    // Only a part of the 101 pixels fits into 16 rows: white has a share of about 0.61 in the top
    // row and 0.39 in the bottom one. The absent end colour enters as fully transparent.
    EXPECT_TRUE(matches(
        run(*filter, red),
        [&](int x, int y) {
            return gradationAt(red, x, y, {0, 100, 0, 100, 0}, white, none);
        },
        tolerance));
    // Each shape also appears with width 0, where its fraction is divided by 0 or by the single
    // added pixel. The last case has strength 0 and must return the source.
    for (const Gradation& g : {Gradation{0, 6, 0, 100, 30}, Gradation{1, 5, 0, 80, 0}, Gradation{2, 4, 3, 100, 20},
                               Gradation{3, 3, 12, 60, -40}, Gradation{1, 7, 5, 100, 0}, Gradation{0, 0, 0, 100, 0},
                               Gradation{1, 0, 0, 100, 0}, Gradation{2, 0, 3, 100, 10}, Gradation{3, 0, 12, 100, 90},
                               Gradation{0, 4, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << g.shape << " " << g.width << " " << g.mode << " " << g.strength);
        auto gradation = create<GradationFilter>("グラデーション");
        set(*gradation, "幅", g.width);
        set(*gradation, "強さ", g.strength);
        set(*gradation, "角度", g.angle);
        // Shape and blend mode are set by their raw numbers, which gradationAt() and blendOnto()
        // use as well.
        gradation->shape.value = g.shape;
        gradation->blendMode.value = g.mode;
        setColour(gradation->endColor, 0, 0, 255);
        const FloatImage result = run(*gradation, source);
        // NaN compares false with everything, so it is looked for on its own before the values are
        // matched.
        for (const Rgba& p : result.pixels)
            for (float v : p) ASSERT_FALSE(std::isnan(v));
        EXPECT_TRUE(matches(
            result, [&](int x, int y) { return gradationAt(source, x, y, g, white, blue); }, tolerance));
    }
}

// ---- 単色化 and 特定色域変換

TEST_F(ColorKeyRender, MonochromeMovesTowardTheColour) {
    const FloatImage source(7, 5, colourful);
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        auto filter = create<MonochromeFilter>("単色化");
        set(*filter, "強さ", 75);
        set(*filter, "輝度を保持する", keep);
        setColour(filter->color, 255, 128, 0);
        // The target colour in YUV, for alpha 1; it is scaled by each pixel's alpha below.
        const Yuv target = yuvOf(1, 128 / 255.0, 0);
        EXPECT_TRUE(matches(
            run(*filter, source),
            [&](int x, int y) {
                const Rgba s = source.at(x, y);
                const Yuv t = yuvOf(s[0], s[1], s[2]);
                const double k = 0.75, a = s[3];
                // Moves three quarters of the way to the target, with y left alone when the
                // luminance is kept. It works on premultiplied values, so nothing is divided by
                // alpha and no limit for small alphas is needed.
                const auto c = rgbOf(t.y + (target.y * a - t.y) * (keep ? 0 : k), t.u + (target.u * a - t.u) * k,
                                     t.v + (target.v * a - t.v) * k);
                return Rgba{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), s[3]};
            },
            tolerance));
    }
}

TEST_F(ColorKeyRender, ColourChangeTurnsBlueRed) {
    const FloatImage source(5, 3, [](int x, int) { return x % 2 ? Rgba{0, 0, 1, 1} : Rgba{1, 0, 0, 1}; });
    auto filter = create<ColorChangeFilter>("特定色域変換");
    // The colour before is none by default: the same object comes back.
    auto image = source.upload();
    // Taken before the move, to compare the object that comes back.
    auto* given = image.get();
    EXPECT_EQ(filter->filterVideo(context, std::move(image)).get(), given);
    set(*filter, "境界補正", 0);
    // Setting the colour before also clears its none flag; until then the filter returns its
    // input.
    setColour(filter->beforeColor, 0, 0, 255);
    setColour(filter->afterColor, 255, 0, 0);
    // The red columns lie outside the blue key's range and stay, while the blue ones are turned
    // red, so the image ends in one colour.
    EXPECT_TRUE(matches(
        run(*filter, source),
        [](int, int) {
            return Rgba{1, 0, 0, 1};
        },
        5e-3f));
}

// ---- the keys

// The chroma key mask of a straight colour as the definition gives it; the hue distance is the
// angle between the two chroma vectors.
Rgba chromaMask(const Rgba& s, const Yuv& key, double hueRange, double satRange) {
    // The alpha says how much of a pixel is kept: 0 at the key colour, 1 far from it. The colour
    // channels carry a saturation and hue term, u and v.
    if (s[3] < 0.001) return {0, 0, 0, 0};
    const Yuv t = yuvOf(s[0] / s[3], s[1] / s[3], s[2] / s[3]);
    // A grey key has no saturation, so a floor of 0.001 keeps the division below defined.
    const double keyS = std::max(std::hypot(key.u, key.v), 0.001), sat = std::hypot(t.u, t.v);
    // The remainder takes the shorter way round the circle, and dividing by pi gives 0 for equal
    // hues and 1 for opposite ones.
    const double d = std::fabs(std::remainder(std::atan2(t.v, t.u) - std::atan2(key.v, key.u), 2 * pi)) / pi;
    // Counts just what exceeds the hue range: 16 / 256 is 0.0625 of a half turn, or 11.25 degrees.
    const double e = std::max(d - hueRange / 256, 0.0);
    // The saturation range is relative to the key: 96 / 256 allows a difference of 0.375 of the
    // key's own saturation.
    const double lenS = satRange * keyS / 256;
    return {static_cast<float>(std::max(std::fabs(keyS - sat) / keyS, 8 * e)), static_cast<float>(t.u),
            static_cast<float>(t.v),
            static_cast<float>(std::min(8 * (e + std::max(std::fabs(sat - keyS) - lenS, 0.0)), 1.0))};
}

// The mean of the mask alpha over the (2c + 1)^2 square, gathered directly, zero outside.
double squareMean(const std::function<Rgba(int, int)>& mask, int width, int height, int x, int y, int c) {
    // Divides by the full window even at the image's edge, where the missing pixels count as 0: a
    // full mask has a mean of 4 / 9 in a corner with c = 1.
    double sum = 0;
    for (int j = y - c; j <= y + c; ++j)
        for (int i = x - c; i <= x + c; ++i)
            if (i >= 0 && j >= 0 && i < width && j < height) sum += mask(i, j)[3];
    return sum / ((2 * c + 1) * (2 * c + 1));
}

TEST_F(ColorKeyRender, ChromaKeyRemovesTheKeyColour) {
    const FloatImage source(9, 7, colourful);
    for (int border : {0, 1, 2}) {
        SCOPED_TRACE(border);
        auto filter = create<ChromaKeyFilter>("クロマキー");
        setColour(filter->keyColor, 0, 0, 255);
        set(*filter, "境界補正", border);
        const Yuv key = yuvOf(0, 0, 1);
        // The test does not set the two ranges, so 16 and 96 have to be the filter's defaults.
        const auto mask = [&](int x, int y) { return chromaMask(source.at(x, y), key, 16, 96); };
        EXPECT_TRUE(matches(
            run(*filter, source),
            [&](int x, int y) {
                const Rgba m = mask(x, y);
                double k = m[3];
                if (k < 0.001) return Rgba{0, 0, 0, 0};
                // The correction pulls the kept area inwards. With border 2, a full pixel whose
                // mean is 0.9 keeps 1 + 2 * (0.9 - 1) = 0.8, and one with a mean of 0.5 or less is
                // gone.
                if (border > 0) k = std::max(1 + border * (k * squareMean(mask, 9, 7, x, y, border) - 1), 0.0);
                const double a = k * std::min(std::max<double>(m[0], 1), 1.0);
                Rgba out = source.at(x, y);
                for (float& v : out) v = static_cast<float>(v * a);
                return out;
            },
            tolerance));
    }
}

// Calls the mask pass directly, since the finished filter would hide the mask's own channels.
TEST_F(ColorKeyRender, ChromaMaskOfGreyKeysAndWrappingHues) {
    auto chroma = registry->getDefaultEffect<ChromaKeyFilter>();
    // Hues just above -pi and just below pi (U negative, V of either sign) and a grey.
    const std::vector<Rgba> colours = {
        {0.5, 0.625, 0, 1}, {0.5, 0.5, 0, 1}, {0.625, 0.75, 0, 1}, {0.5, 0.5, 0.5, 1}, {0.25, 0.25, 0.25, 1}};
    const FloatImage source(5, 1, [&](int x, int) { return colours[static_cast<std::size_t>(x)]; });
    for (const std::array<float, 3>& key : {std::array<float, 3>{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f}}) {
        auto mask = chroma->maskPass(*source.upload(), key, 16, 96, 0, false, false);
        const Yuv k = yuvOf(key[0], key[1], key[2]);
        const FloatImage result = read(*mask);
        // Tells the two keys apart: the first has no blue, the second is the grey.
        if (key[2] == 0) {
            // The greys have no hue to compare.
            for (int x = 0; x < 3; ++x) {
                // The first pixel's hue is just above -pi and the key's just below pi. The short
                // way between them is about 0.2, or 0.064 of a half turn, barely over the allowed
                // 0.0625. A plain subtraction would give nearly 2 and keep the pixel in full.
                const Rgba want = chromaMask(source.at(x, 0), k, 16, 96);
                for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(result.at(x, 0)[c], want[c], tolerance) << x;
            }
            // Across the wrap the hues are close: barely outside the hue range.
            EXPECT_LT(result.at(0, 0)[3], 0.25);
        } else {
            // The saturation range of a grey key is tiny: every coloured pixel lies outside it.
            for (int x = 0; x < 3; ++x) EXPECT_NEAR(result.at(x, 0)[3], 1, tolerance) << x;
        }
    }
}

struct LumaCase {
    int mode;
    // In steps of 1 / 4096 of the full luminance, so 2048 stands for 0.5.
    double reference, range;
};

TEST_F(ColorKeyRender, LuminanceKeyModes) {
    // Lumas from 0 to 1 in steps of 1/16 over greys, and one nearly transparent pixel.
    const FloatImage source(17, 2, [](int x, int y) {
        const float g = static_cast<float>(x) / 16;
        // The second row lies below the alpha limit of 0.001 and must come back unchanged in each
        // mode.
        return y == 0 ? Rgba{g, g, g, 1} : Rgba{g * tiny, g * tiny, g * tiny, tiny};
    });
    // Two cases for each mode, then range 0 for three of them, where the ramp becomes a hard step
    // at the reference.
    for (const LumaCase& c : {LumaCase{0, 2048, 512}, LumaCase{1, 2048, 512}, LumaCase{2, 1024, 1024},
                              LumaCase{3, 1024, 1024}, LumaCase{4, 3072, 512}, LumaCase{5, 3072, 512},
                              LumaCase{0, 2048, 0}, LumaCase{2, 2048, 0}, LumaCase{4, 2048, 0}}) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.reference << " " << c.range);
        auto filter = create<LuminanceKeyFilter>("ルミナンスキー");
        filter->mode.value = c.mode;
        set(*filter, "基準輝度", c.reference);
        set(*filter, "輝度範囲", c.range);
        const double offset = c.reference / 4096, range = c.range / 4096;
        const FloatImage result = run(*filter, source);
        EXPECT_TRUE(matches(
            result,
            [&](int x, int y) {
                const Rgba s = source.at(x, y);
                if (s[3] < 0.001) return s;
                // The pixels are grey, so one channel divided by alpha already is the luminance.
                const double l = s[0] / s[3], d = over(std::fabs(l - offset), range);
                // One formula per mode: a ramp that ends at the reference from below, the same
                // from above, a peak around it, that peak as a hard band, and the two opposites of
                // peak and band. All six are computed before one is picked, so over() has to cope
                // with a range of 0 in the unused ones too.
                const double f = std::array<double, 6>{
                    over(l - offset, range) + 1, over(offset - l, range) + 1, 1 - d, 1 - d >= 0 ? 1.0 : 0.0, d,
                    d >= 1 ? 1.0 : 0.0}[static_cast<std::size_t>(c.mode)];
                Rgba out = s;
                for (float& v : out) v = static_cast<float>(v * saturate(f));
                return out;
            },
            tolerance));
        // The tolerance would let a slight ramp pass, so the hard modes are also checked for exact
        // zeros and ones.
        if (c.mode == 3 || c.mode == 5)
            for (int x = 0; x < 17; ++x) {
                const float a = result.at(x, 0)[3];
                EXPECT_TRUE(a == 0 || a == 1) << x;
            }
    }
    // Mode 0 at 0.5 / 0.125: 0.5 kept, 0.4375 halved, 0.375 removed.
    auto filter = create<LuminanceKeyFilter>("ルミナンスキー");
    const FloatImage result = run(*filter, source);
    EXPECT_NEAR(result.at(8, 0)[3], 1, tolerance);
    EXPECT_NEAR(result.at(7, 0)[3], 0.5, tolerance);
    EXPECT_NEAR(result.at(6, 0)[3], 0, tolerance);
}

TEST_F(ColorKeyRender, ColourKeyMultipliesTheSourceInPlace) {
    const FloatImage source(11, 9, colourful);
    const Yuv key = yuvOf(1, 0, 0);
    // Full or empty with nothing between: a pixel is removed when y, u and v all lie within 400 /
    // 4096, about 0.098, of the key. Half-transparent red is removed as well, since the colour is
    // first divided by alpha.
    const auto mask = [&](int x, int y) {
        const Rgba s = source.at(x, y);
        if (s[3] < 0.001) return Rgba{0, 0, 0, 0};
        const Yuv t = yuvOf(s[0] / s[3], s[1] / s[3], s[2] / s[3]);
        const double len = 400.0 / 4096;
        const bool outside =
            std::fabs(t.y - key.y) >= len || std::fabs(t.u - key.u) >= len || std::fabs(t.v - key.v) >= len;
        return Rgba{0, 0, 0, outside ? 1.0f : 0.0f};
    };
    for (int border : {0, 1, 3}) {
        SCOPED_TRACE(border);
        auto filter = create<ColorKeyFilter>("カラーキー");
        setColour(filter->keyColor, 255, 0, 0);
        set(*filter, "境界補正", border);
        auto image = source.upload();
        auto* given = image.get();
        auto result = filter->filterVideo(context, std::move(image));
        // This filter changes the image it was given and returns that object, unlike a filter that
        // draws into a new one.
        EXPECT_EQ(result.get(), given);
        EXPECT_TRUE(matches(
            read(*result),
            [&](int x, int y) {
                double k = mask(x, y)[3];
                // A removed pixel stays removed whatever its neighbours are. For a full pixel in a
                // corner at border 3 the mean is at most 16 / 49, and 1 + 3 * (16 / 49 - 1) is
                // below 0, so the image's rim is cut away too.
                if (border > 0)
                    k = k < 0.001 ? 0 : std::max(1 + border * (k * squareMean(mask, 11, 9, x, y, border) - 1), 0.0);
                Rgba out = source.at(x, y);
                for (float& v : out) v = static_cast<float>(v * k);
                return out;
            },
            tolerance));
    }
}

TEST_F(ColorKeyRender, TheColourKeyMaskIsStoredInTheMaskFormat) {
    const FloatImage source(5, 3, colourful);
    auto filter = create<ColorKeyFilter>("カラーキー");
    // Calls the mask pass alone with border 0, so the texels are the plain decision without a
    // mean.
    auto mask = filter->maskPass(*source.upload(), {1, 0, 0}, 400, 400, 0);
    ASSERT_EQ(Media::Direct3DService::get().maskFormat, Media::DxgiFormat::A8Unorm);
    // 65 is the number of A8Unorm in the DXGI formats. The mask must really use the service's mask
    // format, not merely report the same alpha.
    EXPECT_EQ(static_cast<int>(mask->format), 65);
    // Nothing kept where the source has nothing or is the key's red.
    const auto kept = [&](int x, int y) {
        const Rgba s = source.at(x, y);
        const bool key = s[0] == s[3] && s[1] == 0 && s[2] == 0;
        return s[3] >= 0.001 && !key;
    };
    // One byte of alpha per texel, sampled as (0, 0, 0, a).
    const auto stored = mask->readImageBuffer();
    // Read in two ways: the stored bytes above, and a copy drawn by a shader, which shows what
    // sampling the format gives.
    Media::ResourceBuffer sampled(mask->width, mask->height);
    Media::DrawResources::get().shaders.image(Shader::Copy).draw(sampled, *mask, nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(stored->row(static_cast<std::uint32_t>(y))[x], kept(x, y) ? 255 : 0) << x << "," << y;
    EXPECT_TRUE(matches(
        read(sampled),
        [&](int x, int y) {
            return Rgba{0, 0, 0, kept(x, y) ? 1.0f : 0.0f};
        },
        0));
}

// ---- the square mean of the border correction

// Mask alphas of every kind: none, full, values below 0.001 and fine steps that the sums round.
float maskAlpha(int x, int y) {
    // A hash of the position, so the values look scattered but are the same in each run. The casts
    // make the products wrap as unsigned numbers instead of overflowing.
    const std::uint32_t h = (static_cast<std::uint32_t>(x) * 73856093u) ^ (static_cast<std::uint32_t>(y) * 19349663u);
    switch (h % 6) {
    case 0: return 0;
    case 1: return 1;
    // Here h % 6 is 2, so h % 3 is 2 as well and the value is 2 / 2048, just below 0.001.
    case 2: return tiny * static_cast<float>(h % 3);
    default: return static_cast<float>((h >> 7) % 65521) / 65521.0f;
    }
}

TEST_F(ColorKeyRender, TheSquareMeanSummedOnTheProcessorHasThePassesValues) {
    // The sums on the processor need AVX2 and F16C; without them there would be nothing to compare
    // the passes with.
    ASSERT_TRUE(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("f16c")) << "the GPU passes only";
    struct Case {
        int width, height, r;
    };
    // Single pixels, windows wider than the image, widths on and off the 32-column blocks.
    for (const auto& [w, h, r] : {Case{1, 1, 1}, Case{5, 3, 8}, Case{33, 20, 1}, Case{64, 41, 8}, Case{70, 9, 3},
                                  Case{19, 90, 80}, Case{170, 12, 80}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " r " + std::to_string(r));
        // The colour channels hold values of their own, so a mean taken over the wrong channel
        // would show.
        auto halfMask = FloatImage(w, h, [](int x, int y) {
                            return Rgba{0.5f, 0.25f, 0.75f, maskAlpha(x, y)};
                        }).upload();
        // The colour key's mask: a byte of alpha.
        auto bytes = Media::ImageBuffer::create(Media::DxgiFormat::A8Unorm, static_cast<std::uint32_t>(w),
                                                static_cast<std::uint32_t>(h));
        // Stores the same alphas as whole bytes, rounded down, so the faint ones become 0.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bytes->row(static_cast<std::uint32_t>(y))[x] = static_cast<std::uint8_t>(maskAlpha(x, y) * 255.0f);
        auto byteMask = Media::makeResourceBuffer(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                                                  Media::DxgiFormat::A8Unorm);
        byteMask->createTexture2D(bytes.get());
        for (Media::ResourceBuffer* mask : {halfMask.get(), byteMask.get()}) {
            // The passes' half floats in the alpha; the processor's single floats, each a half's value.
            const auto drawn = keySquareMean(*mask, r, false)->readPixels("test");
            const auto summed = keySquareMean(*mask, r, true)->readPixels("test");
            // The two results come in different formats, which also proves that two different
            // paths were taken.
            ASSERT_EQ(drawn->format, Media::DxgiFormat::R16G16B16A16Float);
            ASSERT_EQ(summed->format, Media::DxgiFormat::R32Float);
            int differing = 0;
            for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(h); ++y)
                for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(w); ++x) {
                    // Four half floats per texel, so index 4 * x + 3 is the alpha.
                    const float pass =
                        MediaTest::halfToFloat(reinterpret_cast<const std::uint16_t*>(drawn->row(y))[4 * x + 3]);
                    const float sum = reinterpret_cast<const float*>(summed->row(y))[x];
                    // Compared without a tolerance. Each difference is counted, but only the first
                    // three are reported.
                    if (pass != sum && differing++ < 3)
                        ADD_FAILURE() << x << "," << y << ": " << pass << " drawn, " << sum << " summed";
                }
            EXPECT_EQ(differing, 0) << "format " << static_cast<int>(mask->format);
        }
    }
}

// The key filters whose border sums run on the processor give the bytes of the shaders' passes.
TEST_F(ColorKeyRender, KeyBordersOnTheProcessorGiveTheShadersBytes) {
    // Four of 11 neighbouring columns are close to the key's green with changing alpha; the rest
    // is the palette in blocks of 3 x 2. This puts many mask borders into the image.
    const FloatImage source(67, 45, [](int x, int y) {
        const Rgba c = colourful(x / 3, y / 2);
        return (x * 7 + y * 3) % 11 < 4 ? premultiplied(0.1, 0.8, 0.2, 0.5 + 0.5 * maskAlpha(x, y)) : c;
    });
    // Copies the raw pixel bytes, so the comparison below allows no rounding difference.
    const auto bytesOf = [](Media::ResourceBuffer& image) {
        const auto pixels = image.readPixels("test");
        return std::vector<std::uint8_t>(pixels->data.data(), pixels->data.data() + pixels->data.size());
    };
    for (const int border : {1, 3, 8}) {
        SCOPED_TRACE(border);
        std::vector<std::vector<std::uint8_t>> chroma, colourKey, change;
        // The shaders run first, so entry 0 of each vector is theirs and entry 1 the processor's.
        for (const bool cpu : {false, true}) {
            auto chromaKey = create<ChromaKeyFilter>("クロマキー");
            setColour(chromaKey->keyColor, 26, 204, 51);
            set(*chromaKey, "境界補正", border);
            chromaKey->borderOnCpu = cpu;
            chroma.push_back(bytesOf(*chromaKey->filterVideo(context, source.upload())));

            auto key = create<ColorKeyFilter>("カラーキー");
            setColour(key->keyColor, 26, 204, 51);
            set(*key, "境界補正", border * 10);
            key->borderOnCpu = cpu;
            colourKey.push_back(bytesOf(*key->filterVideo(context, source.upload())));

            // The colour change borrows the default chroma key's correction.
            auto defaultKey = EffectService::get().getDefaultEffect<ChromaKeyFilter>();
            // The switch belongs to the shared default effect and has to be set before the colour
            // change runs.
            defaultKey->borderOnCpu = cpu;
            auto filter = create<ColorChangeFilter>("特定色域変換");
            setColour(filter->beforeColor, 26, 204, 51);
            setColour(filter->afterColor, 255, 0, 0);
            set(*filter, "境界補正", border);
            change.push_back(bytesOf(*filter->filterVideo(context, source.upload())));
            // Puts the shared effect back, or later users of it would run with this test's choice.
            defaultKey->borderOnCpu = true;
        }
        EXPECT_TRUE(chroma[0] == chroma[1]) << "chroma key";
        EXPECT_TRUE(colourKey[0] == colourKey[1]) << "colour key";
        EXPECT_TRUE(change[0] == change[1]) << "colour change";
    }
}

// ---- エッジ抽出

double prewitt(const FloatImage& image, int x, int y, const std::function<double(const Rgba&)>& quantity) {
    // Coordinates beyond the image take the nearest edge pixel, so the image's rim does not count
    // as an edge.
    const auto q = [&](int i, int j) { return quantity(image.clamped(x + i, y + j)); };
    double gx = 0, gy = 0;
    // Sums three differences in each direction: right column less left, and lower row less upper.
    // A full step from 0 to 1 therefore gives 3.
    for (int i = -1; i <= 1; ++i) {
        gx += q(1, i) - q(-1, i);
        gy += q(i, 1) - q(i, -1);
    }
    return std::hypot(gx, gy);
}

TEST_F(ColorKeyRender, EdgesByTheChosenQuantity) {
    const FloatImage source(9, 7, colourful);
    // The quantities are taken from premultiplied colours, so a change in alpha also shows in the
    // luminance.
    const auto luma = [](const Rgba& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; };
    const auto blue = [](const Rgba& c) { return -0.169 * c[0] - 0.331 * c[1] + 0.5 * c[2]; };
    const auto red = [](const Rgba& c) { return 0.5 * c[0] - 0.419 * c[1] - 0.081 * c[2]; };
    const auto alpha = [](const Rgba& c) { return static_cast<double>(c[3]); };
    struct Case {
        bool luminance, transparency;
    };
    // Luminance alone, alpha alone and neither. With neither chosen, the gradients of y, u and v
    // are computed one by one and their lengths added.
    for (const Case& c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << c.luminance << c.transparency);
        auto filter = create<EdgeFilter>("エッジ抽出");
        filter->luminanceEdges.value = c.luminance;
        filter->alphaEdges.value = c.transparency;
        set(*filter, "しきい値", 20);
        set(*filter, "強さ", 150);
        setColour(filter->color, 255, 128, 0);
        EXPECT_TRUE(matches(
            run(*filter, source),
            [&](int x, int y) {
                const double m = c.luminance      ? prewitt(source, x, y, luma)
                                 : c.transparency ? prewitt(source, x, y, alpha)
                                                  : prewitt(source, x, y, luma) + prewitt(source, x, y, blue) +
                                                        prewitt(source, x, y, red);
                // The threshold of 20 is subtracted as 0.2 and the strength of 150 multiplies by
                // 1.5: a gradient of 0.6 gives 0.6. The source's alpha limits the result to its
                // shape.
                const double a = source.at(x, y)[3] * saturate((m - 0.2) * 1.5);
                return Rgba{static_cast<float>(a), static_cast<float>(128 / 255.0 * a), 0, static_cast<float>(a)};
            },
            tolerance));
    }
}

TEST_F(ColorKeyRender, EdgesOfAStepAndTheLowestThreshold) {
    // The step lies between columns 3 and 4. Both have the other side among their neighbours, so
    // the edge is two pixels wide, and the flat columns stay empty.
    const FloatImage step(8, 5, [](int x, int) { return x < 4 ? Rgba{0, 0, 0, 1} : Rgba{1, 1, 1, 1}; });
    auto filter = create<EdgeFilter>("エッジ抽出");
    EXPECT_TRUE(matches(
        run(*filter, step),
        [](int x, int) {
            return x == 3 || x == 4 ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 0};
        },
        tolerance));
    const FloatImage source(7, 5, colourful);
    set(*filter, "しきい値", -100);
    // Subtracting -1 gives at least 1 even where nothing changes, so the whole shape of the source
    // is filled with the edge colour, white by default.
    EXPECT_TRUE(matches(
        run(*filter, source),
        [&](int x, int y) {
            const float a = source.at(x, y)[3];
            return Rgba{a, a, a, a};
        },
        tolerance));
}

// ---- ownership

TEST_F(ColorKeyRender, EveryPathHandsOnOrFreesItsImage) {
    const FloatImage source(9, 7, colourful);
    struct Case {
        const char* name;
        // Prepares a freshly created filter, which is known here just by its base class.
        std::function<void(EffectBase&)> setUp;
    };
    // Returns a function that finds colour items by name. Filters with a single colour pass null
    // for the second name, which is then skipped.
    const auto colours = [](const char* before, const char* after) {
        return [=](EffectBase& effect) {
            for (auto* item : effect.items)
                if (auto* colour = dynamic_cast<EffectItemColor*>(item)) {
                    if (colour->name == before) setColour(*colour, 0, 0, 255);
                    if (after && colour->name == after) setColour(*colour, 255, 0, 0);
                }
        };
    };
    // Sets one item and then runs a further setup, so calls can be nested. The default is an empty
    // function, which would throw if called, hence the test.
    const auto with = [](const char* item, double value, std::function<void(EffectBase&)> more = {}) {
        return [=](EffectBase& effect) {
            set(effect, item, value);
            if (more) more(effect);
        };
    };
    const auto none = [](EffectBase&) {};
    // The key filters and the colour change appear both without a colour, where they have nothing
    // to key on, and with one, without and with the border passes.
    const Case cases[] = {
        {"色調補正", none},
        {"色調補正", with("色相", 30)},
        {"グラデーション", none},
        {"グラデーション", [](EffectBase& effect) { dynamic_cast<GradationFilter&>(effect).blendMode.value = 3; }},
        {"単色化", none},
        {"特定色域変換", none},
        {"特定色域変換", with("境界補正", 0, colours("変換前の色", "変換後の色"))},
        {"特定色域変換", with("境界補正", 2, colours("変換前の色", "変換後の色"))},
        {"クロマキー", none},
        {"クロマキー", with("境界補正", 0, colours("基準色", nullptr))},
        {"クロマキー", with("境界補正", 2, colours("基準色", nullptr))},
        {"ルミナンスキー", none},
        {"カラーキー", none},
        {"カラーキー", with("境界補正", 0, colours("基準色", nullptr))},
        {"カラーキー", with("境界補正", 3, colours("基準色", nullptr))},
        {"エッジ抽出", none},
        {"エッジ抽出", with("輝度エッジを抽出", 0, with("透明度エッジを抽出", 1))},
        {"エッジ抽出", with("輝度エッジを抽出", 0)},
    };
    for (const Case& c : cases) {
        auto filter = registry->createEffect(c.name);
        ASSERT_TRUE(filter) << c.name;
        c.setUp(*filter);
        EXPECT_TRUE(FilterTest::keepsOnlyItsResult(*filter, context, source));
    }
    // Without the chroma key whose mask pass it borrows, the colour change fails and frees the image.
    auto change = registry->createEffect("特定色域変換");
    // The colours must be set: without a colour to replace, the filter would return its input
    // before asking for the chroma key.
    colours("変換前の色", "変換後の色")(*change);
    auto chromaKey = registry->effectMap.extract("クロマキー");
    // Makes sure that the entry was really taken out, so the failure below has the intended cause.
    ASSERT_FALSE(chromaKey.empty());
    // An EXPECT, so the chroma key is put back even if this fails.
    EXPECT_TRUE(FilterTest::failsAndFreesTheImage(*change, context, source, "default effect not found"));
    registry->effectMap.insert(std::move(chromaKey));
}

} // namespace
