// The displacement map and resize filters drawing on the GPU, against sample positions and the
// footprint rule computed in double.
#include "effect/effect_item_figure.h"
#include "effect/image_services.h"
#include "effects/displacement_filters.h"
#include "media/resource/figure_list.h"
#include "media/resource/resource_service.h"
#include "tests/effects/filter_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace Effect;
using FilterTest::Address;
using FilterTest::FloatImage;
using FilterTest::Rgba;
using MediaTest::matches;

// Adds one helper to the GPU fixture, so that a test states a resize in one line and gets a filter
// with every setting written.
class ResizeRender : public FilterTest::GpuFilter {
protected:
    // x and y are percentages of the source, or sizes in pixels when inPixels is set; the zoom
    // multiplies them in both modes. All five settings are written on each call, so the
    // expectations do not rest on the filter's own defaults.
    std::shared_ptr<ResizeFilter> resize(double zoom, double x, double y, bool nearest = false, bool inPixels = false) {
        auto filter = create<ResizeFilter>("リサイズ");
        set(*filter, "拡大率", zoom);
        set(*filter, "X", x);
        set(*filter, "Y", y);
        set(*filter, "補間なし", nearest);
        set(*filter, "ピクセル数でサイズ指定", inPixels);
        return filter;
    }
};

// Smooth in both directions, so that bilinear reads are well conditioned.
Rgba gradient(int x, int y) { return {x / 64.0f, y / 64.0f, ((x + y) % 8) / 8.0f, 1}; }

// Values that half floats hold exactly, different in every channel.
Rgba pattern(int x, int y) {
    // The channels repeat at different periods, so a swapped channel or a shifted read shows.
    // Pixel (3, 2) gives 3/16, 7/8, 3/4 and alpha 2/4. Alpha runs from 1/4 to 1 and does not reach
    // zero.
    return {((x * 3 + y * 5) % 16) / 16.0f, ((x + 2 * y) % 8) / 8.0f, (x % 4) / 4.0f, ((x + y) % 4 + 1) / 4.0f};
}

// At exactly one half each result pixel covers four whole source pixels and nothing past the edge,
// so a plain mean is the full expectation. Result pixel (1, 1) is the mean of source pixels (2,
// 2), (3, 2), (2, 3) and (3, 3).
TEST_F(ResizeRender, HalfAveragesTwoByTwoBlocks) {
    const FloatImage source(10, 6, pattern);
    auto result = resize(50, 100, 100)->filterVideo(context, source.upload());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->width, 5u);
    ASSERT_EQ(result->height, 3u);
    EXPECT_TRUE(matches(
        read(*result),
        [&](int x, int y) {
            Rgba sum{};
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                    for (std::size_t c = 0; c < 4; ++c) sum[c] += source.at(2 * x + i, 2 * y + j)[c] / 4;
            return sum;
        },
        2e-3f));
}

// Zoom and both sides in percent, then the size expected from the 13 x 9 source of the test.
struct ResizeCase {
    double zoom, x, y;
    std::uint32_t width, height;
};

// Joins the resize helper with the table's parameter; WithParamInterface is used because the base
// is already a fixture.
class ResizeFootprint : public ResizeRender, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeFootprint, FollowsTheFootprintRuleWithClampedEdges) {
    const auto c = GetParam();
    const FloatImage source(13, 9, pattern);
    auto result = resize(c.zoom, c.x, c.y)->filterVideo(context, source.upload());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->width, c.width);
    ASSERT_EQ(result->height, c.height);
    // Two percentages multiply, hence 1e-4: 50 and 100 give 0.5. The reference steps by this exact
    // factor and not by the ratio of the rounded sizes. 13 x 0.5 = 6.5 becomes 7 columns, and the
    // last one has its centre at 6.5 / 0.5 = 13, on the source's right edge, so half its footprint
    // reads clamped pixels.
    const double fx = c.zoom * c.x * 1e-4, fy = c.zoom * c.y * 1e-4;
    EXPECT_TRUE(matches(
        read(*result),
        [&](int x, int y) {
            return FilterTest::footprint(source, (x + 0.5) / fx, (y + 0.5) / fy, 1 / fx, 1 / fy, Address::Clamp);
        },
        2e-3f));
}

