// The processing filters drawing on the GPU, against their formulas and window sums computed in
// double at every pixel.
#include "effects/blur_filters.h"
#include "effects/default_effects.h"
#include "effects/processing_filters.h"
#include "media/resource/noise_texture.h"
#include "media/resource/resource_service.h"
#include "tests/effects/filter_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace Effect;
using FilterTest::FloatImage;
using FilterTest::Rgba;
using MediaTest::matches;

class ProcessingRender : public FilterTest::GpuFilter {};

// Premultiplied values that half floats hold exactly, different in every channel.
Rgba pattern(int x, int y) {
    // Alpha runs through 0.25, 0.5, 0.75 and 1 and is never 0. The factors below stay under 1, so
    // no colour exceeds its alpha: pixel (1, 0) is {0.09375, 0.0625, 0.125, 0.5}.
    const float a = ((x + y) % 4 + 1) / 4.0f;
    return {a * ((x * 3 + y * 5) % 16) / 16.0f, a * ((x + 2 * y) % 8) / 8.0f, a * (x % 4) / 4.0f, a};
}

TEST_F(ProcessingRender, SharpenPushesAwayFromTheBorrowedBlurWithinAlpha) {
    const FloatImage source(11, 9, pattern);
    auto blurred = read(*registry->getDefaultEffect<BokashiFilter>()->blur(source.upload(), 3, 0, 2));
    auto sharpen = create<ShapeFilter>("シャープ");
    set(*sharpen, "強さ", 150);
    set(*sharpen, "範囲", 3);
    EXPECT_TRUE(matches(
        read(*sharpen->filterVideo(context, source.upload())),
        [&](int x, int y) {
            // The strength of 150 becomes the factor 1.5. With s = 0.5 and b = 0.4 the result is
            // 0.65, or 0.6 if that is the pixel's alpha. The alpha comes from the source and not
            // from the blur.
            const Rgba s = source.at(x, y), b = blurred.at(x, y);
            Rgba r = s;
            for (std::size_t c = 0; c < 3; ++c) r[c] = std::clamp(s[c] + (s[c] - b[c]) * 1.5f, 0.0f, s[3]);
            return r;
        },
        2e-3f));
}

// The sharpen's own passes (the first reading the image, the last sharpening as it sums) against
// the borrowed blur of a copy and the sharpen drawn after it, for ranges whose passes end on
// either axis and images whose sides are no multiple of the lines a group sums.
TEST_F(ProcessingRender, SharpenInTheBlursLastPassIsTheBlurThenTheSharpen) {
    const FloatImage source(23, 17, pattern);
    for (const auto& [r, strength] :
         {std::pair{1, 50.0}, std::pair{2, 800.0}, std::pair{5, 50.0}, std::pair{12, 200.0}}) {
        SCOPED_TRACE(r);
        auto blurred = read(*registry->getDefaultEffect<BokashiFilter>()->blur(source.upload(), r, 0, 2));
        auto sharpen = create<ShapeFilter>("シャープ");
        set(*sharpen, "強さ", strength);
        set(*sharpen, "範囲", r);
        // Strength 800 gives a level of 8, which multiplies errors in the blur too: the tolerance
        // of 2e-3 then leaves only 2.5e-4 for the blurred value.
        const float level = static_cast<float>(strength * 0.01);
        EXPECT_TRUE(matches(
            read(*sharpen->filterVideo(context, source.upload())),
            [&](int x, int y) {
                const Rgba s = source.at(x, y), b = blurred.at(x, y);
                Rgba out = s;
                for (std::size_t c = 0; c < 3; ++c) out[c] = std::clamp(s[c] + (s[c] - b[c]) * level, 0.0f, s[3]);
                return out;
            },
            2e-3f));
    }
}

