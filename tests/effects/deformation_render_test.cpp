// The wave deformation filters drawing on the GPU, against sample positions, bilinear reads and
// run averages computed in double from their definitions.
#include "effects/deformation_filters.h"
#include "media/resource/noise_texture.h"
#include "media/resource/resource_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/effects/filter_fixture.h"
#include "tests/effects/movement_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

using namespace Effect;
using FilterTest::Address;
using FilterTest::FloatImage;
using FilterTest::Rgba;
using MediaTest::matches;

// Draws small images through the ripple, raster and polar filters on the GPU and compares the
// pixels with references worked out on the CPU. Each reference takes the source image and a plain
// struct of parameters, finds where an output pixel reads from, and samples or averages there. The
// tests set the same numbers on the filter's items, so struct and items have to agree for a
// comparison to mean anything. Animated cases call atSeconds before filtering, because the filters
// take their time from the shared context. Other tests check sizes, pass-through and equalities
// that need no reference.
constexpr double pi = std::numbers::pi;

// The filters at one second into an object of a 30/1 scene (or at its start).
class DeformRender : public FilterTest::GpuFilter {
protected:
    // The base fixture is set up first, then the object gets a span of 300 frames, which holds the
    // latest time used here, 2 s or frame 60.
    void SetUp() override {
        GpuFilter::SetUp();
        object->start = 0;
        object->end = 299;
    }
    void TearDown() override { GpuFilter::TearDown(); }
    void atSeconds(double seconds) {
        context.scene = &scene;
        context.object = object;
        context.time = seconds * 30;
        // The frame is the time cut to a whole number, while the time keeps its fraction: 0.25 s
        // gives time 7.5 and frame 7.
        context.frame = static_cast<int>(context.time);
    }

    Edit::Scene scene{0, 0};
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
};

// Smooth in both directions, so that bilinear reads are well conditioned.
Rgba gradient(int x, int y) { return {x / 64.0f, y / 64.0f, ((x + y) % 8) / 8.0f, 1}; }

// ---- ripple

struct Ripple {
    // The defaults repeat those of the filter's items, so a test that leaves the items alone can
    // use a plain Ripple. The offset is speed times seconds, the distance in pixels the waves have
    // travelled from the centre.
    double centerX = 0, centerY = 0, width = 30, height = 15, offset = 0;
    int count = 0, gap = 0, swell = 0;
};

// Finds the wave a pixel lies in and pulls its sample point along the line to the centre. Pixels
// outside a drawn wave return their own source value.
Rgba rippleReference(const FloatImage& source, int x, int y, const Ripple& c) {
    const double cx = source.width * 0.5 + c.centerX, cy = source.height * 0.5 + c.centerY;
    // One wave is twice the width long, so width 6 gives waves of 12 pixels. Half the height is
    // enough because cos - 1 below reaches -2.
    const double mx = 1 / (2 * c.width), my = c.height * 0.5;
    // With a gap, one wave in each group of gap + 1 is drawn, so the count and the swelling are
    // scaled to wave indices: gap 1 and count 2 allow k from 0 to 3, of which 0 and 2 move.
    const int interval = c.gap + 1, num = interval * c.count, amplifier = interval * c.swell;
    const double px = x + 0.5, py = y + 0.5, dx = px - cx, dy = py - cy, r = std::hypot(dx, dy);
    // The pull is divided by r below, and images of odd size with a centred ripple do have a pixel
    // exactly at r = 0.
    if (r == 0) return source.at(x, y);
    const double wave = (c.offset - r) * mx, k = std::floor(wave);
    // The remainder is built with floor so that it is also right for negative k: k = -1 with
    // interval 2 gives -1 + 2 = 1, a gap.
    if ((num > 0 && (k < 0 || k >= num)) || k - interval * std::floor(k / interval) != 0) return source.at(x, y);
    // Zero at both ends of a wave, so neighbouring waves join without a jump, and -height / r in
    // the middle. Multiplied by dx and dy, that is a step of height pixels towards the centre.
    double s = (std::cos(2 * pi * (wave - k)) - 1) * my / r;
    const double A = amplifier;
    if (A > 0 && k < A) s = s * k / A;
    // A negative swelling reverses the pull and lets it fade: with A = -3, waves 0, 1 and 2 get
    // -1, -2/3 and -1/3 of s, and waves from 3 on get none.
    if (A < 0) s = k < -A ? -s - k * s / A : 0;
    return FilterTest::bilinear(source, px + dx * s, py + dy * s, Address::Border);
}