// Sizes round to the nearest pixel with halves going up: 6.5 to 7, 4.5 to 5, 13.5 to 14. The 5
// percent case leaves 0.65 of a pixel, which still makes one column. At 97 percent 12.61 rounds
// back to 13, so the result has the source's size and must be resampled all the same.
INSTANTIATE_TEST_SUITE_P(Table, ResizeFootprint,
                         ::testing::Values(ResizeCase{50, 100, 100, 7, 5}, ResizeCase{100, 30, 100, 4, 9},
                                           ResizeCase{100, 5, 20, 1, 2}, ResizeCase{300, 100, 50, 39, 14},
                                           ResizeCase{100, 97, 100, 13, 9}));

// Without interpolation each source pixel fills a 2 x 2 block, which the integer divisions x / 2
// and y / 2 name exactly.
TEST_F(ResizeRender, DoublingWithoutInterpolationRepeatsPixelsAndWithItRamps) {
    const FloatImage source(7, 5, pattern);
    auto doubled = resize(200, 100, 100, true)->filterVideo(context, source.upload());
    ASSERT_EQ(doubled->width, 14u);
    ASSERT_EQ(doubled->height, 10u);
    EXPECT_TRUE(matches(read(*doubled), [&](int x, int y) { return source.at(x / 2, y / 2); }));

    const FloatImage step(2, 1, [](int x, int) { return Rgba{float(x), float(x), float(x), 1}; });
    auto ramp = resize(200, 100, 100)->filterVideo(context, step.upload());
    ASSERT_EQ(ramp->width, 4u);
    const FloatImage values = read(*ramp);
    // The four result centres fall at 0.25, 0.75, 1.25 and 1.75 in the source, whose pixel centres
    // are 0.5 and 1.5. The outer two clamp to 0 and 1; the inner two lie a quarter and three
    // quarters of the way between.
    const float expected[] = {0, 0.25f, 0.75f, 1};
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(values.at(x, 0)[0], expected[x], 2e-3f) << x;
}

// In pixels the zoom still applies: 640 x 1.5 = 960, and 640.4 rounds to 640. In percent 320 x 3 x
// 0.5 = 480.
TEST_F(ResizeRender, SizesByPercentOrPixelsTimesTheZoom) {
    const FloatImage source(320, 3, pattern);
    struct Case {
        double zoom, x;
        bool inPixels;
        std::uint32_t width;
    };
    for (const Case& c : {Case{100, 640, true, 640}, Case{150, 640, true, 960}, Case{100, 640.4, true, 640},
                          Case{100, 50, false, 160}, Case{50, 300, false, 480}}) {
        SCOPED_TRACE(c.zoom + c.x);
        auto result =
            resize(c.zoom, c.x, c.inPixels ? 3 : 100, false, c.inPixels)->filterVideo(context, source.upload());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->width, c.width);
        // The height is given as 3 pixels or 100 percent, the same thing for this source, so only
        // the zoom changes it. Halves round away from zero: 4.5 gives 5 and 1.5 gives 2.
        EXPECT_EQ(result->height, static_cast<std::uint32_t>(std::lround(3 * c.zoom / 100)));
    }
}

// The filter must return the very image it was given when nothing changes, so pointers are
// compared and not pixels. The raw pointer is noted first, because the handle is moved into the
// call.
TEST_F(ResizeRender, ExactlyOneIsTheSameImageAndNothingLeftIsNoImage) {
    const FloatImage source(8, 4, pattern);
    auto image = source.upload();
    auto* given = image.get();
    EXPECT_EQ(resize(100, 100, 100)->filterVideo(context, std::move(image)).get(), given);
    image = source.upload();
    given = image.get();
    // Only the product counts: half the zoom of a doubled size is a factor of 1.
    EXPECT_EQ(resize(50, 200, 200)->filterVideo(context, std::move(image)).get(), given);
    image = source.upload();
    given = image.get();
    // Sizes in pixels equal to the source's own 8 x 4 are no change either.
    EXPECT_EQ(resize(100, 8, 4, false, true)->filterVideo(context, std::move(image)).get(), given);

    struct Case {
        double zoom, x, y;
    };
    // Zero factors, and sides that round below one pixel (8 x 0.06 = 0.48).
    for (const Case& c :
         {Case{100, 0, 100}, Case{0, 100, 100}, Case{100, 100, 0}, Case{100, 6, 100}, Case{6, 100, 100}})
        EXPECT_FALSE(resize(c.zoom, c.x, c.y)->filterVideo(context, source.upload()))
            << c.zoom << " " << c.x << " " << c.y;
}