// With the blur's passes on the processor the sharpened image has the bytes of the GPU's passes,
// whichever axis the passes end on, with colours the sharpen pushes past 0 and past the alpha.
TEST_F(ProcessingRender, SharpenWithTheBlurOnTheProcessorGivesTheGpuPassesBytes) {
    const FloatImage source(45, 37, [](int x, int y) {
        const Rgba p = pattern(x, y);
        // In every run of seven pixels along a row, one has red at its full alpha and green at 0,
        // so the slightest push in the wrong direction meets a clamp.
        return (x * 5 + y) % 7 == 0 ? Rgba{p[3], 0, p[3] * 0.5f, p[3]} : p;
    });
    for (const auto& [r, strength] :
         {std::pair{1, 50.0}, std::pair{2, 800.0}, std::pair{5, 50.0}, std::pair{12, 200.0}, std::pair{30, 100.0}}) {
        SCOPED_TRACE(r);
        // Entry 0 holds the bytes of the GPU run and entry 1 those of the processor run, in the
        // order of the loop below.
        std::vector<std::vector<std::uint8_t>> drawn;
        for (const bool cpu : {false, true}) {
            auto sharpen = create<ShapeFilter>("シャープ");
            set(*sharpen, "強さ", strength);
            set(*sharpen, "範囲", r);
            sharpen->blurOnCpu = cpu;
            const auto pixels = sharpen->filterVideo(context, source.upload())->readPixels("test");
            drawn.emplace_back(pixels->data.data(), pixels->data.data() + pixels->data.size());
        }
        // No tolerance applies, and vectors of different sizes are unequal too. Comparing inside
        // EXPECT_TRUE keeps a failure from printing both byte arrays.
        EXPECT_TRUE(drawn[0] == drawn[1]);
    }
}

TEST_F(ProcessingRender, SharpenAtZeroClampsToAlphaInANewImageAndRangeZeroChangesNothing) {
    // Colours above their alpha, as an unchecked source may hold them.
    const FloatImage loose(5, 3, [](int x, int) { return Rgba{0.75f, 0.25f, 1, x / 4.0f}; });
    auto sharpen = create<ShapeFilter>("シャープ");
    set(*sharpen, "強さ", 0);
    auto image = loose.upload();
    auto* given = image.get();
    auto result = sharpen->filterVideo(context, std::move(image));
    // Strength 0 adds nothing but must still draw, because the clamp changes loose colours: the
    // pixel at x = 2, {0.75, 0.25, 1, 0.5}, becomes {0.5, 0.25, 0.5, 0.5}. `given` is only
    // compared as an address, since the image itself was moved away.
    EXPECT_NE(result.get(), given);
    EXPECT_TRUE(matches(read(*result), [&](int x, int y) {
        const Rgba c = loose.at(x, y);
        return Rgba{std::min(c[0], c[3]), std::min(c[1], c[3]), std::min(c[2], c[3]), c[3]};
    }));

    const FloatImage source(7, 5, pattern);
    // A range of 0 blurs each pixel with itself alone, so s - b is 0 and even the strength of 800
    // has nothing to multiply. The clamp is idle as well, as `pattern` keeps colours within alpha.
    auto still = create<ShapeFilter>("シャープ");
    set(*still, "範囲", 0);
    set(*still, "強さ", 800);
    EXPECT_TRUE(
        matches(read(*still->filterVideo(context, source.upload())), [&](int x, int y) { return source.at(x, y); }));
}

