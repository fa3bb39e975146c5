// The clipping and mask filters drawing on the GPU, against their geometry and formulas computed
// in double at every pixel.
#include "effect/image_services.h"
#include "effects/clip_filters.h"
#include "media/resource/figure_list.h"
#include "media/resource/resource_service.h"
#include "tests/effects/filter_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Effect;
using FilterTest::FloatImage;
using FilterTest::Rgba;
using FilterTest::saturate;
using FilterTest::smoothUnit;
using MediaTest::matches;

// Draws the clipping and mask filters on the GPU and compares the pixels with alpha formulas
// worked out in double. A test uploads a known image, either runs a whole filter through its items
// or calls its clipping step directly, reads the result back and checks it. The mask tests also
// install a global figure renderer, which must be in place before a mask is drawn and is removed
// afterwards. The last test goes through the paths of the blur and clipping filters for who owns
// the image, failures included.
constexpr double degree = 0.017453292;

class ClipRender : public FilterTest::GpuFilter {};

// Repeats after 8 columns and 4 rows, so a shift by other amounts shows up: the cut of 10 columns
// below appears as a shift of 2. Alpha is 1 throughout, which leaves the filter's alpha readable
// in the result.
Rgba pattern(int x, int y) { return {(x % 8) / 8.0f, (y % 4) / 4.0f, 0.5f, 1}; }

// Scales the colour along with the alpha, because the pixels are premultiplied.
Rgba times(const Rgba& c, double alpha) {
    const auto a = static_cast<float>(alpha);
    return {c[0] * a, c[1] * a, c[2] * a, c[3] * a};
}

TEST_F(ClipRender, TheCropKeepsTheMiddleWhereItWas) {
    const FloatImage source(100, 50, pattern);
    auto clip = create<ClipFilter>("クリッピング");
    set(*clip, "左", 10);
    set(*clip, "右", 10);
    // 100 columns less 10 on each side leave 80, and column 0 of the result is column 10 of the
    // source.
    auto result = clip->filterVideo(context, source.upload());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width, 80u);
    EXPECT_EQ(result->height, 50u);
    EXPECT_TRUE(matches(read(*result), [&](int x, int y) { return source.at(x + 10, y); }));
    EXPECT_EQ(context.transform.centerX, 0); // an even cut keeps the centre

    struct Case {
        bool moveCenter;
        float centerX;
    };
    // Cutting 20 on the left leaves columns 20 to 99, whose middle is 60 instead of 50. The centre
    // moves by -10 to make up for it, unless the item asks for a new centre.
    for (const Case& c : {Case{false, -10}, Case{true, 0}}) {
        // The filter writes to the context's transform, so each case starts from an untouched one.
        Effect::EffectContext fresh;
        auto left = create<ClipFilter>("クリッピング");
        set(*left, "左", 20);
        set(*left, "中心の位置を変更", c.moveCenter);
        EXPECT_EQ(left->filterVideo(fresh, source.upload())->width, 80u);
        EXPECT_EQ(fresh.transform.centerX, c.centerX) << c.moveCenter;
    }

    auto all = create<ClipFilter>("クリッピング");
    set(*all, "左", 100);
    // A cut as wide as the image leaves no columns, and the filter returns no image.
    EXPECT_FALSE(all->filterVideo(context, source.upload()));
    auto none = create<ClipFilter>("クリッピング");
    auto image = source.upload();
    // Kept before the move, to show that a filter without cuts hands back the same object.
    auto* given = image.get();
    EXPECT_EQ(none->filterVideo(context, std::move(image)).get(), given);
}

struct LineCase {
    float angle;
    int width;
    // Offsets of the line from the image's centre, in pixels.
    float centerX, centerY;
    int blur;
};

class LineClip : public ClipRender, public ::testing::WithParamInterface<LineCase> {};

