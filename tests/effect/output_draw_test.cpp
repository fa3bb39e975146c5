// The output draws on the software rasteriser against CPU references of where and how an
// object's pixels land, within 1/255.
#include "effect/effect_base.h"
#include "effect/output_shader_effect.h"
#include "media/image_buffer.h"
#include "media/processor_draw.h"
#include "media/processor_sample.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "tests/effect/fake_placement.h"
#include "tests/effect/gpu_support.h"
#include "tests/effect/stub_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>

namespace {

using namespace Effect;
using EffectTest::Pixels;
using EffectTest::Rgba;

class DrawingOutput : public EffectBase, public OutputShaderEffect {};

constexpr float tolerance = 1.0f / 255;

::testing::AssertionResult matches(const Pixels& result, const std::function<Rgba(int, int)>& expected) {
    int wrong = 0;
    std::string first;
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x) {
            const Rgba want = expected(x, y);
            const Rgba& got = result.at(x, y);
            for (int c = 0; c < 4; ++c)
                if (std::abs(got[c] - want[c]) > tolerance) {
                    if (wrong++ < 3)
                        first += "\n  (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                                 std::to_string(c) + ": " + std::to_string(got[c]) + " instead of " +
                                 std::to_string(want[c]);
                    break;
                }
        }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ" << first;
}

// Premultiplied source over destination.
Rgba over(const Rgba& s, const Rgba& d) {
    return {s[0] + d[0] * (1 - s[3]), s[1] + d[1] * (1 - s[3]), s[2] + d[2] * (1 - s[3]), s[3] + d[3] * (1 - s[3])};
}

Rgba scaled(const Rgba& v, float k) { return {v[0] * k, v[1] * k, v[2] * k, v[3] * k}; }

bool inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
}

class OutputDraw : public ::testing::Test {
protected:
    void SetUp() override {
        output = std::make_unique<DrawingOutput>();
        frame.createTexture2D(64, 64);
        frame.clear(background.data());
        context.transform.target = &frame;
        context.facts.placement = placement.services();
    }
    void TearDown() override {
        // The states live as long as the shared lists; forget what this test bound.
        auto& service = EffectTest::gpu();
        service.currentBlendState = nullptr;
        service.currentRasterizerState = nullptr;
        service.setSampler(0, nullptr);
    }
    std::unique_ptr<Media::ResourceBuffer> solid(int width, int height, const Rgba& colour) {
        auto image = std::make_unique<Media::ResourceBuffer>(width, height);
        image->clear(colour.data());
        return image;
    }

    PlacementTest::FakePlacement placement;
    Media::DrawResources& resources = EffectTest::drawResources(); // before the GPU objects below
    std::unique_ptr<DrawingOutput> output;
    Media::RenderBuffer frame;
    EffectContext context;
    const Rgba background{0.2f, 0.4f, 0.6f, 1.0f};
    const Rgba colour{1.0f, 0.5f, 0.25f, 1.0f};
};

TEST_F(OutputDraw, AnOpaqueImageCoversExactlyItsPixels) {
    auto image = solid(8, 8, colour);
    context.transform.x = 10;
    context.transform.y = -5;
    output->drawObject3D(context, frame, *image);
    // Centred on (32 + 10, 32 - 5): x 38 to 45, y 23 to 30.
    EXPECT_TRUE(matches(EffectTest::readPixels(frame),
                        [&](int x, int y) { return inside(x, y, 38, 23, 45, 30) ? colour : background; }));
    EXPECT_FALSE(context.anchorsDone);
}

// Drawn at its size or larger, each pixel takes one filtered sample of the image; drawn smaller,
// it averages a grid of samples over the texels it covers. Against a CPU model of both, on an
// image whose neighbouring texels differ, so that one sample where a grid belongs (or the
// reverse) shows.
TEST_F(OutputDraw, ShrunkImagesAverageTheirFootprintAndOthersTakeOneSample) {
    constexpr int side = 16;
    const auto texel = [](int i, int j) -> Rgba {
        if (i < 0 || j < 0 || i >= side || j >= side) return {0, 0, 0, 0}; // the border sampler
        const float v = static_cast<float>((i * 5 + j * 3) % 7) / 6;
        return {v, 1 - v, v * 0.5f, 1};
    };
    Media::ResourceBuffer image(side, side);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) EffectTest::writePixel(image, i, j, texel(i, j));
    // u, v in texels.
    const auto bilinear = [&](float u, float v) {
        const float x = u - 0.5f, y = v - 0.5f;
        const int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(y));
        const float fx = x - static_cast<float>(i), fy = y - static_cast<float>(j);
        Rgba sum{};
        for (int c = 0; c < 4; ++c)
            sum[static_cast<std::size_t>(c)] = (texel(i, j)[c] * (1 - fx) + texel(i + 1, j)[c] * fx) * (1 - fy) +
                                               (texel(i, j + 1)[c] * (1 - fx) + texel(i + 1, j + 1)[c] * fx) * fy;
        return sum;
    };
    const auto footprint = [&](float u, float v, float extent) {
        if (extent < 1.05f) return bilinear(u, v);
        const int count = static_cast<int>(std::min(extent * 0.5f + 1.5f, 16.0f));
        const float stride = extent / static_cast<float>(count);
        const float first = -stride * static_cast<float>(count - 1) * 0.5f;
        Rgba sum{};
        for (int j = 0; j < count; ++j)
            for (int i = 0; i < count; ++i) {
                const Rgba one =
                    bilinear(u + first + stride * static_cast<float>(i), v + first + stride * static_cast<float>(j));
                for (std::size_t c = 0; c < 4; ++c) sum[c] += one[c] / static_cast<float>(count * count);
            }
        return sum;
    };
    for (const float zoom : {2.0f, 1.0f, 0.75f, 0.25f}) {
        SCOPED_TRACE(zoom);
        frame.clear(background.data());
        context.transform.zoomX = context.transform.zoomY = zoom;
        output->drawObject3D(context, frame, image);
        const float left = 32 - side * zoom / 2, right = 32 + side * zoom / 2;
        EXPECT_TRUE(matches(EffectTest::readPixels(frame), [&](int x, int y) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            if (px < left || px > right || py < left || py > right) return background;
            return over(footprint((px - left) / zoom, (py - left) / zoom, 1 / zoom), background);
        }));
    }
}