TEST_F(DeformRender, RippleAtTheStartDisplacesEverythingOrNothingByWaveCount) {
    const FloatImage source(37, 29, gradient);
    for (int count : {0, 1, 3}) {
        SCOPED_TRACE(count);
        auto ripple = create<RippleFilter>("波紋");
        ripple->waveCount.value = count;
        const FloatImage result = read(*ripple->filterVideo(context, source.upload()));
        Ripple c;
        c.count = count;
        EXPECT_TRUE(matches(
            result, [&](int x, int y) { return rippleReference(source, x, y, c); }, 2e-3f));
        const bool moved = !matches(result, [&](int x, int y) { return source.at(x, y); });
        // At offset 0 the wave value is -r / 60, so k is negative everywhere but at the centre. A
        // count of 1 or 3 admits no negative k and leaves the image alone; a count of 0 sets no
        // limit.
        EXPECT_EQ(moved, count == 0);
    }
}

TEST_F(DeformRender, RippleWavesFollowIntervalAndSwelling) {
    const FloatImage source(61, 57, gradient);
    atSeconds(1);
    struct Case {
        int gap, swell, count;
    };
    for (const Case& k : {Case{0, 0, 0}, Case{1, 0, 0}, Case{0, 3, 0}, Case{0, -3, 0}, Case{1, 2, 2}}) {
        SCOPED_TRACE(::testing::Message() << k.gap << " " << k.swell << " " << k.count);
        auto ripple = create<RippleFilter>("波紋");
        set(*ripple, "速度", 40);
        set(*ripple, "幅", 6);
        set(*ripple, "高さ", 9);
        set(*ripple, "中心X", 1.5);
        set(*ripple, "中心Y", -2);
        ripple->waveInterval.value = k.gap;
        ripple->amplification.value = k.swell;
        ripple->waveCount.value = k.count;
        // Speed 40 after one second gives the offset 40. The order here is count, gap, swell,
        // unlike the order in Case.
        Ripple c{1.5, -2, 6, 9, 40, k.count, k.gap, k.swell};
        EXPECT_TRUE(matches(
            read(*ripple->filterVideo(context, source.upload())),
            [&](int x, int y) { return rippleReference(source, x, y, c); }, 2e-3f));
    }
}

TEST_F(DeformRender, RippleSwellingScalesTheWavesByIndex) {
    // One row through the centre: the waves k = 0, 1, 2 at 0, 1/3 and 2/3 of the full pull.
    const FloatImage source(81, 1, gradient);
    atSeconds(1);
    const auto run = [&](int swell) {
        auto ripple = create<RippleFilter>("波紋");
        set(*ripple, "速度", 36);
        set(*ripple, "幅", 6);
        set(*ripple, "高さ", 4);
        ripple->amplification.value = swell;
        return read(*ripple->filterVideo(context, source.upload()));
    };
    const FloatImage full = run(0), swelling = run(3);
    // Mid-wave points left of the centre (40.5): k = floor((36 - r) / 12).
    for (const auto& [x, k] : {std::pair{6, 0}, std::pair{18, 1}, std::pair{30, 2}}) {
        // All three points lie a sixth into their wave: x = 6 has r = 34 and (36 - 34) / 12 = 1/6.
        // The full pull there is (1 - cos 60°) * 2 = 1 pixel, or 1/64 in red.
        const double shift = full.at(x, 0)[0] - source.at(x, 0)[0];
        // Without a real shift at full strength, the comparison below could pass on two unmoved
        // images.
        ASSERT_GT(std::abs(shift), 1e-3) << x;
        EXPECT_NEAR(swelling.at(x, 0)[0] - source.at(x, 0)[0], shift * k / 3, 2e-3) << x;
    }
}

// ---- raster

struct Raster {
    int length, range;
    double cycle, seconds;
    bool vertical, random;
};

