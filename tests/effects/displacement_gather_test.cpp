// The displacement gather's vector path against its scalar path, bit for bit: maps on and off the
// image, points clamped far outside, map colours past 0 and 1, sides that are odd or one pixel.
#include "effects/displacement_gather.h"
#include "tests/media/draw_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>

namespace {

using Effect::DisplacementFilter;
using MediaTest::FloatImage;
using MediaTest::Rgba;

// Smooth, with every channel of its own, exact in half floats.
Rgba gradient(int x, int y) { return {x / 64.0f, y / 32.0f, ((x + 2 * y) % 8) / 8.0f, 1}; }

// Map colours from -1 to 2 (pulls from -1.5 to 1.5) with partial alpha: a pull past the usual
// -0.5 .. 0.5 everywhere but in the middle.
Rgba wideMap(int x, int y) {
    return {static_cast<float>((x * 5 % 13) / 4.0 - 1), static_cast<float>((y * 3 % 7) / 2.0 - 1), 0.5f,
            static_cast<float>((x + y) % 3) / 2.0f};
}
Rgba smoothMap(int x, int y) { return {x / 16.0f, y / 8.0f, 0.5f, 1}; }
Rgba infiniteMap(int x, int y) {
    const float inf = std::numeric_limits<float>::infinity();
    return {(x + y) % 2 ? inf : 0.25f, (x * y) % 3 ? -inf : 0.75f, 0, 1};
}

struct GatherCase {
    const char* name;
    int width, height;
    Rgba (*map)(int, int);
    int mapWidth, mapHeight;
    int type;
    float len[2];
    float offset[2]; // of the map centre from the image centre
    float degrees; // the map turned
    float scale; // the map drawn at this times its size
};

void PrintTo(const GatherCase& c, std::ostream* out) { *out << c.name; }

class DisplacementGather : public ::testing::TestWithParam<GatherCase> {};

TEST_P(DisplacementGather, TheVectorPathGivesTheScalarPathsBits) {
    if (!Effect::displacementVectorsSupported()) GTEST_SKIP() << "no AVX2 and F16C";
    const GatherCase& c = GetParam();
    const auto source = FloatImage(c.width, c.height, gradient).toImage();
    const auto map = Effect::DisplacementMapPlane(*FloatImage(c.mapWidth, c.mapHeight, c.map).toImage());
    const double theta = c.degrees * std::numbers::pi / 180;
    const DisplacementFilter::Constants constants{{-c.width / 2.0f - c.offset[0], -c.height / 2.0f - c.offset[1]},
                                                  {c.len[0], c.len[1]},
                                                  {1 / (c.mapWidth * c.scale), 1 / (c.mapHeight * c.scale)},
                                                  static_cast<float>(std::sin(theta)),
                                                  static_cast<float>(std::cos(theta)),
                                                  c.type};
    const auto vector = Effect::displaceOnCpu(*source, map, constants, true);
    const auto scalar = Effect::displaceOnCpu(*source, map, constants, false);
    ASSERT_EQ(vector->width, source->width);
    ASSERT_EQ(vector->height, source->height);
    int differing = 0;
    std::string first;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (std::memcmp(vector->row(y) + 8 * x, scalar->row(y) + 8 * x, 8) != 0 && differing++ == 0)
                first = std::to_string(x) + "," + std::to_string(y);
    EXPECT_EQ(differing, 0) << "first at " << first;
}

INSTANTIATE_TEST_SUITE_P(Table, DisplacementGather,
                         ::testing::Values(
                             // A map smaller than the image, so that most points are off it, moves over the edges.
                             GatherCase{"moveOverTheEdges", 37, 23, smoothMap, 13, 7, 0, {9, -7}, {3, -2}, 0, 1.5f},
                             // Moves hundreds of pixels out: every sample clamped far outside.
                             GatherCase{"moveFarOutside", 31, 17, wideMap, 11, 9, 0, {900, -4000}, {0, 0}, 25, 3},
                             GatherCase{"zoomWideMap", 29, 19, wideMap, 16, 16, 1, {-1.2f, 0.7f}, {-4, 1}, 0, 1.8f},
                             GatherCase{"zoomTurnedMap", 33, 21, smoothMap, 9, 13, 1, {0.9f, -1.6f}, {2, 3}, -140, 2},
                             // Turns of a few radians and of many turns; the map turned and larger than the image.
                             GatherCase{"rotation", 35, 27, smoothMap, 20, 14, 2, {-6.28f, 0}, {1, -1}, 30, 2},
                             GatherCase{"rotationFar", 27, 25, wideMap, 12, 12, 2, {-900, 0}, {0, 2}, 75, 2.5f},
                             // Grids of the most samples, and sides of one pixel.
                             GatherCase{"largestGrids", 19, 11, wideMap, 6, 5, 0, {60, 45}, {0, 0}, 10, 3},
                             GatherCase{"onePixel", 1, 1, smoothMap, 3, 3, 0, {4, -3}, {0, 0}, 0, 1},
                             GatherCase{"oneColumn", 1, 17, wideMap, 5, 8, 2, {-12, 0}, {0, 1}, 0, 2},
                             GatherCase{"infiniteMap", 21, 15, infiniteMap, 7, 7, 2, {-3, 0}, {0, 0}, 0, 2},
                             GatherCase{"infiniteMapMoves", 21, 15, infiniteMap, 7, 7, 1, {0.5f, 0}, {0, 0}, 0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