// The noise reduction of one pixel as defined, in double.
Rgba reduceNoise(const FloatImage& source, int x, int y, int r, double strength, double threshold) {
    const Rgba c = source.at(x, y);
    if (c[3] < 0.001) return c;
    // The level includes the division by the window's pixel count: strength 100 with r = 2 gives 1
    // / 25 = 0.04. A threshold of 20 gives a limit of about 0.039.
    const double level = strength * 0.01 / ((2 * r + 1) * (2 * r + 1)), limit = threshold / 512;
    std::array<double, 3> sum{};
    for (int j = -r; j <= r; ++j) {
        for (int i = -r; i <= r; ++i) {
            const Rgba n = source.at(x + i, y + j);
            for (std::size_t k = 0; k < 3; ++k) {
                const double d = n[k] - c[k], size = std::abs(d);
                // The weight is a tent over the difference: it grows with `size` up to the limit,
                // then falls to 0 at twice the limit. With a limit of 0.04, differences of 0.03
                // and 0.05 both weigh 0.03, and 0.08 weighs nothing, which keeps edges sharp.
                double w = std::max(size - std::max(2 * (size - limit), 0.0), 0.0);
                // Capping by both alphas makes a fully transparent neighbour weigh 0, so its
                // colour of 0 can't darken the pixels around it.
                w = std::min({w, double(c[3]), double(n[3])});
                sum[k] += d < 0 ? -w : d > 0 ? w : 0;
            }
        }
    }
    Rgba result = c;
    // Only the three colours move towards their neighbours; alpha stays as copied from the source.
    for (std::size_t k = 0; k < 3; ++k) result[k] = static_cast<float>(c[k] + sum[k] * level);
    return result;
}

TEST_F(ProcessingRender, NoiseReductionSumsItsWindow) {
    // Small differences around mid-grey, some transparent pixels, and a few large steps.
    const FloatImage source(13, 11, [](int x, int y) {
        if ((x * 7 + y * 3) % 11 == 0) return Rgba{};
        // The values lie in steps of 1/64, up to 3/64 either side of grey, so neighbours differ by
        // up to 6/64. For a threshold of 20 that covers the rise of the weight (1 and 2 steps),
        // its fall (3 and 4) and the zero from 5 steps on. Columns from 10 on add the large step.
        const float v = 0.5f + ((x * 5 + y * 3) % 7 - 3) / 64.0f + (x > 9 ? 0.25f : 0.0f);
        return Rgba{v, 1 - v, v * 0.5f, 1};
    });
    struct Case {
        double strength, range, threshold;
    };
    // Threshold 8 puts the limit at exactly one step of 1/64, so two steps already weigh nothing.
    // Threshold 0 makes every weight 0, so that case expects the source back.
    for (const Case& c : {Case{100, 2, 20}, Case{60, 1, 40}, Case{100, 3, 8}, Case{100, 2, 0}}) {
        SCOPED_TRACE(c.threshold);
        auto filter = create<NoiseReductionFilter>("ノイズ除去");
        set(*filter, "強さ", c.strength);
        set(*filter, "範囲", c.range);
        set(*filter, "しきい値", c.threshold);
        EXPECT_TRUE(matches(
            read(*filter->filterVideo(context, source.upload())),
            [&](int x, int y) { return reduceNoise(source, x, y, static_cast<int>(c.range), c.strength, c.threshold); },
            2e-3f));
    }
}

TEST_F(ProcessingRender, NoiseReductionLeavesTransparencyAndLargeStepsAlone) {
    // Steps of 0.25 against a limit of 20 / 512: more than twice the limit.
    const FloatImage source(9, 7, [](int x, int y) {
        if (x == 4 && y == 3) return Rgba{};
        return (x + y) % 2 ? Rgba{0.75f, 0.75f, 0.75f, 1} : Rgba{0.5f, 0.5f, 0.5f, 1};
    });
    // The default settings are used: strength 100, range 2, threshold 20. The transparent pixel is
    // returned early as it is, and its alpha of 0 removes it from its neighbours' sums.
    auto filter = create<NoiseReductionFilter>("ノイズ除去");
    EXPECT_TRUE(
        matches(read(*filter->filterVideo(context, source.upload())), [&](int x, int y) { return source.at(x, y); }));
}