// The shift of a line as the filter defines it, from the constants as uploaded.
double rasterShift(double line, float cycle, float twoPiByRange, float byRange, const std::vector<float>* noise) {
    // A null table selects the plain sine wave, which repeats after range lines.
    if (!noise) return std::sin((line + cycle) * twoPiByRange);
    const auto at = [&](int column, int row) {
        // Negative indices read as zero instead of reaching outside the table, which is stored row
        // by row, 256 values to a row.
        return column < 0 || row < 0 ? 0.0 : double((*noise)[static_cast<std::size_t>(row * 256 + column)]);
    };
    const double positions[3] = {line + cycle, line + cycle * 0.5, line + cycle * 0.25};
    const double harmonics[3] = {1, 2, 4};
    // The nine weights add up to 49, the divisor below, so the sum is a weighted mean of the sine
    // and noise products.
    const double weights[3][3] = {{16, 8, 4}, {8, 4, 2}, {4, 2, 1}};
    double sum = 0;
    for (int layer = 0; layer < 3; ++layer) {
        for (int h = 0; h < 3; ++h) {
            const int c = layer * 6 + h + 1;
            const double position = harmonics[h] * positions[layer];
            int i = static_cast<int>(position * byRange) + c;
            // The division truncates, so this wraps 300 to 44 but leaves negative indices
            // negative, and at() turns those into 0. The case with cycle -2.5 gets there: its
            // first line has position -24.5, and int(-24.5 / 8) + 1 = -2.
            i -= 256 * (i / 256);
            const double a = layer == 0 ? at(i, c) : layer == 1 ? at(c, i) : at(i, i);
            sum += std::sin(position * twoPiByRange) * a * weights[layer][h] / 49;
        }
    }
    return sum;
}

FloatImage rasterReference(const FloatImage& source, const Raster& c, const std::vector<float>* noise) {
    const unsigned n = c.vertical ? source.width : source.height;
    const double range = c.range;
    // Whole ranges are added to keep the value positive while time adds nothing, and they do not
    // change the phase of the sine. For 23 lines and range 11 at time 0 this is 11 * 3 - 11.5 =
    // 21.5.
    const auto cycle =
        static_cast<float>(c.seconds * (c.cycle * range) + range * (n / unsigned(c.range) + 1) - n * 0.5);
    const auto twoPi = static_cast<float>(2 * pi / range), by = static_cast<float>(1 / range);
    // A shift of up to one length either way needs that much room on both sides.
    const int width = source.width + (c.vertical ? 0 : 2 * c.length);
    const int height = source.height + (c.vertical ? 2 * c.length : 0);
    return FloatImage(width, height, [&](int x, int y) {
        const int along = c.vertical ? y : x, line = c.vertical ? x : y;
        const double before = rasterShift(line - 1, cycle, twoPi, by, noise);
        const double after = rasterShift(line + 1, cycle, twoPi, by, noise);
        const double lo = std::min(before, after), hi = std::max(before, after);
        // The cast truncates towards zero, so negative shifts do not round like positive ones.
        // With length 6, shifts of -0.5 and 0.25 become int(-2.5) = -2 and int(2.0) = 2, a run of
        // five texels.
        const int first = along - c.length + static_cast<int>(lo * c.length + 0.5);
        const int last = along - c.length + static_cast<int>(hi * c.length + 0.5);
        std::array<double, 4> sum{};
        for (int i = first; i <= last; ++i) {
            const Rgba t = c.vertical ? source.at(line, i) : source.at(i, line);
            for (std::size_t k = 0; k < 4; ++k) sum[k] += t[k];
        }
        Rgba out{};
        // The divisor is the full run, including positions outside the source. As lo is never
        // above hi, it is at least 1.
        for (std::size_t k = 0; k < 4; ++k) out[k] = static_cast<float>(sum[k] / (last - first + 1));
        return out;
    });
}

TEST_F(DeformRender, RasterGrowsAcrossItsLines) {
    const FloatImage source(200, 100, gradient);
    for (bool vertical : {false, true}) {
        auto raster = create<RasterFilter>("ラスター");
        set(*raster, "縦ラスター", vertical);
        auto result = raster->filterVideo(context, source.upload());
        // The default length of 100 adds 200 pixels, across for horizontal lines and down for
        // vertical ones.
        EXPECT_EQ(result->width, vertical ? 200u : 400u);
        EXPECT_EQ(result->height, vertical ? 300u : 100u);
    }
    for (const char* zero : {"横幅", "高さ"}) {
        auto raster = create<RasterFilter>("ラスター");
        set(*raster, zero, 0.4);
        auto image = source.upload();
        // The address is taken before the image is moved away. A length or range of 0.4 counts as
        // zero, and the filter then hands back the very same image.
        auto* given = image.get();
        EXPECT_EQ(raster->filterVideo(context, std::move(image)).get(), given) << zero;
    }
}