// Calls the clipping step itself, which changes the image in place.
TEST_P(LineClip, KeepsTheSideOrBandOfTheLine) {
    const auto c = GetParam();
    const FloatImage source(17, 12, pattern);
    auto clip = create<LineClipFilter>("斜めクリッピング");
    auto image = source.upload();
    clip->clip(*image, c.angle, c.width, c.centerX, c.centerY, c.blur);
    const double theta = c.angle * degree, length = c.blur + 1, range = c.width * 0.5;
    EXPECT_TRUE(matches(
        read(*image),
        [&](int x, int y) {
            // Measured from pixel centres: column 8 has its centre at 8.5, the middle of 17
            // columns.
            const double px = x + 0.5 - (17 / 2.0 + c.centerX), py = y + 0.5 - (12 / 2.0 + c.centerY);
            // Signed distance from the line. At angle 0 it is -py, positive above the line, so the
            // upper side is kept.
            const double d = px * std::sin(theta) - py * std::cos(theta);
            // A negative width keeps what lies outside the band instead of what lies inside.
            const double s = range < 0 ? -1 : 1;
            // Without a width the ramp is centred on the line. With one it lies inside the kept
            // part: width 6 and blur 1 give full alpha up to 1 pixel from the line and none from
            // 3; width -6 gives none up to 3 and full alpha from 5.
            const double alpha = c.width == 0 ? smoothUnit(saturate((d + length / 2) / length))
                                              : smoothUnit(saturate((range - s * std::abs(d)) / length));
            return times(source.at(x, y), alpha);
        },
        2e-3f));
}

INSTANTIATE_TEST_SUITE_P(Table, LineClip,
                         ::testing::Values(LineCase{0, 0, 0, 0, 1}, LineCase{0, 6, 0, 0, 1}, LineCase{0, -6, 0, 0, 1},
                                           LineCase{30, 0, 2.5f, -1, 3}, LineCase{-90, 0, 0, 0, 0},
                                           LineCase{135, 4, -3, 2, 2}));

TEST_F(ClipRender, TheDefaultLineKeepsTheUpperHalfWithATwoPixelEdge) {
    const FloatImage white(8, 10, [](int, int) { return Rgba{1, 1, 1, 1}; });
    auto filter = create<LineClipFilter>("斜めクリッピング");
    const FloatImage result = read(*filter->filterVideo(context, white.upload()));
    EXPECT_NEAR(result.at(3, 3)[3], 1.0f, 1e-3f);
    // Row 4 has its centre half a pixel above the middle: (0.5 + 1) / 2 = 0.75, smoothed to
    // 0.84375. Row 5 mirrors it with 0.25 and 0.15625.
    EXPECT_NEAR(result.at(3, 4)[3], 0.84375f, 2e-3f);
    EXPECT_NEAR(result.at(3, 5)[3], 0.15625f, 2e-3f);
    EXPECT_NEAR(result.at(3, 6)[3], 0.0f, 1e-3f);
}

// The fan's alpha as the clipping defines it, in double.
double fanAlpha(double base, double range, double blur, double px, double py) {
    // A negative range becomes a positive one from the other end: base 0 and range -90 turn into
    // base -90 and range 90.
    if (range < 0) {
        base += range;
        range = -range;
    }
    const auto along = [&](double phi) { return -std::sin(phi * degree) * px + std::cos(phi * degree) * py; };
    // Distances from the two sides' lines, and the position along the bisector. With base 0 and
    // range 90 they are s = py and t = px, and the cut quarter is where both are negative.
    const double s = along(base), t = along(base + range + 180), l = along(base + range / 2 - 90);
    const double edge = (blur + 1) * 0.5;
    // Length of the fade at the tip. It is longest at a half turn, 3.5 times the edge; at 90
    // degrees it is about 1.35 times.
    const double limit =
        (std::max(0.0, 90 - std::abs(range - 180)) / 45 + 0.5 * std::sin(range / 2 * degree) + 1) * edge;
    // Below a half turn the removed sector is convex, so its coverage is taken from 1. From there
    // on the part that remains is convex and is computed directly.
    if (range < 180)
        return 1 -
               smoothUnit(saturate((edge - std::max(s, t)) / (2 * edge))) * smoothUnit(saturate((limit - l) / limit));
    return smoothUnit(saturate((std::min(s, t) + edge) / (2 * edge))) * smoothUnit(saturate((l + limit) / limit));
}