// A flat draw hands the shaders the footprint grid only where every pixel's own measure, a little
// off by rounding, would give the same: away from the one-sample threshold (1.05 texels) and from
// the steps of int(footprint x 0.5 + 1.5), with more room for larger images.
TEST(OutputDrawGrid, KnownOnlyAwayFromTheStepsOfThePerPixelRule) {
    struct Case {
        std::array<double, 2> footprint;
        std::array<int, 2> size;
        std::array<int, 2> grid;
    };
    const Case cases[] = {
        {{1.0, 1.0}, {64, 64}, {1, 1}},        {{0.25, 1.001}, {64, 64}, {1, 1}},  {{1.02, 1.0}, {64, 64}, {0, 0}},
        {{1.049, 1.2}, {64, 64}, {0, 0}},      {{1.05, 1.2}, {64, 64}, {0, 0}},    {{0.9, 1.07}, {64, 64}, {1, 2}},
        {{1.333, 1.333}, {1280, 720}, {2, 2}}, {{2.0, 2.0}, {64, 64}, {2, 2}},     {{1.995, 3.0}, {64, 64}, {0, 0}},
        {{2.0, 1.0}, {64, 64}, {0, 0}},        {{2.94, 2.6}, {64, 64}, {2, 2}},    {{2.94, 2.6}, {16384, 64}, {0, 0}},
        {{10.0, 4.0}, {64, 64}, {6, 3}},       {{31.0, 40.0}, {64, 64}, {16, 16}}, {{28.99, 100.0}, {64, 64}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputShaderEffect::drawGridOf(c.footprint, c.size), c.grid)
            << c.footprint[0] << " x " << c.footprint[1] << " of " << c.size[0] << " x " << c.size[1];
}

TEST_F(OutputDraw, AlphaAndBlendModesInTheFrame) {
    struct Case {
        const char* what;
        float alpha;
        int blendMode;
        std::function<Rgba(const Rgba& beneath)> expected;
    };
    const Rgba s = colour;
    const Case cases[] = {
        {"alpha 0.5", 0.5f, 0, [&](const Rgba& d) { return over(scaled(s, 0.5f), d); }},
        // Multiply reads what lies beneath from a copy of the frame.
        {"mode 3", 1.0f, 3,
         [&](const Rgba& d) {
             return Rgba{d[0] * s[0], d[1] * s[1], d[2] * s[2], 1};
         }},
        {"mode 3 at alpha 0.5", 0.5f, 3,
         [&](const Rgba& d) {
             return over(scaled(Rgba{d[0] * s[0], d[1] * s[1], d[2] * s[2], 1}, 0.5f), d);
         }},
        // The script keys draw as the normal mode in the frame.
        {"mode 20", 0.5f, 20, [&](const Rgba& d) { return over(scaled(s, 0.5f), d); }},
        {"mode 21", 0.5f, 21, [&](const Rgba& d) { return over(scaled(s, 0.5f), d); }},
        {"mode 22", 1.0f, 22, [&](const Rgba&) { return s; }},
        {"mode 23", 1.0f, 23, [&](const Rgba&) { return s; }},
    };
    auto image = solid(8, 8, colour);
    const Rgba marked{0.5f, 0.25f, 1.0f, 1.0f};
    for (const auto& c : cases) {
        frame.clear(background.data());
        // One pixel under the object differs, so that a blend that reads the frame shows it.
        EffectTest::writePixel(frame, 30, 31, marked);
        context.transform.alpha = c.alpha;
        context.transform.blendMode = c.blendMode;
        output->drawObject3D(context, frame, *image);
        EXPECT_TRUE(matches(EffectTest::readPixels(frame), [&](int x, int y) {
            const Rgba& beneath = x == 30 && y == 31 ? marked : background;
            return inside(x, y, 28, 28, 35, 35) ? c.expected(beneath) : beneath;
        })) << c.what;
    }
}

TEST_F(OutputDraw, EachBlendedDrawReadsTheFrameBeneathItAsItIsNow) {
    auto image = solid(8, 8, colour);
    context.transform.blendMode = 3;
    context.transform.x = -20;
    output->drawObject3D(context, frame, *image);
    // The frame changes everywhere; the next blended draw elsewhere must see the change.
    const Rgba changed{0.5f, 0.5f, 0.5f, 1};
    frame.clear(changed.data());
    context.transform.x = 20;
    output->drawObject3D(context, frame, *image);
    const Rgba multiplied{changed[0] * colour[0], changed[1] * colour[1], changed[2] * colour[2], 1};
    EXPECT_TRUE(matches(EffectTest::readPixels(frame),
                        [&](int x, int y) { return inside(x, y, 48, 28, 55, 35) ? multiplied : changed; }));
}

TEST_F(OutputDraw, HiddenBackFacesAreNotDrawn) {
    struct Case {
        const char* what;
        float rotationY;
        bool hide;
        bool drawn;
    };
    const Case cases[] = {
        {"front, hidden back faces", 0, true, true},
        {"back, hidden back faces", 180, true, false},
        {"back, shown", 180, false, true},
    };
    auto image = solid(8, 8, colour);
    for (const auto& c : cases) {
        frame.clear(background.data());
        context.transform.rotationY = c.rotationY;
        context.transform.hideBackFace = c.hide;
        output->drawObject3D(context, frame, *image);
        EXPECT_TRUE(matches(EffectTest::readPixels(frame), [&](int x, int y) {
            return c.drawn && inside(x, y, 28, 28, 35, 35) ? colour : background;
        })) << c.what;
    }
}

TEST_F(OutputDraw, UnderACameraTheObjectWritesDepthAndNormals) {
    // A camera that sees like the default view.
    PlacementTest::controls().cameraDirection = Vector3{0, 0, 1};
    PlacementTest::controls().cameraViewProjection = PlacementTest::screenMatrix({}, 64, 64);
    auto image = solid(8, 8, colour);
    output->drawObject3D(context, frame, *image);
    EXPECT_TRUE(matches(EffectTest::readPixels(frame),
                        [&](int x, int y) { return inside(x, y, 28, 28, 35, 35) ? colour : background; }));
    // Depth 51.2 / (51.2 / 1024) at depth 0.
    EXPECT_NEAR(EffectTest::readPixels(frame.getDepthBuffer()).at(30, 30)[0], 1024.0f, 0.5f);
    EXPECT_GT(EffectTest::readPixels(frame.getDepthBuffer()).at(10, 10)[0], 1e9f);

    // With lights the surface records its normal and glossiness for the lighting pass.
    frame.clear(background.data());
    frame.lights.push_back({1, {0, 0, -1}, {1, 1, 1}, 0});
    const float far[4] = {1e10f, 1e10f, 1e10f, 1e10f};
    frame.getDepthBuffer().clear(far);
    context.transform.gloss = 0.5f;
    output->drawObject3D(context, frame, *image);
    const auto normals = EffectTest::readPixels(frame.getFloatBuffer());
    EXPECT_TRUE(matches(normals, [&](int x, int y) {
        return inside(x, y, 28, 28, 35, 35) ? Rgba{0, 0, -1, 0.5f} : Rgba{0, 0, 0, -1};
    }));
}

TEST_F(OutputDraw, AnOrientationUnderACameraEndsTheObjectsAnchors) {
    auto image = solid(8, 8, colour);
    struct Case {
        const char* what;
        bool camera;
        int orientation;
        bool anchorsDone;
    };
    const Case cases[] = {
        {"no camera", false, 3, false},
        {"standard", true, 0, false},
        {"any other orientation", true, 1, true},
        {"faces the camera", true, 3, true},
    };
    const float far[4] = {1e10f, 1e10f, 1e10f, 1e10f};
    for (const auto& c : cases) {
        PlacementTest::controls().cameraDirection = c.camera ? std::optional<Vector3>(Vector3{0, 0, 1}) : std::nullopt;
        PlacementTest::controls().cameraViewProjection = PlacementTest::screenMatrix({}, 64, 64);
        context.anchorsDone = false;
        context.transform.orientation = c.orientation;
        frame.clear(background.data());
        frame.getDepthBuffer().clear(far); // a new frame's depth
        output->drawObject3D(context, frame, *image);
        EXPECT_EQ(context.anchorsDone, c.anchorsDone) << c.what;
    }
    // Facing a camera that looks straight ahead keeps the object as it is.
    EXPECT_TRUE(matches(EffectTest::readPixels(frame),
                        [&](int x, int y) { return inside(x, y, 28, 28, 35, 35) ? colour : background; }));
}

TEST_F(OutputDraw, TheFlatDrawPutsOddSizesOnWholePixels) {
    struct Case {
        const char* what;
        int imageWidth, imageHeight, frameSize;
        float x, y;
    };
    const Case cases[] = {
        {"7 x 5 in 64", 7, 5, 64, 0, 0},
        {"7 x 5 moved", 7, 5, 64, 3, -2},
        {"8 x 8 in 63", 8, 8, 63, 0, 0},
        {"9 x 3 in 63 moved", 9, 3, 63, -4, 7},
    };
    for (const auto& c : cases) {
        Media::RenderBuffer target;
        target.createTexture2D(c.frameSize, c.frameSize);
        target.clear(background.data());
        auto image = solid(c.imageWidth, c.imageHeight, colour);
        context.transform.x = c.x;
        context.transform.y = c.y;
        output->drawObject2D(context, target, *image);
        // Pixel p shows the image's pixel p + offset, the offset rounded half away from zero.
        const long ox = std::lround((c.imageWidth - c.frameSize) * 0.5 - c.x);
        const long oy = std::lround((c.imageHeight - c.frameSize) * 0.5 - c.y);
        EXPECT_TRUE(matches(EffectTest::readPixels(target), [&](int x, int y) {
            return inside(x + static_cast<int>(ox), y + static_cast<int>(oy), 0, 0, c.imageWidth - 1, c.imageHeight - 1)
                       ? colour
                       : background;
        })) << c.what;
    }
}

TEST_F(OutputDraw, TheFlatDrawBlendsWithTheFrame) {
    auto image = solid(8, 8, colour);
    context.transform.alpha = 0.5f;
    context.transform.blendMode = 3;
    output->drawObject2D(context, frame, *image);
    const Rgba multiplied{background[0] * colour[0], background[1] * colour[1], background[2] * colour[2], 1};
    EXPECT_TRUE(matches(EffectTest::readPixels(frame), [&](int x, int y) {
        return inside(x, y, 28, 28, 35, 35) ? over(scaled(multiplied, 0.5f), background) : background;
    }));
}

TEST_F(OutputDraw, TheBufferDrawReplacesWithTheScriptKeys) {
    // Mode 20 adds source and destination and keeps the sum's own alpha: with blending off the
    // sum lands as it is; premultiplied over would have laid it over the destination again.
    const Rgba beneath{0, 0.25f, 0, 0.25f};
    const Rgba source{0.25f, 0, 0, 0.25f};
    struct Case {
        int blendMode;
        Rgba expected;
    };
    const Case cases[] = {
        {20, Rgba{0.25f, 0.25f, 0, 0.5f}},
        {0, over(source, beneath)},
    };
    for (const auto& c : cases) {
        Media::ResourceBuffer target(16, 16);
        target.clear(beneath.data());
        auto image = solid(4, 4, source);
        ObjectTransformContext at;
        at.blendMode = c.blendMode;
        output->drawBuffer(*placement.services(), at, target, *image, nullptr);
        EXPECT_TRUE(matches(EffectTest::readPixels(target), [&](int x, int y) {
            return inside(x, y, 6, 6, 9, 9) ? c.expected : beneath;
        })) << c.blendMode;
    }
}

TEST_F(OutputDraw, TransitionsAndCameraCopiesDrawWhereThePlacementSays) {
    auto image = solid(8, 8, Rgba{0.5f, 0.5f, 0.5f, 0.5f});
    ObjectTransformContext at;
    at.x = -20;
    // Without blending the half-transparent image replaces the frame.
    output->drawTransition(*placement.services(), at, frame, *image, false);
    EXPECT_TRUE(matches(EffectTest::readPixels(frame), [&](int x, int y) {
        return inside(x, y, 8, 28, 15, 35) ? Rgba{0.5f, 0.5f, 0.5f, 0.5f} : background;
    }));
    // The camera copy draws fully opaque, whatever the placement's alpha and mode.
    Media::ResourceBuffer target(64, 64);
    target.clear(background.data());
    context.transform.alpha = 0.25f;
    context.transform.blendMode = 3;
    auto opaque = solid(8, 8, colour);
    output->drawWithCamera(context, target, *opaque);
    EXPECT_TRUE(matches(EffectTest::readPixels(target),
                        [&](int x, int y) { return inside(x, y, 28, 28, 35, 35) ? colour : background; }));
}

// Half floats from 0 to 1 that differ from texel to texel without a pattern, premultiplied.
std::shared_ptr<Media::ImageBuffer> scatteredHalves(int width, int height, std::uint32_t seed) {
    auto image = Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16Float, static_cast<std::uint32_t>(width),
                                            static_cast<std::uint32_t>(height));
    const auto hash = [](std::uint32_t h) {
        h ^= h >> 16;
        h *= 0x7feb352du;
        h ^= h >> 15;
        h *= 0x846ca68bu;
        return h ^ (h >> 16);
    };
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(image->row(static_cast<std::uint32_t>(y)));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t h = hash(static_cast<std::uint32_t>(x * 7919 + y * 104729) + seed * 1299709u);
            const float alpha = static_cast<float>(h % 1025) / 1024.0f;
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] = EffectTest::floatToHalf(
                    alpha * static_cast<float>(hash(h + static_cast<std::uint32_t>(c)) % 1024) / 1023.0f);
            row[4 * x + 3] = EffectTest::floatToHalf(alpha);
        }
    }
    return image;
}