TEST_F(ProcessingRender, DeinterlaceRebuildsRowsByMethod) {
    const FloatImage source(5, 6, pattern);
    // The weights are not normalised here, which lets calls be nested; each caller has to make
    // them add up to 1. Alpha is averaged like the colours.
    const auto average = [](const Rgba& a, const Rgba& b, float wa, float wb) {
        Rgba r{};
        for (std::size_t c = 0; c < 4; ++c) r[c] = a[c] * wa + b[c] * wb;
        return r;
    };
    for (int method = 0; method < 3; ++method) {
        SCOPED_TRACE(method);
        auto filter = create<DeinterlaceFilter>("インターレース解除");
        filter->method.value = method;
        EXPECT_TRUE(matches(
            read(*filter->filterVideo(context, source.upload())),
            [&](int x, int y) {
                const Rgba c = source.at(x, y), up = source.clamped(x, y - 1), down = source.clamped(x, y + 1);
                // The inner call gives a quarter each of the rows above and below, and the outer
                // one adds half of the row itself.
                if (method == 2) return average(average(up, down, 0.25f, 0.25f), c, 1, 0.5f);
                // Method 0 keeps even rows and method 1 odd ones. Row 3 under method 0 is
                // therefore the mean of rows 2 and 4.
                if ((y & 1) == method) return c;
                return average(up, down, 0.5f, 0.5f);
            },
            2e-3f));
    }
    // "奇数" rebuilds the last row, 5, from row 4 and itself.
    auto odd = create<DeinterlaceFilter>("インターレース解除");
    const FloatImage result = read(*odd->filterVideo(context, source.upload()));
    const Rgba expected = average(source.at(2, 4), source.at(2, 5), 0.5f, 0.5f);
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(result.at(2, 5)[c], expected[c], 2e-3f);
}

TEST_F(ProcessingRender, MosaicAveragesCenteredBlocksWithRepeatedEdges) {
    const FloatImage source(100, 100, pattern);
    auto mosaic = create<MosaicFilter>("モザイク");
    // Cells start at 2, 14, 26 ...: the strips 0..1 and 98..99 average with their edge repeated.
    const auto cell = [](int p) { return static_cast<int>((p + 0.5 + 10) / 12); };
    // These lines check the helper itself before the picture is compared with it: pixel 1 gives
    // 11.5 / 12, cell 0, and pixel 2 gives 12.5 / 12, cell 1.
    EXPECT_EQ(cell(1), 0);
    EXPECT_EQ(cell(2), 1);
    EXPECT_EQ(cell(14), 2);
    EXPECT_EQ(cell(98), 9);
    EXPECT_TRUE(matches(
        read(*mosaic->filterVideo(context, source.upload())),
        [&](int x, int y) {
            const int cx = cell(x), cy = cell(y);
            std::array<double, 4> sum{};
            for (int j = 0; j < 12; ++j)
                for (int i = 0; i < 12; ++i) {
                    // Cell 0 spans positions -10 to 1. Clamping reads column 0 eleven times and
                    // column 1 once, so the edge dominates that strip's average, and the divisor
                    // stays 144 for partial cells too.
                    const Rgba t = source.clamped(cx * 12 - 10 + i, cy * 12 - 10 + j);
                    for (std::size_t c = 0; c < 4; ++c) sum[c] += t[c] / 144;
                }
            return Rgba{float(sum[0]), float(sum[1]), float(sum[2]), float(sum[3])};
        },
        2e-3f));

    // Size 1 hands the image on.
    auto none = create<MosaicFilter>("モザイク");
    set(*none, "サイズ", 1.4);
    auto image = source.upload();
    auto* given = image.get();
    // The same address must come back, which proves that no new image is drawn; a size of 1.4
    // counts as 1 here.
    EXPECT_EQ(none->filterVideo(context, std::move(image)).get(), given);
}

// ---- noise

struct Noise {
    // The tests fill this struct by position, so the order of the fields matters: Noise{2, 150, 0,
    // 2.5, 0.75} is kind 2 at strength 150, threshold 0, with periods 2.5 and 0.75.
    int kind = 0;
    double strength = 100, threshold = 0, periodX = 1, periodY = 1, speedX = 0, change = 0;
    int seed = 0;
};