// 20 x 100 x 100 = 200000 wide and 2 x 100 = 200 high. The message must carry the size asked for,
// not the source's size.
TEST_F(ResizeRender, GrowthPastTheWorkImageLimitFailsNamingTheSize) {
    const FloatImage source(20, 2, pattern);
    auto filter = resize(10000, 10000, 100);
    const std::string text = MediaTest::thrownText([&] { filter->filterVideo(context, source.upload()); });
    EXPECT_NE(text.find("image size too large."), std::string::npos) << text;
    EXPECT_NE(text.find("200000 x 200"), std::string::npos) << text;
}

TEST_F(ResizeRender, EveryPathConsumesItsImage) {
    const FloatImage source(20, 2, pattern);
    struct Case {
        double zoom, x, y;
        bool nearest;
    };
    // One case for each way out: image handed on, interpolated resize, resize without
    // interpolation, no image left, and the size failure, which leaves by an exception.
    for (const Case& c : {Case{100, 100, 100, false}, Case{50, 100, 100, false}, Case{200, 100, 100, true},
                          Case{100, 0, 100, false}, Case{10000, 10000, 100, false}}) {
        auto filter = resize(c.zoom, c.x, c.y, c.nearest);
        EXPECT_TRUE(FilterTest::leavesNoImage([&] { return filter->filterVideo(context, source.upload()); }))
            << c.zoom << " " << c.x;
    }
}

// ---- displacement map

struct Displace {
    // Settings of one displacement, starting from a 20 pixel map at the image centre that moves
    // nothing. Rotation is in degrees, size is the map's longer side, aspect is a percentage that
    // shortens one side.
    double x = 0, y = 0, rotation = 0, size = 20, aspect = 0, blur = 0;
    int method = 0;
    // Each method reads its own settings: 0 the two moves in pixels, 1 the zoom and its aspect, 2
    // the turn, all but the moves in percent.
    double moveX = 0, moveY = 0, zoom = 0, zoomAspect = 0, turn = 0;
    // Stretches the map over the whole image; size and aspect then have no say in its extent.
    bool fit = false;
};