// A half-float work image of the pixels, on the GPU (uploaded) or held on the processor (owed).
template <typename Image>
void give(Image& image, const std::shared_ptr<Media::ImageBuffer>& pixels, bool held) {
    if (held)
        image.uploadOnFirstUse(pixels, "test");
    else
        image.upload(*pixels, "test");
}

// Where and how an image is drawn.
struct Placing {
    float x, y, zoomX, zoomY, alpha;
};

// The context's transform for a draw onto the target, placed so.
void place(EffectContext& context, Media::RenderBuffer& target, const Placing& at) {
    context.transform = {};
    context.transform.target = &target;
    context.transform.x = at.x;
    context.transform.y = at.y;
    context.transform.zoomX = at.zoomX;
    context.transform.zoomY = at.zoomY;
    context.transform.alpha = at.alpha;
}

// The frame after the texels are drawn over `beneath` (its size), both held on the processor or
// both in their textures; `stillHeld` tells whether the frame held its texels there afterwards.
std::shared_ptr<Media::ImageBuffer> drawnOver(DrawingOutput& output, EffectContext& context,
                                              const std::shared_ptr<Media::ImageBuffer>& texels,
                                              const std::shared_ptr<Media::ImageBuffer>& beneath, bool held,
                                              const Placing& at, bool* stillHeld = nullptr) {
    Media::ResourceBuffer image(texels->width, texels->height);
    Media::RenderBuffer target;
    target.createTexture2D(beneath->width, beneath->height);
    give(image, texels, held);
    give(target, beneath, held);
    place(context, target, at);
    output.drawObject3D(context, target, image);
    if (stillHeld) *stillHeld = target.heldOnProcessor();
    return target.readBack("test");
}