// The factor m of one pixel as the noise defines it, from the textures' CPU values.
class NoiseReference {
public:
    NoiseReference(const Noise& c, int width, int height)
        : c_(c), smooth_(Resource::smoothNoiseValues()), ramp_(Resource::randomRampValues()) {
        const auto [u1, u2] = NoiseFilter::seedOffsets(c.seed);
        // Taking off half the noise extent makes the period scale around the image's centre: at x
        // = width / 2 the coordinate is the seed's offset whatever the period. The width and
        // height must therefore be those of the filtered image.
        offset_[0] = float(u1 - width * c.periodX * 0.5);
        offset_[1] = float(u2 - height * c.periodY * 0.5);
    }

    double factor(int x, int y) const {
        const double limit = c_.threshold * 0.01, level = c_.strength * 0.01;
        const double px = x * float(c_.periodX) + offset_[0], py = y * float(c_.periodY) + offset_[1];
        double n;
        if (c_.kind == 3) {
            const double a = 0, k = std::floor(10 * a);
            // Kind 3 reads the random ramp once instead of summing octaves. The 0.5 added here
            // cancels the one `rampAt` takes off, so whole coordinates hit one value exactly. The
            // threshold is only subtracted, without the stretch back to 1 that the other kinds
            // get.
            n = std::clamp(rampAt(px + 79 * k + 0.5, py + 79 * k + 0.5) - limit, 0.0, 1.0);
        } else {
            double q[3] = {px, py, 0}, sum = 0;
            const double step[3] = {7.0 / 256, 17.0 / 256, 31.0 / 256};
            // Each of the six rounds halves the coordinates, making the pattern coarser, and
            // halves the sum so far. The last, coarsest round thus counts fully and the first only
            // 1/32.
            for (int i = 0; i < 6; ++i) {
                const double v = octave(q);
                // Kinds 0 and 5 add the signed value; kinds 1, 2 and 4 add its magnitude, which
                // folds the noise at its zero crossings.
                sum = sum * 0.5 + (c_.kind == 0 || c_.kind == 5 ? v : std::abs(v));
                for (int k = 0; k < 3; ++k) q[k] = q[k] * 0.5 + step[k];
            }
            const double pi = std::numbers::pi;
            switch (c_.kind) {
            case 0: n = sum + 0.5; break;
            case 1: n = 1 - 2 * sum; break;
            case 2: n = 2 * sum; break;
            case 4: n = std::sin(4 * pi * (px / 256 + 0.5 - sum)) * 0.5 + 0.5; break;
            default: n = std::sin(2 * pi * std::sin(8 * pi * sum)) * 0.5 + 0.5; break;
            }
            // What lies above the limit is stretched back to 0..1: n = 0.6 with a limit of 0.2
            // gives 0.5. The limit must stay below 1 for this division, so threshold 100 is tested
            // without this class.
            n = std::clamp((n - limit) / (1 - limit), 0.0, 1.0);
        }
        // Up to 100% the factor goes from 1 to n; beyond that it fades from n to 0 at 200%. For n
        // = 0.5, level 0.5 gives 0.75, level 1 gives 0.5 and level 1.5 gives 0.25.
        return level > 1 ? (2 - level) * n : 1 - level * (1 - n);
    }

private:
    double corner(int x, int y, int z) const {
        // The slices along z are one 256 x 256 table shifted by 79 in both directions per step.
        // Masking with 255 wraps negative coordinates too, which occur because the offsets can lie
        // below 0.
        return smooth_[static_cast<std::size_t>(((y + 79 * z) & 255) * 256 + ((x + 79 * z) & 255))];
    }
    double octave(const double* q) const {
        // Floor and not a plain cast, which would round negative coordinates towards 0 and pick
        // the wrong cell.
        const int cx = int(std::floor(q[0])), cy = int(std::floor(q[1])), cz = int(std::floor(q[2]));
        double w[3];
        // Cosine easing flattens the blend at the cell corners: a fraction of 0.25 gives about
        // 0.146, while 0, 0.5 and 1 stay as they are.
        for (int k = 0; k < 3; ++k) w[k] = (1 - std::cos(std::numbers::pi * (q[k] - std::floor(q[k])))) / 2;
        const auto plane = [&](int z) {
            const double top = corner(cx, cy, z) + (corner(cx + 1, cy, z) - corner(cx, cy, z)) * w[0];
            const double bottom = corner(cx, cy + 1, z) + (corner(cx + 1, cy + 1, z) - corner(cx, cy + 1, z)) * w[0];
            return top + (bottom - top) * w[1];
        };
        // Two bilinear planes, at z and z + 1, are blended by the third weight, which makes the
        // lookup trilinear.
        return plane(cz) + (plane(cz + 1) - plane(cz)) * w[2];
    }
    double rampAt(double u, double v) const {
        const auto at = [&](int i, int j) {
            return double(ramp_[static_cast<std::size_t>((j & 255) * 256 + (i & 255))]);
        };
        // Values sit at half coordinates, as texel centres do: u = 3.5 reads column 3 alone, u = 4
        // mixes columns 3 and 4 equally.
        const double fx = u - 0.5, fy = v - 0.5;
        const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
        const double ax = fx - x0, ay = fy - y0;
        return (1 - ax) * (1 - ay) * at(x0, y0) + ax * (1 - ay) * at(x0 + 1, y0) + (1 - ax) * ay * at(x0, y0 + 1) +
               ax * ay * at(x0 + 1, y0 + 1);
    }