// Figure maps come as the program draws them: the filled figure in the mask format, coverage
// alone. Maps of other colours stand for pictures (a file or a scene), which reach the filter as
// drawn: a renderer of the test paints them over the asked size.
class DisplaceRender : public FilterTest::GpuFilter {
protected:
    // The renderer is set through a free function and not on a filter, so one left in place would
    // draw the maps of later tests.
    void TearDown() override {
        Effect::setFigureRenderer({});
        GpuFilter::TearDown();
    }
    // The square fills the whole map.
    void drawProgramFigures(DisplacementFilter& filter) {
        // Sets the renderer for all filters but picks the figure only on the filter passed in, so
        // each new filter needs this call.
        Effect::setFigureRenderer([](int figure, int width, int height) -> std::unique_ptr<Media::ResourceBuffer> {
            if (width <= 0 || height <= 0) return nullptr;
            return Resource::createFigureMask(Resource::ResourceService::get().figures, figure,
                                              static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        });
        filter.map.selectFigure(Effect::figureChoiceList().at("四角形"));
    }
    // Paints whatever size the filter asks for and ignores the figure. The paint function is
    // captured by value, since the renderer is called after this helper has returned.
    void drawMapsWith(std::function<Rgba(int, int, int, int)> paint) {
        Effect::setFigureRenderer([paint](int, int width, int height) {
            return FloatImage(width, height, [&](int x, int y) { return paint(x, y, width, height); }).upload();
        });
    }
    std::shared_ptr<DisplacementFilter> displacement(const Displace& c) {
        auto filter = create<DisplacementFilter>("ディスプレイスメントマップ");
        const std::pair<const char*, double> values[] = {
            {"X", c.x},           {"Y", c.y},
            {"回転", c.rotation}, {"サイズ", c.size},
            {"縦横比", c.aspect}, {"ぼかし", c.blur},
            {"変形X", c.moveX},   {"変形Y", c.moveY},
            {"拡大変形", c.zoom}, {"拡大縦横", c.zoomAspect},
            {"回転変形", c.turn}, {"元のサイズに合わせる", c.fit ? 1.0 : 0.0}};
        for (const auto& [name, value] : values) set(*filter, name, value);
        // The method is written to the member itself, while the settings above go through their
        // item names.
        filter->method.value = c.method;
        return filter;
    }
};

// The filter's sampling in double from the constants as uploaded; the map is the one drawn (no
// blur) at its own size.
FloatImage displaceReference(const FloatImage& source, const FloatImage& map, const Displace& c) {
    const double w = source.width, h = source.height, theta = c.rotation * std::numbers::pi / 180;
    // Scales the drawn map so that its longer side becomes the size setting; a 24 pixel map at
    // size 24 keeps a factor of 1.
    const double k = c.size / std::max(map.width, map.height);
    double e = w, f = h;
    if (!c.fit) {
        e = map.width * k;
        f = map.height * k;
        // A positive aspect narrows the map and a negative one flattens it: 40 leaves 24 x 0.6 =
        // 14.4 across, -25 leaves 18 down.
        if (c.aspect > 0) e *= 1 - c.aspect * 0.01;
        if (c.aspect < 0) f *= 1 + c.aspect * 0.01;
    }
    // The constants are rounded to float as the filter uploads them, and everything after runs in
    // double. Adding ox and oy turns an image position into one relative to the map's centre.
    const double ox = float(-w / 2 - c.x), oy = float(-h / 2 - c.y), ix = float(1 / e), iy = float(1 / f);
    const double as = float(std::sin(theta)), ac = float(std::cos(theta));
    // A zoom in divides the distance to the centre: z = 0.5 gives -2/3, and a white map, whose
    // pull is 0.5, reads at 1 - 1/3 = 1/1.5 of the distance. A zoom out is linear. Both branches
    // meet at 0.
    const auto zoomLength = [](double z) { return double(float(z > 0 ? 2 / (z + 1) - 2 : -2 * z)); };
    double lx = 0, ly = 0;
    if (c.method == 0) {
        // Doubled because a pull reaches only 0.5 at white, so a white map moves by the full
        // setting.
        lx = float(c.moveX * 2);
        ly = float(c.moveY * 2);
    } else if (c.method == 1) {
        // The aspect weakens the zoom on one axis: zoom 50 with aspect 30 leaves 0.35 across and
        // 0.5 down.
        const double z = c.zoom * 0.01, q = c.zoomAspect * 0.01;
        lx = zoomLength(q > 0 ? z * (1 - q) : z);
        ly = zoomLength(q < 0 ? z * (1 + q) : z);
    } else {
        // At a white map's pull of 0.5 a setting of 100 makes one whole turn of 2 pi; 20 makes 72
        // degrees.
        lx = float(c.turn * 0.01 * (-4 * std::numbers::pi));
    }
    return FloatImage(source.width, source.height, [&](int x, int y) {
        const double px = x + 0.5, py = y + 0.5, cx = px + ox, cy = py + oy, qx = cx + 0.5, qy = cy + 0.5;
        // The half pixel is added before the turn and taken off after it. The two cancel for an
        // upright map only, so they can't be dropped from the formula.
        const double u = ((qx * ac + qy * as) - 0.5) * ix + 0.5, v = ((-qx * as + qy * ac) - 0.5) * iy + 0.5;
        double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
        // The map is read at the point and one map pixel further right, down and both; the spread
        // of the four pulls gives the size of the box to average.
        const int corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (const auto& corner : corners) {
            const Rgba s =
                FilterTest::bilinear(map, u * map.width + corner[0], v * map.height + corner[1], Address::Border);
            // Colours carry their alpha, so half the alpha is the neutral level. Mid grey gives 0,
            // white 0.5, and a point off the map, which reads as zeros, no pull.
            const double mx = s[0] - s[3] / 2, my = s[1] - s[3] / 2;
            double d[2];
            if (c.method == 2) {
                // A turn uses the red pull alone. The corner is turned along with the point, so at
                // angle 0 the offsets run from -0.5 to 0.5 and the box is one pixel wide.
                const double phi = mx * lx, rx = cx + corner[0], ry = cy + corner[1];
                d[0] = rx * std::cos(phi) - ry * std::sin(phi) - cx - 0.5;
                d[1] = rx * std::sin(phi) + ry * std::cos(phi) - cy - 0.5;
            } else {
                // A zoom pulls in proportion to the distance from the map's centre, which itself
                // stays put; a move is the same at every distance.
                d[0] = (c.method == 1 ? cx : 1) * mx * lx;
                d[1] = (c.method == 1 ? cy : 1) * my * ly;
            }
            for (int a = 0; a < 2; ++a) {
                lo[a] = std::min(lo[a], d[a]);
                hi[a] = std::max(hi[a], d[a]);
            }
        }
        // Samples the middle of the box that holds all four offsets, over the box's width and
        // height.
        return FilterTest::footprint(source, px + (lo[0] + hi[0]) / 2, py + (lo[1] + hi[1]) / 2, hi[0] - lo[0],
                                     hi[1] - lo[1], Address::Border);
    });
}

Rgba midGrey(int, int, int, int) { return {0.5f, 0.5f, 0.5f, 1}; }
Rgba white(int, int, int, int) { return {1, 1, 1, 1}; }
// A smooth map that moves differently everywhere.
Rgba slope(int x, int y, int w, int h) {
    // Rounded to 64ths so that the values survive half floats and the reference reads the same map
    // as the filter.
    return {float(std::round(64.0 * x / w) / 64), float(std::round(64.0 * y / h) / 64), 0.5f, 1};
}

// The large moves magnify any residue: 300 is 600 pixels per unit of pull, so an error of 0.001 in
// the map would shift the image by 0.6. Under blur the colour and alpha must fade together at the
// map's edge to stay neutral.
TEST_F(DisplaceRender, AMidGreyMapMovesNothingEvenBlurred) {
    drawMapsWith(midGrey);
    const FloatImage source(41, 29, gradient);
    for (double blur : {0.0, 3.0}) {
        Displace c;
        c.moveX = 300;
        c.moveY = -200;
        c.blur = blur;
        auto filter = displacement(c);
        EXPECT_TRUE(matches(
            read(*filter->filterVideo(context, source.upload())), [&](int x, int y) { return source.at(x, y); }, 2e-3f))
            << blur;
    }
}

TEST_F(DisplaceRender, AWhiteFigureMovesContentLeftInsideTheMapOnly) {
    const FloatImage source(161, 21, gradient);
    Displace c;
    c.x = -50; // the map covers x 20.5 ... 40.5
    c.moveX = 100;
    // Stands for the square drawn by the program, which fills its map, so the reference can use a
    // plain white one.
    const FloatImage map(20, 20, [](int x, int y) { return white(x, y, 20, 20); });
    const FloatImage expected = displaceReference(source, map, c);
    for (const bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "shaders");
        auto filter = displacement(c);
        filter->onCpu = cpu;
        drawProgramFigures(*filter);
        const FloatImage result = read(*filter->filterVideo(context, source.upload()));
        EXPECT_TRUE(matches(
            result, [&](int x, int y) { return expected.at(x, y); }, 2e-3f));
        // Checked against the source directly, without the reference. Columns 22 to 38 lie inside
        // the map and show what was 100 pixels to their right; 18 and 43 lie just outside and keep
        // their own pixels.
        for (int y : {2, 10, 18}) {
            for (int x : {22, 30, 38})
                EXPECT_NEAR(result.at(x, y)[0], source.at(x + 100, y)[0], 2e-3f) << x << "," << y;
            for (int x : {5, 18, 43, 100}) EXPECT_NEAR(result.at(x, y)[0], source.at(x, y)[0], 2e-3f) << x << "," << y;
        }
    }
}