// How far two half-float images differ: the channels that differ, and the most half-float steps
// by which one does.
struct HalfDifference {
    long channels = 0;
    int steps = 0;
};
HalfDifference halfDifference(const Media::ImageBuffer& a, const Media::ImageBuffer& b) {
    HalfDifference difference;
    for (std::uint32_t y = 0; y < a.height; ++y) {
        const auto* left = reinterpret_cast<const std::uint16_t*>(a.row(y));
        const auto* right = reinterpret_cast<const std::uint16_t*>(b.row(y));
        for (std::uint32_t i = 0; i < a.width * 4; ++i)
            if (left[i] != right[i]) {
                ++difference.channels;
                difference.steps = std::max(difference.steps, std::abs(int{left[i]} - int{right[i]}));
            }
    }
    return difference;
}

// A flat, upright draw leaves the same bytes whether the frame's and the image's texels were held
// on the processor or were in their textures: a render never changes with the way it was made.
// Over a table of footprint forms, positions between pixels, opacities and a mirrored draw.
TEST_F(OutputDraw, AFlatDrawLeavesTheSameBytesWhereverTheTexelsWereHeld) {
    constexpr int frameWidth = 160, frameHeight = 120;
    const auto beneath = scatteredHalves(frameWidth, frameHeight, 1);
    struct Case {
        int width, height;
        float zoomX, zoomY, x, y, alpha;
    };
    const Case cases[] = {{64, 48, 1, 1, 0, 0, 1},
                          {64, 48, 1, 1, 3, -2, 0.6f},
                          {64, 48, 0.75f, 0.75f, 0, 0, 1},
                          {128, 72, 0.75f, 0.75f, 5, 7, 0.6f},
                          {128, 96, 0.5f, 0.5f, 0, 0, 1},
                          {100, 80, 0.625f, 0.625f, 1.5f, 0, 1},
                          {50, 40, 2, 2, 0, 0, 1},
                          {64, 48, 1, 1, 0.5f, 0.25f, 1},
                          {200, 120, 0.3f, 0.3f, -4, 3, 0.8f},
                          {64, 48, -1, 1, 2, 0, 1},
                          {90, 30, 0.4f, 1.5f, -70, 50, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " zoom " + std::to_string(c.zoomX));
        const auto texels = scatteredHalves(c.width, c.height, 2);
        std::shared_ptr<Media::ImageBuffer> drawn[2];
        for (const bool held : {false, true})
            drawn[held ? 1 : 0] =
                drawnOver(*output, context, texels, beneath, held, {c.x, c.y, c.zoomX, c.zoomY, c.alpha});
        const auto difference = halfDifference(*drawn[0], *drawn[1]);
        EXPECT_EQ(difference.channels, 0) << "by up to " << difference.steps << " half-float steps";
    }
}

// A shrunk flat draw through the default sampler is made in scissored parts of the same quad:
// through the sampler with clamped edges where no tap leaves the image, through the border sampler
// around. Its bytes are a single draw's through the border sampler, over footprint grids, positions
// between pixels and opacities, on texels whose edges differ from the border's transparent black
// (a part drawn through the wrong sampler shows), and nothing stays clipped for the draws after.
TEST_F(OutputDraw, AFlatDrawInPartsLeavesASingleDrawsBytes) {
    constexpr int frameWidth = 320, frameHeight = 240;
    const auto beneath = scatteredHalves(frameWidth, frameHeight, 6);
    struct Case {
        int width, height;
        float zoomX, zoomY, x, y, alpha;
    };
    const Case cases[] = {{240, 180, 0.75f, 0.75f, 0, 0, 1},     {256, 144, 0.65625f, 0.65625f, 3.5f, -2.25f, 0.6f},
                          {300, 200, 0.3f, 0.45f, -7, 11, 0.8f}, {200, 150, 1, 1, 0.5f, 0.25f, 1},
                          {160, 120, 1.5f, 1.5f, -20, 5, 1},     {400, 300, 0.75f, 0.75f, 90, 60, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " zoom " + std::to_string(c.zoomX));
        const auto texels = scatteredHalves(c.width, c.height, 7);
        Media::ResourceBuffer image(static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height));
        image.upload(*texels, "test");
        std::shared_ptr<Media::ImageBuffer> drawn[2];
        // The default sampler first: a scissor it left would clip the single draw after it.
        for (const bool single : {false, true}) {
            Media::RenderBuffer target;
            target.createTexture2D(frameWidth, frameHeight);
            target.upload(*beneath, "test");
            place(context, target, {c.x, c.y, c.zoomX, c.zoomY, c.alpha});
            // The default sampler itself, given: a given sampler draws in one part.
            context.transform.sampler = single ? resources.samplerStates[0] : nullptr;
            output->drawObject3D(context, target, image);
            drawn[single ? 1 : 0] = target.readBack("test");
        }
        const auto difference = halfDifference(*drawn[0], *drawn[1]);
        EXPECT_EQ(difference.channels, 0) << "by up to " << difference.steps << " half-float steps";
    }
}