TEST_F(ClipRender, TheFanCutsItsSector) {
    const FloatImage source(15, 13, pattern);
    auto clip = create<AngleClipFilter>("扇クリッピング");
    // Uploads the source again for each run, as the clipping overwrites its image.
    const auto run = [&](float base, float range, bool centred) {
        auto image = source.upload();
        clip->clip(*image, base, range, 1, -1, 1, centred);
        return read(*image);
    };
    // One range below a half turn, one above and one negative, to reach both branches and the
    // reversal.
    for (const auto& [base, range] : {std::pair{0.0f, 90.0f}, std::pair{40.0f, 270.0f}, std::pair{-20.0f, -120.0f}}) {
        SCOPED_TRACE(range);
        EXPECT_TRUE(matches(
            run(base, range, false),
            [&](int x, int y) {
                // The centre lies at (8.5, 5.5): half of 15 x 13 plus the offset (1, -1).
                return times(source.at(x, y), fanAlpha(base, range, 1, x + 0.5 - 8.5, y + 0.5 - 5.5));
            },
            2e-3f));
    }
    // 0 changes nothing, a full turn either way clears everything.
    EXPECT_TRUE(matches(run(30, 0, false), [&](int x, int y) { return source.at(x, y); }));
    for (float full : {360.0f, -360.0f}) EXPECT_TRUE(matches(run(30, full, false), [](int, int) { return Rgba{}; }));
    // -90 cuts what 90 cuts, turned back by 90 degrees; centred, the range straddles the base.
    const FloatImage turned = run(-90, 90, false);
    EXPECT_TRUE(matches(run(0, -90, false), [&](int x, int y) { return turned.at(x, y); }));
    // Base 0 with a centred range of 90 starts half the range earlier, at -45.
    const FloatImage straddling = run(-45, 90, false);
    EXPECT_TRUE(matches(run(0, 90, true), [&](int x, int y) { return straddling.at(x, y); }));
}

class MaskRender : public ClipRender {
protected:
    void SetUp() override {
        ClipRender::SetUp();
        // The mask filter gets its figures through this global hook. The figure list is looked up
        // when a figure is drawn, not when the hook is set.
        Effect::setFigureRenderer([](int figure, int width, int height) {
            return Resource::createFigureImage(Resource::ResourceService::get().figures, figure,
                                               static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                               {1, 1, 1, 1}, 65536, false);
        });
    }
    void TearDown() override {
        // Removed before the base fixture goes down, so that no later test draws through it.
        Effect::setFigureRenderer({});
        ClipRender::TearDown();
    }
};

TEST_F(MaskRender, EmptyMasksClearOrKeepByInversion) {
    const FloatImage source(9, 7, pattern);
    struct Case {
        double size, aspect;
        bool inverted, clear;
    };
    // A size of 0 or an aspect of 100 either way leaves a figure without area. The plain mask then
    // clears the image, and the inverted one keeps it unchanged.
    for (const Case& c :
         {Case{0, 0, false, true}, Case{0, 0, true, false}, Case{20, 100, false, true}, Case{20, -100, true, false}}) {
        SCOPED_TRACE(c.size + c.aspect);
        auto mask = create<MaskFilter>("マスク");
        set(*mask, "サイズ", c.size);
        set(*mask, "縦横比", c.aspect);
        set(*mask, "マスクの反転", c.inverted);
        EXPECT_TRUE(matches(read(*mask->filterVideo(context, source.upload())),
                            [&](int x, int y) { return c.clear ? Rgba{} : source.at(x, y); }));
    }
}

TEST_F(MaskRender, ACircleKeepsItsInsideAndTheInversionItsOutside) {
    const FloatImage white(41, 41, [](int, int) { return Rgba{1, 1, 1, 1}; });
    for (bool inverted : {false, true}) {
        auto mask = create<MaskFilter>("マスク");
        set(*mask, "サイズ", 21);
        set(*mask, "縦横比", 50); // half as wide: radius 5.25 across, 10.5 down
        set(*mask, "マスクの反転", inverted);
        const FloatImage result = read(*mask->filterVideo(context, white.upload()));
        // Undoes the inversion, so one set of expectations serves both runs.
        const auto inside = [&](int x, int y) { return inverted ? 1 - result.at(x, y)[3] : result.at(x, y)[3]; };
        EXPECT_NEAR(inside(20, 20), 1, 2e-3) << inverted;
        // Eight pixels down is within the radius of 10.5, while eight across is beyond 5.25;
        // swapped axes would fail one of the two.
        EXPECT_NEAR(inside(20, 28), 1, 2e-3) << inverted;
        EXPECT_NEAR(inside(28, 20), 0, 2e-3) << inverted;
        EXPECT_NEAR(inside(2, 2), 0, 2e-3) << inverted;
    }
}