struct DisplaceCase {
    const char* name;
    Displace c;
};

class DisplaceMethods : public DisplaceRender, public ::testing::WithParamInterface<DisplaceCase> {};

// On the processor and with the shaders alike.
TEST_P(DisplaceMethods, MatchTheSampledBoxes) {
    const Displace c = GetParam().c;
    drawMapsWith(slope);
    const FloatImage source(47, 33, gradient);
    // The reference map must have the size the filter draws its map at. These maps are square, so
    // the size setting is both sides.
    const int side = static_cast<int>(c.size);
    const FloatImage map(side, side, [&](int x, int y) { return slope(x, y, side, side); });
    const FloatImage expected = displaceReference(source, map, c);
    for (const bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "shaders");
        auto filter = displacement(c);
        filter->onCpu = cpu;
        EXPECT_TRUE(matches(
            read(*filter->filterVideo(context, source.upload())), [&](int x, int y) { return expected.at(x, y); },
            2e-3f));
    }
}

// Puts the amount into the setting that the method reads. The map sits off the centre, so a wrong
// sign in its position shows.
Displace displaceCase(int method, double amount, double rotation = 0, double aspect = 0, bool fit = false) {
    Displace c;
    c.method = method;
    c.size = 24;
    c.x = 3;
    c.y = -2;
    c.rotation = rotation;
    c.aspect = aspect;
    c.fit = fit;
    (method == 0 ? c.moveX : method == 1 ? c.zoom : c.turn) = amount;
    // Opposite in sign and half as large, so that swapped or shared axes show: a move of 6 across
    // comes with -3 down.
    c.moveY = method == 0 ? -amount / 2 : 0;
    c.zoomAspect = method == 1 ? 30 : 0;
    return c;
}