// The inside of a flat draw keeps both taps of every sample of every pixel's footprint grid within
// the image, and reaches to about a pixel of where they would leave it; none for an image too
// small for its grid.
TEST(OutputDrawInside, EveryTapOfThePixelsInsideFallsInTheImage) {
    struct Case {
        double from, to;
        int texels, grid, pixels;
    };
    const Case cases[] = {{100, 940, 1280, 2, 1920}, {-50.25, 790.25, 1280, 2, 1920},
                          {10, 410, 1333, 3, 300},   {0.5, 200.5, 200, 1, 1920},
                          {-40, 200, 160, 1, 100},   {3, 23, 80, 4, 64},
                          {5, 7, 16, 5, 64},         {5, 6, 2, 3, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + ", grid " + std::to_string(c.grid));
        // One axis at a time: x, then the same on y.
        for (const bool vertical : {false, true}) {
            const std::array<int, 2> size = vertical ? std::array{4, c.texels} : std::array{c.texels, 4};
            const std::array<int, 2> grid = vertical ? std::array{1, c.grid} : std::array{c.grid, 1};
            const std::array<int, 2> target = vertical ? std::array{8, c.pixels} : std::array{c.pixels, 8};
            const auto inside = vertical ? OutputShaderEffect::insideTaps(2, 6, c.from, c.to, size, grid, target)
                                         : OutputShaderEffect::insideTaps(c.from, c.to, 2, 6, size, grid, target);
            const int first = vertical ? inside[1] : inside[0], end = vertical ? inside[3] : inside[2];
            const double scale = c.texels / (c.to - c.from);
            // Whether both taps of every sample of pixel p lie inside the image.
            const auto keeps = [&](int p) {
                const double centre = (p + 0.5 - c.from) * scale;
                for (int s = 0; s < c.grid; ++s) {
                    const double tap = centre + scale * (s - (c.grid - 1) * 0.5) / c.grid - 0.5;
                    if (tap < 0 || std::floor(tap) + 1 > c.texels - 1) return false;
                }
                return true;
            };
            bool any = false;
            for (int p = 0; p < c.pixels; ++p) any = any || keeps(p);
            if (!any) {
                EXPECT_GE(first, end);
                continue;
            }
            ASSERT_LT(first, end);
            for (int p = first; p < end; ++p) {
                ASSERT_TRUE(keeps(p)) << "pixel " << p;
            }
            if (first >= 2) {
                EXPECT_FALSE(keeps(first - 2));
            }
            if (end + 1 < c.pixels) {
                EXPECT_FALSE(keeps(end + 1));
            }
            EXPECT_GE(first, 0);
            EXPECT_LE(end, c.pixels);
        }
    }
}

// The camera copy of an image's own flat quad samples the grid its footprint is known to take, as
// the frame's flat draw does, to the same bytes, instead of measuring every pixel's footprint; a
// shrunk one, as the frame's, in the object's own pixel grid.
TEST_F(OutputDraw, ACameraCopyOfAFlatPictureSamplesItsKnownGrid) {
    struct Case {
        float zoomX, zoomY;
        std::size_t form;
    };
    const Case cases[] = {{1, 1, Shader::ObjectTexturedOneSampleOver},
                          {0.75f, 0.75f, Shader::ObjectOwnGridTwo},
                          {0.3f, 0.3f, Shader::ObjectOwnGridThree},
                          {0.4f, 1.5f, Shader::ObjectOwnGrid}};
    const auto texels = scatteredHalves(64, 48, 5);
    Media::ResourceBuffer image(64, 48);
    image.upload(*texels, "test");
    for (const Case& c : cases) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoomX) + " x " + std::to_string(c.zoomY));
        context.transform = {};
        context.transform.zoomX = c.zoomX;
        context.transform.zoomY = c.zoomY;
        Media::ResourceBuffer copy(96, 64);
        copy.clear(background.data());
        output->drawWithCamera(context, copy, image);
        EXPECT_EQ(EffectTest::gpu().currentPixelShader, &resources.shaders.objectPixel(c.form));
        Media::RenderBuffer target;
        target.createTexture2D(96, 64);
        target.clear(background.data());
        context.transform.target = &target;
        output->drawObject3D(context, target, image);
        EXPECT_EQ(halfDifference(*copy.readBack("test"), *target.readBack("test")).channels, 0);
    }
}

// Rows a frame owes, made from an image one after another (as a blur's running sums are).
class RowsInOrder final : public Media::RowsOnUse {
public:
    explicit RowsInOrder(std::shared_ptr<const Media::ImageBuffer> image)
        : RowsOnUse(image->format, image->width, image->height), image_(std::move(image)) {}
    void writeRows(Media::ImageBuffer& target, std::uint32_t first, std::uint32_t end,
                   std::uint32_t targetRow) const override {
        EXPECT_EQ(first, next_) << "rows asked for out of order";
        for (std::uint32_t y = first; y < end; ++y, ++targetRow)
            std::copy_n(image_->row(y), std::size_t{width} * 8, target.row(targetRow));
        next_ = end == height ? 0 : end;
    }
    bool madeInOrder() const override { return true; }

private:
    std::shared_ptr<const Media::ImageBuffer> image_;
    mutable std::uint32_t next_ = 0;
};