    Noise c_;
    std::vector<float> smooth_, ramp_;
    double offset_[2];
};

class NoiseRender : public ProcessingRender {
protected:
    std::shared_ptr<NoiseFilter> make(const Noise& c, bool brightness = false) {
        auto filter = create<NoiseFilter>("ノイズ");
        set(*filter, "強さ", c.strength);
        set(*filter, "しきい値", c.threshold);
        set(*filter, "周期X", c.periodX);
        set(*filter, "周期Y", c.periodY);
        filter->seed.value = c.seed;
        // The kind is written as its option number, the same number NoiseReference::factor
        // branches on.
        filter->noiseType.value = c.kind;
        filter->blendMode.value = brightness ? 1 : 0;
        return filter;
    }
};

// NoiseReference takes its offsets from this same function, so a change to it would move both
// sides of the picture tests alike and go unnoticed there. The fixed numbers here catch it.
TEST_F(NoiseRender, TheSeedGivesItsOffsets) {
    const auto zero = NoiseFilter::seedOffsets(0), one = NoiseFilter::seedOffsets(1);
    EXPECT_NEAR(zero[0], 36.8667, 1e-3);
    EXPECT_NEAR(zero[1], 145.3176, 1e-3);
    EXPECT_NEAR(one[0], 93.8778, 1e-3);
    EXPECT_NEAR(one[1], 207.3845, 1e-3);
}

class NoiseKinds : public NoiseRender, public ::testing::WithParamInterface<Noise> {};

TEST_P(NoiseKinds, MultiplyByTheCpuNoise) {
    const Noise c = GetParam();
    // On opaque white the output is the factor m itself. The reference below gets the same 23 x
    // 17, since its offsets depend on the size.
    const FloatImage white(23, 17, [](int, int) { return Rgba{1, 1, 1, 1}; });
    const NoiseReference reference(c, 23, 17);
    for (bool brightness : {false, true}) {
        SCOPED_TRACE(brightness ? "brightness" : "alpha");
        EXPECT_TRUE(matches(
            read(*make(c, brightness)->filterVideo(context, white.upload())),
            [&](int x, int y) {
                const auto m = static_cast<float>(reference.factor(x, y));
                // Alpha mode scales all four premultiplied channels, while brightness mode scales
                // the colours and leaves alpha at 1.
                return Rgba{m, m, m, brightness ? 1 : m};
            },
            2e-3f));
    }
}