// The fitted case has an aspect of 100, which would shrink an unfitted map to no width; it must
// have no effect there.
INSTANTIATE_TEST_SUITE_P(Table, DisplaceMethods,
                         ::testing::Values(DisplaceCase{"move", displaceCase(0, 6)},
                                           DisplaceCase{"moveTurned", displaceCase(0, 4, 30, 40)},
                                           DisplaceCase{"zoomIn", displaceCase(1, 50)},
                                           DisplaceCase{"zoomOut", displaceCase(1, -80, 0, -25)},
                                           DisplaceCase{"rotation", displaceCase(2, 20)},
                                           DisplaceCase{"fitted", displaceCase(0, 5, 0, 100, true)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplaceRender, NoMapOrNoSizeHandsTheImageOn) {
    const FloatImage source(9, 7, gradient);
    struct Case {
        double size, aspect;
        bool map;
    };
    // Size 0, a width of 20 x (1 - 1) = 0, a height of 0, and a renderer that gives no map. The
    // move of 50 is set so that a displacement applied in spite of this would show.
    for (const Case& k : {Case{0, 0, true}, Case{20, 100, true}, Case{20, -100, true}, Case{20, 0, false}}) {
        Displace c;
        c.size = k.size;
        c.aspect = k.aspect;
        c.moveX = 50;
        auto filter = displacement(c);
        if (k.map)
            drawProgramFigures(*filter);
        else
            Effect::setFigureRenderer([](int, int, int) { return Effect::ImageHandle{}; });
        auto image = source.upload();
        auto* given = image.get();
        EXPECT_EQ(filter->filterVideo(context, std::move(image)).get(), given) << k.size << " " << k.aspect;
    }
}

TEST_F(DisplaceRender, EveryPathConsumesItsImage) {
    const FloatImage source(9, 7, gradient);
    for (double size : {0.0, 20.0}) {
        for (double blur : {0.0, 4.0}) {
            Displace c;
            c.size = size;
            c.blur = blur;
            auto filter = displacement(c);
            drawProgramFigures(*filter);
            // Counted on a second run: a figure's map is kept for the frames after.
            EXPECT_TRUE(FilterTest::keepsOnlyItsResult(*filter, context, source)) << size << " " << blur;
        }
    }
}

// A figure's map is made once and kept while the figure, the size and the blur stay: the next
// frames, and those after any of the three changed, match the frames of a filter drawn afresh.
TEST_F(DisplaceRender, AKeptMapGivesTheFramesOfAFreshMap) {
    // Each figure paints a map of its own, so that a map kept for the wrong figure shows.
    Effect::setFigureRenderer([](int figure, int width, int height) {
        // Figure 0 paints the slope, the other figure its mirror image.
        return FloatImage(width, height,
                          [&](int x, int y) {
                              return figure == 0 ? slope(x, y, width, height) : slope(width - 1 - x, y, width, height);
                          })
            .upload();
    });
    const FloatImage source(47, 33, gradient);
    struct Step {
        const char* change;
        double size, blur;
        int figure;
    };
    // Each step after the repeat changes one thing, and the last goes back to the first state,
    // which is no longer that of the frame before.
    const Step steps[] = {{"first", 24, 2, 0},     {"same again", 24, 2, 0},     {"larger", 30, 2, 0},
                          {"unblurred", 30, 0, 0}, {"another figure", 30, 0, 1}, {"back", 24, 2, 0}};
    Displace c;
    c.method = 2;
    c.turn = 40;
    auto kept = displacement(c);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        // The settings are updated along with the kept filter, since the fresh one is built from
        // them.
        c.size = step.size;
        c.blur = step.blur;
        set(*kept, "サイズ", step.size);
        set(*kept, "ぼかし", step.blur);
        kept->map.selectFigure(step.figure);
        auto fresh = displacement(c);
        fresh->map.selectFigure(step.figure);
        const FloatImage expected = read(*fresh->filterVideo(context, source.upload()));
        // Both filters run the same drawing on the same input, so no tolerance is allowed: a stale
        // map can't hide in it.
        EXPECT_TRUE(matches(
            read(*kept->filterVideo(context, source.upload())), [&](int x, int y) { return expected.at(x, y); }, 0.0f));
    }
}

} // namespace