// The draw from the colours an earlier draw sampled is made on the processor with the same bytes,
// over a frame whose pixels are there and over one that owes rows (the draw then goes with the
// rows, and the frame is read from them, to the bytes of the GPU's read); a one-sample draw
// included, which samples kept colours only where the frame is on the processor. Sampling the
// colours leaves such a frame where it is: neither its pixels nor its rows go up to the GPU.
TEST_F(OutputDraw, ADrawFromKeptColoursOnTheProcessorIsTheRasterisersBytes) {
    if (!Media::ProcessorDraw::supported()) GTEST_SKIP() << "no AVX2 and F16C";
    const auto beneath = scatteredHalves(96, 64, 3);
    const auto texels = scatteredHalves(40, 30, 4);
    Media::ResourceBuffer image(40, 30);
    image.upload(*texels, "test");
    enum Frame { onGpu, pixels, rows };
    for (const float zoom : {1.0f, 0.75f})
        for (const float alpha : {1.0f, 0.6f}) {
            SCOPED_TRACE("zoom " + std::to_string(zoom) + " alpha " + std::to_string(alpha));
            std::shared_ptr<Media::ImageBuffer> drawn[3], read[3];
            for (const Frame frame : {onGpu, pixels, rows}) {
                SCOPED_TRACE("frame " + std::to_string(frame));
                Media::RenderBuffer target;
                target.createTexture2D(96, 64);
                target.upload(*beneath, "test");
                context.transform = {};
                context.transform.target = &target;
                context.transform.x = 3;
                context.transform.zoomX = context.transform.zoomY = zoom;
                context.transform.alpha = alpha;
                if (frame == rows)
                    target.uploadOnFirstUse(std::make_shared<RowsInOrder>(beneath), "test");
                else
                    give(target, beneath, frame == pixels);
                auto colours = output->sampleObjectColours(context, target, image);
                // The colours are kept on the processor: the frame alone decides where the draw runs.
                EXPECT_TRUE(colours->heldOnProcessor());
                EXPECT_EQ(target.heldOnProcessor(), frame != onGpu);
                EXPECT_EQ(target.rowsOwed() != nullptr, frame == rows);
                EXPECT_EQ(output->sampledDrawKey(context, target, image).has_value(), zoom != 1 || frame != onGpu);
                output->drawObjectSampled(context, target, image, *colours);
                EXPECT_EQ(target.heldOnProcessor(), frame != onGpu);
                // A shrunk draw, made in the object's own pixel grid, makes the frame's pixels.
                EXPECT_EQ(target.rowsOwed() != nullptr, frame == rows && zoom == 1);
                read[frame] = target.readForImageBuffer(Media::DxgiFormat::B8G8R8X8Unorm, true).image();
                drawn[frame] = target.readBack("test");
            }
            for (const Frame frame : {pixels, rows}) {
                EXPECT_EQ(halfDifference(*drawn[onGpu], *drawn[frame]).channels, 0) << "frame " << frame;
                ASSERT_TRUE(read[onGpu] && read[frame]);
                EXPECT_EQ(std::memcmp(read[onGpu]->data.data(), read[frame]->data.data(),
                                      std::size_t{read[frame]->pitch} * read[frame]->height),
                          0)
                    << "frame " << frame;
            }
        }
    // Over much of the frame, kept colours would take more memory than the frame: drawn as usual.
    Media::ResourceBuffer wide(60, 40);
    wide.upload(*scatteredHalves(60, 40, 5), "test");
    Media::RenderBuffer target;
    target.createTexture2D(96, 64);
    target.uploadOnFirstUse(beneath, "test");
    context.transform = {};
    context.transform.target = &target;
    EXPECT_FALSE(output->sampledDrawKey(context, target, wide));
}

// A shrunk, upright flat draw is made in the object's own pixel grid: moved by whole pixels, it
// leaves the same bytes moved, over scales, phases between pixels, opacities and moves of either
// sign, on scattered texels and a scattered frame beneath (the moved draw is compared over the
// frame moved with it). Its key stays over such moves and changes with the phase or the scale.
TEST_F(OutputDraw, AWholePixelMoveOfAShrunkDrawMovesTheSameBytes) {
    constexpr int frameWidth = 200, frameHeight = 150;
    const auto beneath = scatteredHalves(frameWidth + 16, frameHeight + 16, 8);
    struct Case {
        int width, height;
        float zoom, x, y, alpha;
        int dx, dy;
    };
    const Case cases[] = {{128, 72, 0.65625f, 0, 0, 1, 1, 0},
                          {128, 72, 0.65625f, 0.5f, 0.25f, 0.6f, 3, -2},
                          {160, 90, 0.71875f, -3.3f, 2.7f, 0.6f, -5, 4},
                          {120, 100, 0.3f, 1.1f, -0.4f, 0.8f, 7, 7},
                          {96, 96, 0.78125f, 0.75f, 0.5f, 1, -1, -1},
                          {150, 60, 0.5f, 0.125f, 0, 0.4f, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " zoom " + std::to_string(c.zoom) +
                     " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        const auto texels = scatteredHalves(c.width, c.height, 9);
        Media::ResourceBuffer image(static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height));
        image.upload(*texels, "test");
        std::shared_ptr<Media::ImageBuffer> drawn[2];
        std::optional<std::string> keys[2];
        for (const int moved : {0, 1}) {
            // The frame beneath moves with the object, so that every pixel it covers sees the same.
            auto under = Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16Float, frameWidth, frameHeight);
            const int sx = 8 - (moved ? c.dx : 0), sy = 8 - (moved ? c.dy : 0);
            for (int y = 0; y < frameHeight; ++y)
                std::memcpy(under->row(static_cast<std::uint32_t>(y)),
                            beneath->row(static_cast<std::uint32_t>(y + sy)) + 8 * sx, 8 * frameWidth);
            Media::RenderBuffer target;
            target.createTexture2D(frameWidth, frameHeight);
            target.upload(*under, "test");
            context.transform = {};
            context.transform.target = &target;
            context.transform.x = c.x + static_cast<float>(moved ? c.dx : 0);
            context.transform.y = c.y + static_cast<float>(moved ? c.dy : 0);
            context.transform.zoomX = context.transform.zoomY = c.zoom;
            context.transform.alpha = c.alpha;
            keys[moved] = output->ownGridKey(context, target, image);
            output->drawObject3D(context, target, image);
            drawn[moved] = target.readBack("test");
        }
        ASSERT_TRUE(keys[0].has_value());
        EXPECT_EQ(keys[0], keys[1]);
        long differ = 0;
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x) {
                const int mx = x + c.dx, my = y + c.dy;
                if (mx < 0 || my < 0 || mx >= frameWidth || my >= frameHeight) continue;
                const auto* a = reinterpret_cast<const std::uint16_t*>(drawn[0]->row(static_cast<std::uint32_t>(y)));
                const auto* b = reinterpret_cast<const std::uint16_t*>(drawn[1]->row(static_cast<std::uint32_t>(my)));
                differ += std::memcmp(a + 4 * x, b + 4 * mx, 8) != 0;
            }
        EXPECT_EQ(differ, 0);
    }
    // Another phase or another scale samples otherwise.
    Media::ResourceBuffer image(128, 72);
    const auto keyAt = [&](float x, float zoom) {
        context.transform = {};
        context.transform.target = &frame;
        context.transform.x = x;
        context.transform.zoomX = context.transform.zoomY = zoom;
        return output->ownGridKey(context, frame, image);
    };
    EXPECT_EQ(keyAt(0, 0.5f), keyAt(4, 0.5f));
    EXPECT_NE(keyAt(0, 0.5f), keyAt(0.5f, 0.5f));
    EXPECT_NE(keyAt(0, 0.5f), keyAt(0, 0.625f));
    // Drawn at its size, enlarged or turned, the draw stays as it was.
    EXPECT_FALSE(keyAt(0, 1).has_value());
    EXPECT_FALSE(keyAt(0, 1.5f).has_value());
    context.transform.zoomX = context.transform.zoomY = 0.5f;
    context.transform.rotationZ = 20;
    EXPECT_FALSE(output->ownGridKey(context, frame, image).has_value());
}