class RasterRuns : public DeformRender, public ::testing::WithParamInterface<Raster> {
protected:
    // A raster of the case's items.
    std::shared_ptr<RasterFilter> raster(const Raster& c) {
        auto made = create<RasterFilter>("ラスター");
        set(*made, "横幅", c.length);
        set(*made, "高さ", c.range);
        set(*made, "周期", c.cycle);
        set(*made, "縦ラスター", c.vertical);
        set(*made, "ランダム振幅", c.random);
        return made;
    }
};

TEST_P(RasterRuns, AverageTheRunsBetweenNeighbouringShifts) {
    const Raster c = GetParam();
    const FloatImage source(31, 23, gradient);
    atSeconds(c.seconds);
    // The local variable hides the fixture's method of the same name, hence the explicit this.
    auto raster = this->raster(c);
    const auto noise = Resource::smoothNoiseValues();
    const FloatImage expected = rasterReference(source, c, c.random ? &noise : nullptr);
    auto result = raster->filterVideo(context, source.upload());
    ASSERT_EQ(result->width, static_cast<std::uint32_t>(expected.width));
    ASSERT_EQ(result->height, static_cast<std::uint32_t>(expected.height));
    EXPECT_TRUE(matches(
        read(*result), [&](int x, int y) { return expected.at(x, y); }, 2e-3f));
}