TEST_F(MaskRender, AFigureOfCoverageAloneMasksByItsAlpha) {
    // The program draws mask figures in the mask format, which holds no colour.
    Effect::setFigureRenderer([](int figure, int width, int height) {
        // Replaces the renderer that SetUp() installed; TearDown() removes this one just the same.
        return Resource::createFigureMask(Resource::ResourceService::get().figures, figure,
                                          static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    });
    const FloatImage white(41, 41, [](int, int) { return Rgba{1, 1, 1, 1}; });
    for (bool inverted : {false, true}) {
        auto mask = create<MaskFilter>("マスク");
        set(*mask, "サイズ", 21);
        set(*mask, "マスクの反転", inverted);
        const FloatImage result = read(*mask->filterVideo(context, white.upload()));
        EXPECT_NEAR(result.at(20, 20)[3], inverted ? 0 : 1, 2e-3) << inverted;
        EXPECT_NEAR(result.at(2, 2)[3], inverted ? 1 : 0, 2e-3) << inverted;
    }
}

TEST_F(MaskRender, ABlurredMaskSoftensItsEdge) {
    const FloatImage white(41, 41, [](int, int) { return Rgba{1, 1, 1, 1}; });
    auto mask = create<MaskFilter>("マスク");
    set(*mask, "サイズ", 21);
    set(*mask, "ぼかし", 4);
    const FloatImage result = read(*mask->filterVideo(context, white.upload()));
    EXPECT_NEAR(result.at(20, 20)[3], 1, 2e-3);
    // At the circle's rim the blurred mask is about half.
    EXPECT_GT(result.at(30, 20)[3], 0.2f);
    // The pixel lies 10 from the centre, just inside the radius of 10.5, so a mask without blur
    // would keep nearly all of it. The bounds are wide because softening is what counts here, not
    // an exact value.
    EXPECT_LT(result.at(30, 20)[3], 0.8f);
}

// ---- ownership of the blur and clipping filters' images

TEST_F(MaskRender, EveryBlurAndClippingPathHandsOnOrFreesItsImage) {
    const FloatImage source(15, 11, pattern);
    using Settings = std::vector<std::pair<const char*, double>>;
    // Settings are given by item name. A range of 0 and the cuts that leave everything or nothing
    // take the filters' special paths, where an image is easily lost or freed twice.
    const struct {
        const char* name;
        Settings settings;
    } cases[] = {
        {"ぼかし", {{"範囲", 0}}},
        {"ぼかし", {}},
        {"ぼかし", {{"サイズ固定", 1}}},
        {"ぼかし", {{"光の強さ", 40}}},
        {"レンズブラー", {}},
        {"レンズブラー", {{"範囲", 0}}},
        {"放射ブラー", {}},
        {"放射ブラー", {{"範囲", 0}}},
        {"方向ブラー", {}},
        {"方向ブラー", {{"範囲", 0}}},
        {"境界ぼかし", {}},
        {"境界ぼかし", {{"範囲", 0}}},
        {"クリッピング", {}},
        {"クリッピング", {{"左", 2}, {"上", 1}}},
        {"クリッピング", {{"左", 100}}}, // nothing left: no image
        {"斜めクリッピング", {}},
        {"斜めクリッピング", {{"幅", 4}}},
        {"扇クリッピング", {}},
        {"扇クリッピング", {{"範囲角", 0}}},
        {"扇クリッピング", {{"範囲角", 360}}},
        {"マスク", {}},
        {"マスク", {{"サイズ", 0}}},
        {"マスク", {{"ぼかし", 3}, {"マスクの反転", 1}}},
    };
    for (const auto& c : cases) {
        auto filter = registry->createEffect(c.name);
        ASSERT_TRUE(filter) << c.name;
        for (const auto& [item, value] : c.settings) set(*filter, item, value);
        EXPECT_TRUE(FilterTest::keepsOnlyItsResult(*filter, context, source));
    }

    // Growth past the work image's limit fails and frees the given image.
    const FloatImage wide(16380, 1, [](int, int) { return Rgba{0.5f, 0.5f, 0.5f, 1}; });
    for (const char* name : {"ぼかし", "レンズブラー", "方向ブラー"}) {
        auto filter = registry->createEffect(name);
        set(*filter, "範囲", 5);
        // The image is one row high, so the growth has to run along its width to pass the limit;
        // the directional blur is turned for that.
        if (std::string(name) == "方向ブラー") set(*filter, "角度", 90);
        EXPECT_TRUE(FilterTest::failsAndFreesTheImage(*filter, context, wide, "image size too large."));
    }
    // A blurred mask without the blur it borrows fails and frees both images.
    auto mask = registry->createEffect("マスク");
    set(*mask, "ぼかし", 3);
    // Takes the blur out of the map as a node, so the same entry can be put back below.
    auto blur = registry->effectMap.extract("ぼかし");
    ASSERT_FALSE(blur.empty());
    // An EXPECT, so that a failure here still lets the blur return to the map.
    EXPECT_TRUE(FilterTest::failsAndFreesTheImage(*mask, context, source, "default effect not found"));
    registry->effectMap.insert(std::move(blur));
}

} // namespace