// The colours sampled once in the object's own grid, laid over frames where the object has moved
// by whole pixels, leave the bytes of the direct draws there, on the GPU and on the processor.
TEST_F(OutputDraw, AKeptOwnGridDrawEqualsTheDirectDraw) {
    constexpr int frameWidth = 160, frameHeight = 120;
    const auto beneath = scatteredHalves(frameWidth, frameHeight, 10);
    const auto texels = scatteredHalves(120, 80, 11);
    Media::ResourceBuffer image(120, 80);
    image.upload(*texels, "test");
    struct Case {
        float zoom, x, y, alpha;
    };
    const Case cases[] = {{0.65625f, 0.5f, 0.25f, 0.6f}, {0.4f, -70.3f, 10.6f, 1}, {0.78125f, 3.75f, -2.5f, 0.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom));
        context.transform = {};
        context.transform.target = &frame;
        context.transform.x = c.x;
        context.transform.y = c.y;
        context.transform.zoomX = context.transform.zoomY = c.zoom;
        context.transform.alpha = c.alpha;
        const auto key = output->sampledDrawKey(context, frame, image);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key, output->ownGridKey(context, frame, image));
        const auto colours = output->sampleObjectColours(context, frame, image);
        for (const int move : {0, 1, -6, 23})
            for (const bool held : {false, true}) {
                std::shared_ptr<Media::ImageBuffer> drawn[2];
                for (const bool kept : {false, true}) {
                    Media::RenderBuffer target;
                    target.createTexture2D(frameWidth, frameHeight);
                    give(target, beneath, held);
                    context.transform.target = &target;
                    context.transform.x = c.x + static_cast<float>(move);
                    context.transform.y = c.y - static_cast<float>(move);
                    if (kept) {
                        EXPECT_EQ(output->sampledDrawKey(context, target, image), key);
                        output->drawObjectSampled(context, target, image, *colours);
                    } else {
                        output->drawObject3D(context, target, image);
                    }
                    drawn[kept ? 1 : 0] = target.readBack("test");
                }
                const auto difference = halfDifference(*drawn[0], *drawn[1]);
                EXPECT_EQ(difference.channels, 0)
                    << "move " << move << (held ? " held" : "") << ", by up to " << difference.steps << " steps";
            }
    }
}

// Random half floats of every kind a sampled image can hold: transparent and negative zeros,
// premultiplied colours with any mantissa, values above one, a few below zero.
std::shared_ptr<Media::ImageBuffer> randomHalves(int width, int height, std::mt19937& random) {
    auto image = Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16Float, static_cast<std::uint32_t>(width),
                                            static_cast<std::uint32_t>(height));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(image->row(static_cast<std::uint32_t>(y)));
        for (int x = 0; x < width; ++x) {
            const float kind = unit(random);
            const float alpha = kind < 0.7f ? unit(random) : kind < 0.9f ? 1.0f : 0.0f;
            for (int c = 0; c < 4; ++c) {
                float value = c == 3 ? alpha : alpha * unit(random);
                if (kind > 0.97f) value = unit(random) * 40.0f - 4.0f;
                row[4 * x + c] = kind > 0.95f && kind <= 0.97f ? std::uint16_t{0x8000} : EffectTest::floatToHalf(value);
            }
        }
    }
    return image;
}

// A shrunk, upright draw of a half-float image held on the processor onto a frame held there is
// made there, with the bytes of the rasteriser's draw: over random texels, sizes, phases between
// pixels, opacities and places partly off the frame (where the taps leave the image through the
// border sampler), for the square grids of two and three taps, whose shader forms know the grid,
// and for wider and oblong grids, which the form with the loop takes.
TEST_F(OutputDraw, AShrunkDrawOnTheProcessorIsTheRasterisersBytes) {
    if (!Media::ProcessorSample::supported()) GTEST_SKIP() << "no AVX2, F16C and FMA";
    constexpr int frameWidth = 320, frameHeight = 240;
    std::mt19937 random(20261218);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 80; ++round) {
        const int width = 8 + static_cast<int>(unit(random) * 420), height = 8 + static_cast<int>(unit(random) * 300);
        // Footprints of 1.05 to 2.95 texels take grids of two, 3.05 to 4.95 grids of three, and
        // wider ones up to 16; some draws are squeezed on one axis, to grids of other counts there
        // (one under 1.05 texels).
        const float band = unit(random);
        const float footprint = band < 0.4f    ? 1.05f + 1.9f * unit(random)
                                : band < 0.75f ? 3.05f + 1.9f * unit(random)
                                               : 5.05f + 25.0f * unit(random);
        const float zoom = 1.0f / footprint;
        const float zoomY = round % 4 == 3 ? zoom * (0.4f + 2.2f * unit(random)) : zoom;
        const float drawnWidth = static_cast<float>(width) * zoom, drawnHeight = static_cast<float>(height) * zoomY;
        const float x = (unit(random) - 0.5f) * (frameWidth + drawnWidth);
        const float y = (unit(random) - 0.5f) * (frameHeight + drawnHeight);
        const float alpha = round % 3 == 0 ? 1.0f : unit(random);
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " zoom " + std::to_string(zoom) + ", " +
                     std::to_string(zoomY) + " at " + std::to_string(x) + ", " + std::to_string(y) + " alpha " +
                     std::to_string(alpha));
        const auto texels = randomHalves(width, height, random);
        const auto beneath = randomHalves(frameWidth, frameHeight, random);
        std::shared_ptr<Media::ImageBuffer> drawn[2];
        for (const bool held : {false, true}) {
            bool stillHeld = false;
            drawn[held ? 1 : 0] =
                drawnOver(*output, context, texels, beneath, held, {x, y, zoom, zoomY, alpha}, &stillHeld);
            // Made on the processor, the frame still holds its texels there.
            EXPECT_EQ(stillHeld, held);
        }
        const auto difference = halfDifference(*drawn[0], *drawn[1]);
        EXPECT_EQ(difference.channels, 0) << "by up to " << difference.steps << " half-float steps";
    }
}

// Rows made in any order, on several threads at once.
class RowsAnyOrder final : public Media::RowsOnUse {
public:
    explicit RowsAnyOrder(std::shared_ptr<const Media::ImageBuffer> image)
        : RowsOnUse(image->format, image->width, image->height), image_(std::move(image)) {}
    void writeRows(Media::ImageBuffer& target, std::uint32_t first, std::uint32_t end,
                   std::uint32_t targetRow) const override {
        for (std::uint32_t y = first; y < end; ++y, ++targetRow)
            std::copy_n(image_->row(y), std::size_t{width} * 8, target.row(targetRow));
    }

private:
    std::shared_ptr<const Media::ImageBuffer> image_;
};