// Each kind from 0 to 5 appears once. Kinds 2 and 5 have strengths above 100 and so take the
// fading branch of the factor; the last number in the two longest entries is the seed, 7 and 1.
INSTANTIATE_TEST_SUITE_P(Table, NoiseKinds,
                         ::testing::Values(Noise{0}, Noise{1, 100, 20}, Noise{2, 150, 0, 2.5, 0.75}, Noise{3, 80, 10},
                                           Noise{4, 100, 0, 0.5, 1.5, 0, 0, 7}, Noise{5, 120, 30, 1, 1, 0, 0, 1}));

TEST_F(NoiseRender, FullStrengthOrThresholdClearsOrBlackens) {
    const FloatImage source(9, 7, pattern);
    // Strength 200 makes the factor (2 - 2) * n = 0. Threshold 100 must clear the image even at
    // strength 50, although factor() would give 0.5 there for n = 0.
    for (const Noise& c : {Noise{0, 200}, Noise{4, 50, 100}}) {
        EXPECT_TRUE(matches(read(*make(c)->filterVideo(context, source.upload())), [](int, int) { return Rgba{}; }));
        EXPECT_TRUE(matches(read(*make(c, true)->filterVideo(context, source.upload())), [&](int x, int y) {
            return Rgba{0, 0, 0, source.at(x, y)[3]};
        }));
    }
    auto none = make(Noise{0, 0});
    EXPECT_TRUE(
        matches(read(*none->filterVideo(context, source.upload())), [&](int x, int y) { return source.at(x, y); }));
}

TEST_F(NoiseRender, RendersRepeatAndSeedsDiffer) {
    const FloatImage white(16, 16, [](int, int) { return Rgba{1, 1, 1, 1}; });
    // Each run makes a new filter, so equal results can't come from state kept in a filter object.
    const auto run = [&](int seed) {
        return read(*make(Noise{0, 100, 0, 1, 1, 0, 0, seed})->filterVideo(context, white.upload()));
    };
    const FloatImage first = run(0), second = run(0), other = run(1);
    // A repeated render must match exactly, hence the tolerance of 0.
    EXPECT_TRUE(matches(
        second, [&](int x, int y) { return first.at(x, y); }, 0));
    EXPECT_FALSE(matches(other, [&](int x, int y) { return first.at(x, y); }));
}

TEST_F(ProcessingRender, EveryPathConsumesItsImage) {
    const FloatImage source(9, 7, pattern);
    std::vector<std::shared_ptr<EffectBase>> filters{
        create<ShapeFilter>("シャープ"), create<NoiseReductionFilter>("ノイズ除去"),
        create<DeinterlaceFilter>("インターレース解除"), create<MosaicFilter>("モザイク")};
    // Size 1 is added because it returns the given image instead of drawing a new one, a separate
    // path for ownership.
    auto small = create<MosaicFilter>("モザイク");
    set(*small, "サイズ", 1);
    filters.push_back(small);
    // Strength 100 multiplies by the noise, while 200 leaves nothing of the image, so both
    // outcomes are checked for leftover images.
    for (double strength : {100.0, 200.0}) {
        auto noise = create<NoiseFilter>("ノイズ");
        set(*noise, "強さ", strength);
        filters.push_back(noise);
    }
    // The noise images are made once, on first use.
    Resource::ResourceService::get().smoothNoiseTexture.createResource();
    for (auto& filter : filters)
        EXPECT_TRUE(FilterTest::leavesNoImage([&] { return filter->filterVideo(context, source.upload()); }))
            << filter->name;
}

} // namespace