// The random shifts worked out once per line into a table give the bytes of working them out for
// every pixel.
TEST_P(RasterRuns, ShiftsFromTheLinesTableGiveThePixelsOwnBytes) {
    const Raster c = GetParam();
    const FloatImage source(31, 23, gradient);
    atSeconds(c.seconds);
    std::vector<std::shared_ptr<const Media::ImageBuffer>> drawn;
    for (const bool perPixel : {true, false}) {
        auto filter = raster(c);
        filter->shiftsPerPixel = perPixel;
        drawn.push_back(filter->filterVideo(context, source.upload())->readPixels("test"));
    }
    // Equal heights and pitches come first, because the byte comparison reads pitch * height bytes
    // from both buffers.
    ASSERT_EQ(drawn[0]->height, drawn[1]->height);
    ASSERT_EQ(drawn[0]->pitch, drawn[1]->pitch);
    EXPECT_EQ(
        std::memcmp(drawn[0]->data.data(), drawn[1]->data.data(), std::size_t{drawn[0]->pitch} * drawn[0]->height), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RasterRuns,
                         ::testing::Values(Raster{6, 11, 1, 0, false, false}, Raster{5, 9, 0.37, 1.5, true, false},
                                           Raster{7, 13, 1, 0.25, false, true}, Raster{4, 8, -2.5, 2, true, true},
                                           Raster{9, 300, 1, 0, false, true}));

// ---- polar

struct Polar {
    // In the order of the braces passed to make(): pixels, percent, degrees, and full turns
    // between rim and centre.
    double centerWidth, zoom, rotation, swirl;
};

// Wraps the source into a disc, with columns running around it and rows running outwards, so the
// last row ends at the rim.
FloatImage polarReference(const FloatImage& source, const Polar& c) {
    const double w = source.width, h = source.height, e = c.centerWidth;
    const double R = c.zoom / 100 * (w + h) / pi + e;
    // Raises the angle by full circles until it is no longer negative: -400 becomes -40, then 320.
    double turn = c.rotation;
    while (turn < 0) turn += 360;
    const double pia = float(c.swirl * 2 * pi / (R - e));
    // The 3.5 pi puts column 0 where dx = 0 and dy < 0: atan2 gives -pi / 2 there, the sum is 4
    // pi, and u = 2w wraps to 0.
    const double pix = float(turn * 2 * pi / 360 + 3.5 * pi);
    // The swirl widens the footprint, capped at the whole source width. On the 27x19 source, 1.5
    // turns add about 7.8 columns, while 8 turns would add almost 35 and stop at 27.
    const double pio = float(std::min(std::abs(pia * w * 2 * std::numbers::sqrt2 / (2 * pi)), w));
    const double kx = float(w / (2 * pi)), ky = float((h + e) / R), r0 = float(R);
    const int side = static_cast<int>(std::ceil(2 * R));
    return FloatImage(side, side, [&](int x, int y) {
        // The disc is centred at R, not at side / 2, because the side is rounded up: R = 63.66
        // gives a side of 128.
        const double dx = x + 0.5 - r0, dy = y + 0.5 - r0, r = std::hypot(dx, dy);
        double u = (pix + pia * (r0 - r) - std::atan2(dy, dx)) * kx;
        u -= w * std::floor(u / w);
        const double v = r * ky - e;
        // Columns covered by one output pixel grow as 1 / r. Holding r at 1 or more keeps the
        // width finite at the centre.
        return FilterTest::footprint(source, u, v, kx / std::max(r, 1.0) * std::numbers::sqrt2 + pio, 1,
                                     Address::MirrorAcross);
    });
}

class PolarRender : public DeformRender {
protected:
    std::shared_ptr<PolarFilter> make(const Polar& c) {
        auto filter = create<PolarFilter>("極座標変換");
        set(*filter, "中心幅", c.centerWidth);
        set(*filter, "拡大率", c.zoom);
        set(*filter, "回転", c.rotation);
        set(*filter, "渦巻", c.swirl);
        return filter;
    }
};

TEST_F(PolarRender, DefaultsGiveTheSquareAroundTheCentre) {
    const FloatImage source(100, 100, gradient);
    // Values other than zero, so that the filter's reset of the centre can be seen.
    context.transform.centerX = 12;
    context.transform.centerY = -7;
    auto result = make({0, 100, 0, 0})->filterVideo(context, source.upload());
    EXPECT_EQ(result->width, 128u);
    EXPECT_EQ(result->height, 128u);
    EXPECT_EQ(context.transform.centerX, 0);
    EXPECT_EQ(context.transform.centerY, 0);
}

TEST_F(PolarRender, NegativeTurnsAreRaisedByFullCircles) {
    const FloatImage source(23, 17, gradient);
    const FloatImage back = read(*make({0, 100, -30, 0})->filterVideo(context, source.upload()));
    EXPECT_TRUE(matches(read(*make({0, 100, 330, 0})->filterVideo(context, source.upload())),
                        [&](int x, int y) { return back.at(x, y); }));
}

TEST_F(PolarRender, AUniformImageStaysUniformInsideTheDisc) {
    const FloatImage source(100, 100, [](int, int) { return Rgba{0.25f, 0.5f, 0.75f, 1}; });
    const FloatImage result = read(*make({0, 100, 0, 0})->filterVideo(context, source.upload()));
    const double R = 200 / pi;
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x) {
            const double r = std::hypot(x + 0.5 - R, y + 0.5 - R);
            // Leaves out the centre, where the radius is clamped, and the outermost ring, where
            // reads can reach past the last source row.
            if (r < 1 || r > R - 1) continue;
            ASSERT_NEAR(result.at(x, y)[1], 0.5f, 2e-3f) << x << "," << y;
            ASSERT_NEAR(result.at(x, y)[3], 1.0f, 2e-3f) << x << "," << y;
        }
}

class PolarCases : public PolarRender, public ::testing::WithParamInterface<Polar> {};

TEST_P(PolarCases, SamplesByTheFootprintRule) {
    const Polar c = GetParam();
    const FloatImage source(27, 19, gradient);
    const FloatImage expected = polarReference(source, c);
    EXPECT_TRUE(matches(
        read(*make(c)->filterVideo(context, source.upload())), [&](int x, int y) { return expected.at(x, y); }, 2e-3f));
}

// The last cases widen the footprint past 1.05 texels nearly everywhere: the grid path.
INSTANTIATE_TEST_SUITE_P(Table, PolarCases,
                         ::testing::Values(Polar{0, 100, 0, 0}, Polar{5, 150, 45, 0}, Polar{0, 100, -400, 1.5},
                                           Polar{3, 800, 10, 0}, Polar{0, 120, 0, 8}));

} // namespace