// Wherever rows say they hold one texel, every texel of theirs is that one; and they say so for
// some rows but not all of a range that mixes them.
void expectOneTexelWhereSaid(const Media::RowsOnUse& rows) {
    auto row = Media::ImageBuffer::create(rows.format, rows.width, 1);
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        const auto texel = rows.oneTexel(y, y + 1);
        if (!texel) {
            EXPECT_FALSE(rows.oneTexel(0, rows.height)) << "row " << y;
            continue;
        }
        rows.writeRows(*row, y, y + 1, 0);
        const auto* texels = reinterpret_cast<const std::uint64_t*>(row->row(0));
        EXPECT_EQ(std::count(texels, texels + rows.width, *texel), rows.width) << "row " << y;
    }
}

// Colours drawn over a clear leave the rows they cover to be made, and the rows above and below
// the clear's texel; checked row by row against the rows made.
TEST(OutputDrawRows, ColoursOverAClearLeaveOneTexelOnlyOutsideTheirRows) {
    if (!Media::ProcessorDraw::supported()) GTEST_SKIP() << "no AVX2 and F16C";
    auto colours = Media::ImageBuffer::create(Media::DxgiFormat::R32G32B32A32Float, 10, 6);
    for (std::uint32_t y = 0; y < 6; ++y) {
        auto* texel = reinterpret_cast<float*>(colours->row(y));
        std::fill(texel, texel + 40, 0.5f);
    }
    const auto filled = Media::ProcessorDraw::filledRows(32, 20, {0x3000, 0x3400, 0x3800, 0x3c00});
    const auto rows = Media::ProcessorDraw::colourRows(filled, colours, {5, 7}, {5, 7, 15, 13}, 0.75f);
    for (std::uint32_t y = 0; y < 20; ++y) EXPECT_EQ(rows->oneTexel(y, y + 1).has_value(), y < 7 || y >= 13);
    EXPECT_FALSE(rows->oneTexel(6, 8));
    EXPECT_FALSE(rows->oneTexel(12, 14));
    EXPECT_TRUE(rows->oneTexel(13, 20));
    expectOneTexelWhereSaid(*rows);
}

// A shrunk draw on the processor over a frame that owes rows (made in order or not) or a clear goes
// with the rows as they are made, band by band, and leaves the bytes of the same draw over the
// frame's pixels: read whole as half floats and read as opaque bytes in bands, over random texels,
// odd sizes, grids of two, three and more taps, and places partly off the frame, where the bands'
// edges cut through the draw.
TEST_F(OutputDraw, AShrunkDrawOverOwedRowsOrAClearIsTheDrawOverPixels) {
    if (!Media::ProcessorSample::supported()) GTEST_SKIP() << "no AVX2, F16C and FMA";
    constexpr int frameWidth = 317, frameHeight = 239;
    std::mt19937 random(20261219);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    enum Frame { pixels, inOrder, anyOrder, cleared };
    for (int round = 0; round < 24; ++round) {
        const int width = 8 + static_cast<int>(unit(random) * 420), height = 8 + static_cast<int>(unit(random) * 300);
        const float footprint = round % 3 == 0   ? 1.05f + 1.9f * unit(random)
                                : round % 3 == 1 ? 3.05f + 1.9f * unit(random)
                                                 : 5.05f + 10.0f * unit(random);
        const float zoom = 1.0f / footprint;
        const float zoomY = round % 4 == 3 ? zoom * (0.4f + 2.2f * unit(random)) : zoom;
        const float x = (unit(random) - 0.5f) * (frameWidth + static_cast<float>(width) * zoom);
        const float y = (unit(random) - 0.5f) * (frameHeight + static_cast<float>(height) * zoomY);
        const float alpha = round % 2 == 0 ? 1.0f : unit(random);
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " zoom " + std::to_string(zoom) + ", " +
                     std::to_string(zoomY) + " at " + std::to_string(x) + ", " + std::to_string(y));
        const auto texels = randomHalves(width, height, random);
        // Over a clear the pixels beneath are the clear's texels.
        const float colour[4] = {0.125f, 0.1875f, 0.25f, round % 2 == 0 ? 1.0f : 0.5f};
        std::shared_ptr<Media::ImageBuffer> filled;
        std::shared_ptr<Media::ImageBuffer> drawn[4], read[4];
        for (const Frame frame : {pixels, inOrder, anyOrder, cleared}) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            Media::ResourceBuffer image(texels->width, texels->height);
            image.uploadOnFirstUse(texels, "test");
            Media::RenderBuffer target;
            target.createTexture2D(frameWidth, frameHeight);
            if (!filled) {
                const auto halves = target.clearHalves(colour);
                filled = Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16Float, frameWidth, frameHeight);
                for (int row = 0; row < frameHeight; ++row) {
                    auto* texel = reinterpret_cast<std::uint16_t*>(filled->row(static_cast<std::uint32_t>(row)));
                    for (int column = 0; column < frameWidth; ++column)
                        std::copy(halves.begin(), halves.end(), texel + 4 * column);
                }
            }
            if (frame == pixels)
                target.uploadOnFirstUse(filled, "test");
            else if (frame == inOrder)
                target.uploadOnFirstUse(std::make_shared<RowsInOrder>(filled), "test");
            else if (frame == anyOrder)
                target.uploadOnFirstUse(std::make_shared<RowsAnyOrder>(filled), "test");
            else
                target.clear(colour);
            place(context, target, {x, y, zoom, zoomY, alpha});
            output->drawObject3D(context, target, image);
            EXPECT_EQ(target.rowsOwed() != nullptr, frame != pixels);
            if (frame == cleared) expectOneTexelWhereSaid(*target.rowsOwed());
            read[frame] = target.readForImageBuffer(Media::DxgiFormat::B8G8R8X8Unorm, true).image();
            drawn[frame] = target.readBack("test");
        }
        for (const Frame frame : {inOrder, anyOrder, cleared}) {
            const auto difference = halfDifference(*drawn[pixels], *drawn[frame]);
            EXPECT_EQ(difference.channels, 0) << "frame " << frame << " by up to " << difference.steps << " steps";
            ASSERT_TRUE(read[pixels] && read[frame]);
            // Each row's pixels: the bytes past them in a row are the store's, never written.
            long rows = 0;
            for (std::uint32_t row = 0; row < read[frame]->height; ++row)
                rows += std::memcmp(read[pixels]->row(row), read[frame]->row(row), frameWidth * 4) != 0;
            EXPECT_EQ(rows, 0) << "frame " << frame;
        }
    }
}

TEST(OutputWithoutGpu, AnEffectBuiltWithoutTheDrawResourcesRefusesToDraw) {
    // Built before any test made the draw resources, or in a program without them.
    if (Media::DrawResources::exists()) GTEST_SKIP() << "the draw resources exist in this run";
    DrawingOutput output;
    EXPECT_THROW(output.setRenderState(nullptr, false, false), System::Exception);
}

} // namespace
