// The built-in image shaders on a small odd-sized image against CPU computations of what each one
// is meant to give, and the pixel compute shaders' blend table.
#include "media/constant_buffer_common.h"
#include "media/shader_disk_cache.h"
#include "media/yuv_format.h"
#include "tests/media/draw_fixture.h"
#include "tests/test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace MediaTest {
namespace {

// Both sides are odd on purpose for the halving case: (17 + 1) / 2 by (13 + 1) / 2 gives 9 x 7,
// and output column 8 then reads columns 16 and 17, of which the second is outside. Other cases
// have results worked out for these sizes, such as the last pixel (16, 12) in the compute test.
constexpr int width = 17;
constexpr int height = 13;

// Premultiplied colours with exact half values; every ninth alpha is 0, some with colour left in
// (not valid premultiplied, as a careless producer would leave them).
Rgba sourcePixel(int x, int y) {
    // The remainder runs from 0 to 8, so alpha is a whole number of eighths. 7 and 9 share no
    // factor, so nine neighbours in a row have nine different alphas; pixel (1, 0) gets 7 / 8 =
    // 0.875.
    float a = static_cast<float>((x * 7 + y * 3) % 9) / 8.0f;
    // The fraction stays below 1, so no colour exceeds its alpha. The product is at most 248 /
    // 256, which a half holds exactly: part(3) at (1, 0) is 0.875 * 3 / 32 = 21 / 256.
    auto part = [&](int k) { return a * static_cast<float>((x * k + y * (k + 2)) % 32) / 32.0f; };
    // Comparing with 0 exactly is fine because a remainder of 0 gives exactly 0. Pixel (0, 0)
    // keeps colour under alpha 0, while (3, 2), with 27 % 9 = 0 and an odd column, is empty.
    if (a == 0.0f) {
        return x % 2 == 0 ? Rgba{0.25f, 0.5f, 0.125f, 0.0f} : Rgba{0, 0, 0, 0};
    }
    return {part(3), part(5), part(11), a};
}

// Values outside 0..1 for the clamping shaders.
Rgba wildPixel(int x, int y) {
    // The range is -0.5 to 127 / 64 - 0.5 = 1.484375 in steps of 1 / 64, so both ends of a clamp
    // are tried with exact half values. Alpha is made the same way and may be negative or above 1.
    auto v = [&](int k) { return static_cast<float>((x * k + y * 5 + k) % 128) / 64.0f - 0.5f; };
    return {v(3), v(7), v(13), v(17)};
}

// Alpha is scaled along with the colours, which keeps a premultiplied pixel premultiplied.
Rgba scale(Rgba c, float k) { return {c[0] * k, c[1] * k, c[2] * k, c[3] * k}; }
// The weights add up to 1, so white gives 1. Alpha plays no part: a pixel with alpha 0 and colour
// left in it still has a luma above 0.
float luma(const Rgba& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

// One row of the table: which shader to draw, what to set before it, and how the CPU works out the
// same pixel. The name goes into the failure trace, since the test itself is known by its row
// number.
struct ShaderCase {
    const char* name;
    std::size_t shader;
    bool wild;
    // Empty for shaders that take no constants. The test checks this before the call, as calling
    // an empty std::function throws.
    std::function<void(Shader::BuiltinShaderSet&)> constants;
    // Gets the whole source and not one pixel, because the offset and reduction rows read other
    // positions than their own.
    std::function<Rgba(const FloatImage&, int, int)> expected;
};

template <typename Block>
std::function<void(Shader::BuiltinShaderSet&)> with(Block block) {
    // The block is captured by value: the table is static and outlives the temporary passed in by
    // each row. The constants reach the shader set when the test calls this, not when the table is
    // built.
    return [block](Shader::BuiltinShaderSet& set) { set.setConstants(block); };
}

// Built at the first call and kept, so the size used for the parameter range and the row read by
// the test come from one table. A row inserted in the middle shifts the test numbers of the rows
// after it. Rows that expect transparent pixels outside the image read through at, those that
// expect a repeated edge through clamped.
const std::vector<ShaderCase>& shaderCases() {
    using namespace Shader;
    static const std::vector<ShaderCase> cases = {
        {"copy", Copy, false, nullptr, [](const FloatImage& s, int x, int y) { return s.at(x, y); }},
        {"fill", Fill, false, with(ColorConstants{{0.25f, 0.5f, 0.75f, 1.0f}}),
         [](const FloatImage&, int, int) {
             return Rgba{0.25f, 0.5f, 0.75f, 1.0f};
         }},
        {"white", White, false, nullptr,
         [](const FloatImage&, int, int) {
             return Rgba{1, 1, 1, 1};
         }},
        {"offset copy left: transparent outside", OffsetCopy, false, with(OffsetConstants{{-1, 0}}),
         [](const FloatImage& s, int x, int y) { return s.at(x - 1, y); }},
        {"offset copy down-right: transparent outside", OffsetCopy, false, with(OffsetConstants{{3, 2}}),
         [](const FloatImage& s, int x, int y) { return s.at(x + 3, y + 2); }},
        {"clamped offset copy left: edge repeated", OffsetCopyClamped, false, with(OffsetConstants{{-1, 0}}),
         [](const FloatImage& s, int x, int y) { return s.clamped(x - 1, y); }},
        {"clamped offset copy down-right: edge repeated", OffsetCopyClamped, false, with(OffsetConstants{{3, 2}}),
         [](const FloatImage& s, int x, int y) { return s.clamped(x + 3, y + 2); }},
        {"tint by alpha", TintAlpha, false, with(ColorConstants{{0.5f, 0.25f, 1.0f, 1.0f}}),
         [](const FloatImage& s, int x, int y) {
             // The source colour is ignored and its alpha scales the whole constant: alpha 0.5
             // gives {0.25, 0.125, 0.5, 0.5}.
             return scale({0.5f, 0.25f, 1.0f, 1.0f}, s.at(x, y)[3]);
         }},
        {"opacity", Opacity, false, with(OpacityConstants{0.75f}),
         [](const FloatImage& s, int x, int y) { return scale(s.at(x, y), 0.75f); }},
        {"offset opacity", OffsetOpacity, false, with(OffsetOpacityConstants{0.5f, 0, {2, -3}}),
         [](const FloatImage& s, int x, int y) { return scale(s.at(x + 2, y - 3), 0.5f); }},
        {"premultiply", Premultiply, false, nullptr,
         [](const FloatImage& s, int x, int y) {
             Rgba c = s.at(x, y);
             // The source is already premultiplied, so this multiplies by alpha a second time; the
             // case checks the arithmetic and not a meaningful picture. Alpha itself is kept.
             return Rgba{c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]};
         }},
        {"straight alpha: alpha 0 gives 0", StraightAlpha, false, nullptr,
         [](const FloatImage& s, int x, int y) {
             Rgba c = s.at(x, y);
             // Pixel (0, 0) has colour with alpha 0, where a plain division would give infinity.
             // The expected result drops that colour.
             return c[3] > 0 ? Rgba{c[0] / c[3], c[1] / c[3], c[2] / c[3], c[3]} : Rgba{0, 0, 0, 0};
         }},
        {"opaque", Opaque, false, nullptr,
         [](const FloatImage& s, int x, int y) {
             Rgba c = s.at(x, y);
             // The colour is not divided by the old alpha, so pixel (0, 0) turns from invisible
             // into an opaque {0.25, 0.5, 0.125}.
             return Rgba{c[0], c[1], c[2], 1.0f};
         }},
        {"valid premultiplied", ValidPremultiplied, true, nullptr,
         [](const FloatImage& s, int x, int y) {
             Rgba c = s.at(x, y);
             // Alpha is raised to 0 first, because it is the upper limit of the clamps below and
             // std::clamp is undefined when that is less than the lower one. There is no cap at 1:
             // an alpha of 1.25 stays and lets colours reach 1.25, while a negative alpha turns
             // the whole pixel to 0.
             float a = std::max(c[3], 0.0f);
             return Rgba{std::clamp(c[0], 0.0f, a), std::clamp(c[1], 0.0f, a), std::clamp(c[2], 0.0f, a), a};
         }},
        {"saturate", Saturate, true, nullptr,
         [](const FloatImage& s, int x, int y) {
             Rgba c = s.at(x, y);
             // The loop covers alpha too, and each channel is limited by itself, so a colour may
             // still end up larger than its alpha.
             for (float& v : c) {
                 v = std::clamp(v, 0.0f, 1.0f);
             }
             return c;
         }},
        {"horizontal average of 3 from column 3x-1", ReduceHorizontal, false, with(ReductionConstants{3, -1}),
         [](const FloatImage& s, int x, int y) {
             Rgba sum{0, 0, 0, 0};
             for (int i = 0; i < 3; ++i) {
                 // Column 0 reads -1, 0 and 1, so the clamped edge counts twice. Column 5 reads 14
                 // to 16; from column 6 on all three reads lie past the right edge and give column
                 // 16, because the output is as wide as the source.
                 Rgba c = s.clamped(x * 3 - 1 + i, y);
                 for (int k = 0; k < 4; ++k) {
                     sum[k] += c[k] / 3.0f;
                 }
             }
             return sum;
         }},
        {"vertical average of 2 from row 2y+1", ReduceVertical, false, with(ReductionConstants{2, 1}),
         [](const FloatImage& s, int x, int y) {
             Rgba sum{0, 0, 0, 0};
             for (int i = 0; i < 2; ++i) {
                 // Row 0 averages rows 1 and 2, and row 5 averages 11 and 12. Row 6 would read 13
                 // and 14, both clamped to row 12.
                 Rgba c = s.clamped(x, y * 2 + 1 + i);
                 for (int k = 0; k < 4; ++k) {
                     sum[k] += c[k] / 2.0f;
                 }
             }
             return sum;
         }},
        {"bright pass", BrightPass, false, with(BrightPassConstants{0.2f, 2.0f, 0.6f}),
         [](const FloatImage& s, int x, int y) {
             Rgba c = s.at(x, y);
             // The weight is the luma above the threshold times the gain: luma 0.5 gives (0.5 -
             // 0.2) * 2 = 0.6. The colours are multiplied by it and capped at 0.6; alpha carries
             // the weight, capped at 1, and not the source alpha.
             float w = std::max(luma(c) - 0.2f, 0.0f) * 2.0f;
             return Rgba{std::min(c[0] * w, 0.6f), std::min(c[1] * w, 0.6f), std::min(c[2] * w, 0.6f),
                         std::min(w, 1.0f)};
         }},
        {"into exponential space", ToExponential, true, with(ExponentConstants{0.5f}),
         [](const FloatImage& s, int x, int y) {
             Rgba c = s.at(x, y);
             for (int k = 0; k < 3; ++k) {
                 // The clamp comes before the exponent, so results lie between e and e^1.5, about
                 // 2.718 to 4.482, and black becomes e and not 0. Alpha is left out of the loop
                 // and must pass through even outside 0..1.
                 c[k] = std::exp(std::clamp(c[k], 0.0f, 1.0f) * 0.5f + 1.0f);
             }
             return c;
         }},
    };
    return cases;
}

TEST_F(DrawTest, EveryBuiltinShaderIsLoaded) {
    for (std::size_t i = 0; i < Shader::BuiltinShaderSet::imageShaderCount; ++i) {
        EXPECT_TRUE(shaders().image(i).isLoaded()) << i;
    }
    EXPECT_TRUE(shaders().packedYuvToRgb().isLoaded());
    for (std::size_t i = 0; i < Shader::BuiltinShaderSet::computeShaderCount; ++i) {
        EXPECT_TRUE(shaders().compute(i).isLoaded()) << i;
    }
    // The image shaders read texels at the pixel position and draw the position-only quad; the
    // sampling ones draw the textured quad.
    EXPECT_TRUE(shaders().image(Shader::Copy).reflection().textures.empty() ||
                shaders().image(Shader::Copy).reflection().textures[0].samplerBinding < 0);
    // Any input with this semantic is enough, since the quad's position may be among the inputs as
    // well.
    for (std::size_t index : {Shader::Sample, Shader::LuminanceMatte}) {
        const auto& inputs = shaders().image(index).reflection().inputs;
        EXPECT_TRUE(std::any_of(inputs.begin(), inputs.end(), [](const auto& input) {
            return input.semantic == "TEXCOORD";
        })) << index;
    }
}

// With the program cache on, every built-in vertex and pixel shader links, on both paths, and the
// translated GLSL programs come back from the cache (the software driver crashed writing out
// programs made from SPIR-V).
TEST_F(DrawTest, EveryBuiltinShaderLinksAndComesBackWithTheProgramCacheOn) {
    // Declared before the cache that writes into it, and the cache is taken out of the service at
    // the end of the test, while the folder object still exists.
    TestSupport::TempDir dir;
    service->setProgramCache(std::make_unique<Media::ShaderDiskCache>(dir.str(), "program", "test driver"));
    // Read before the loop changes the setting, so the end of the test can put it back.
    const bool spirv = service->loadsSpirv();
    for (const char* round : {"SPIR-V", "GLSL linked", "GLSL from the cache"}) {
        SCOPED_TRACE(round);
        // Without driver support the first round falls back to GLSL too. Making a std::string of
        // one side compares the text and not the two pointers.
        service->setLoadsSpirv(round == std::string("SPIR-V") && spirv);
        // A new set each round makes the shaders again. The third round can thus find in the cache
        // what the second one linked; a set kept across rounds would not need to ask for it.
        Shader::BuiltinShaderSet set(*service);
        auto lock = service->lock();
        for (std::size_t i = 0; i < Shader::BuiltinShaderSet::objectVertexShaderCount; ++i) set.objectVertex(i).bind();
        for (std::size_t i = 0; i < Shader::BuiltinShaderSet::objectPixelShaderCount; ++i) set.objectPixel(i).bind();
        for (std::size_t i = 0; i < Shader::BuiltinShaderSet::imageShaderCount; ++i) set.image(i).bind();
        set.positionVertexShader.bind();
        set.texturedVertexShader.bind();
    }
    service->setProgramCache(nullptr);
    service->setLoadsSpirv(spirv);
    // The sets bound above are gone by now. The service skips a shader it believes is bound
    // already, so a leftover entry could make a later test draw without binding its own.
    service->currentVertexShader = nullptr;
    service->currentPixelShader = nullptr;
}

// The parameter is a row number of shaderCases, so each shader case passes or fails as a test of
// its own.
class BuiltinShaders : public DrawTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(BuiltinShaders, MatchTheCpuReference) {
    const ShaderCase& c = shaderCases()[GetParam()];
    SCOPED_TRACE(c.name);
    FloatImage source(width, height, c.wild ? wildPixel : sourcePixel);
    auto input = source.upload();
    Media::ResourceBuffer output(width, height);
    // Constants are set before the draw, which uses whatever the set holds at that time.
    if (c.constants) {
        c.constants(shaders());
    }
    shaders().image(c.shader).draw(output, *input, nullptr);
    EXPECT_TRUE(matches(readImage(output), [&](int x, int y) { return c.expected(source, x, y); }));
}

// The end of the range is not included, so the last parameter is size - 1. The type is spelled out
// because an int 0 and a size_t size would not agree on one.
INSTANTIATE_TEST_SUITE_P(Table, BuiltinShaders, ::testing::Range<std::size_t>(0, shaderCases().size()));

TEST_F(DrawTest, ExponentialSpaceRoundTripsThroughTheInverse) {
    FloatImage source(width, height, sourcePixel);
    auto input = source.upload();
    Media::ResourceBuffer exponential(width, height);
    Media::ResourceBuffer back(width, height);
    // Going in, a colour c becomes e^(2c + 1), at most e^3 or about 20.1. The source lies within
    // 0..1, so the clamp on the way in loses nothing.
    shaders().setConstants(Shader::ExponentConstants{2.0f});
    shaders().image(Shader::ToExponential).draw(exponential, *input, nullptr);
    // The way back takes the reciprocal factor: c = 0.5 was stored as e^2, its logarithm less 1 is
    // 1, and times 0.5 that is 0.5 again.
    shaders().setConstants(Shader::ExponentConstants{0.5f});
    shaders().image(Shader::FromExponential).draw(back, exponential, nullptr);
    // Halves of e^3 keep about three decimals, so the way back is looser.
    EXPECT_TRUE(matches(
        readImage(back), [&](int x, int y) { return source.at(x, y); }, 4e-3f));
}

TEST_F(DrawTest, YuvShadersApplyTheirRowsAndOffset) {
    FloatImage source(width, height, wildPixel);
    auto input = source.upload();
    // The matrix is not symmetric, so swapping rows and columns would show. Row 0 mixes two
    // channels, row 1 adds half of the fourth component, row 2 changes the sign and row 3 passes
    // the fourth component on.
    Media::YuvConversionBlock block{{{0.5f, 0.25f, 0, 0}, {0, 1, 0, 0.5f}, {0, 0, -1, 0}, {0, 0, 0, 1}},
                                    {0.125f, -0.25f, 0.5f, 0}};
    Media::ConstantBufferCommon constants;
    constants.create(&block, sizeof(block));
    Media::ResourceBuffer output(width, height);
    // Each output channel is one matrix row multiplied with the vector; the offset is left to the
    // callers because the two shaders add it at different points.
    auto apply = [&](const Rgba& v) {
        Rgba r{};
        for (int row = 0; row < 4; ++row) {
            r[row] = block.transform[row][0] * v[0] + block.transform[row][1] * v[1] + block.transform[row][2] * v[2] +
                     block.transform[row][3] * v[3];
        }
        return r;
    };
    shaders().image(Shader::YuvToRgb).drawSourceWithConstants(output, *input, &constants, nullptr);
    EXPECT_TRUE(matches(readImage(output), [&](int x, int y) {
        Rgba c = source.at(x, y);
        // Here the offset comes before the matrix, and the fourth component is 1 whatever the
        // source alpha. A colour {0.125, 0.5, 0} becomes {0.25, 0.25, 0.5, 1} and then {0.1875,
        // 0.75, -0.5, 1}.
        return apply({c[0] + block.offset[0], c[1] + block.offset[1], c[2] + block.offset[2], 1.0f + block.offset[3]});
    }));
    shaders().image(Shader::RgbToYuv).drawSourceWithConstants(output, *input, &constants, nullptr);
    EXPECT_TRUE(matches(readImage(output), [&](int x, int y) {
        Rgba c = source.at(x, y);
        // The other direction clamps first, then applies the matrix and adds the offset last. The
        // source alpha takes part this time, so it also reaches the second channel through the 0.5
        // in row 1.
        for (float& v : c) {
            v = std::clamp(v, 0.0f, 1.0f);
        }
        Rgba r = apply(c);
        for (int k = 0; k < 4; ++k) {
            r[k] += block.offset[k];
        }
        return r;
    }));
}

TEST_F(DrawTest, SamplingShadersUseTheSamplerAtSlotZero) {
    FloatImage source(width, height, sourcePixel);
    auto input = source.upload();
    Media::ResourceBuffer output(width, height);
    service->setSampler(0, resources->samplerStates[6]); // point, clamped
    shaders().image(Shader::Sample).draw(output, *input, nullptr);
    EXPECT_TRUE(matches(readImage(output), [&](int x, int y) { return source.at(x, y); }));

    // At 1:1 one filtered sample at the pixel centre is the texel itself.
    service->setSampler(0, resources->samplerStates[0]);
    shaders().setConstants(Shader::ResampleConstants{{1.0f, 1.0f}});
    shaders().image(Shader::Resample).draw(output, *input, nullptr);
    EXPECT_TRUE(matches(readImage(output), [&](int x, int y) { return source.at(x, y); }));

    // Halving: a 2 x 2 grid per pixel lands on texel centres and averages each 2 x 2 block; the
    // odd last column and row average with the transparent border.
    Media::ResourceBuffer half((width + 1) / 2, (height + 1) / 2);
    shaders().setConstants(Shader::ResampleConstants{{2.0f, 2.0f}});
    shaders().image(Shader::Resample).draw(half, *input, nullptr);
    EXPECT_TRUE(matches(readImage(half), [&](int x, int y) {
        Rgba sum{0, 0, 0, 0};
        for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
                // The half image is 9 x 7, so column 8 reads columns 16 and 17, and row 6 reads
                // rows 12 and 13. Outside texels add nothing but still count in the division by 4:
                // the corner keeps a quarter of its one real texel.
                Rgba c = source.at(x * 2 + dx, y * 2 + dy);
                for (int k = 0; k < 4; ++k) {
                    sum[k] += c[k] / 4.0f;
                }
            }
        }
        return sum;
    }));
    // The service is shared with other tests, so the slot is emptied again.
    service->setSampler(0, nullptr);
}

TEST_F(DrawTest, LuminanceMatteRisesSmoothlyBetweenTheLimits) {
    FloatImage source(width, height, sourcePixel);
    auto input = source.upload();
    Media::ResourceBuffer output(width, height);
    service->setSampler(0, resources->samplerStates[6]);
    // The second pair has equal limits: the width of the ramp is 0, and the matte must become a
    // hard step instead of dividing by 0.
    for (auto [low, high] : {std::pair{0.25f, 0.75f}, std::pair{0.5f, 0.5f}}) {
        SCOPED_TRACE(low);
        shaders().setConstants(Shader::LuminanceMatteConstants{low, high, {1.0f, 1.0f}});
        shaders().image(Shader::LuminanceMatte).draw(output, *input, nullptr);
        EXPECT_TRUE(matches(readImage(output), [&](int x, int y) {
            // Luma is inverted, so dark pixels give a high matte. With limits 0.25 and 0.75, luma
            // 0.625 gives level 0.125 and t = 0.25.
            float level = 1.0f - luma(source.at(x, y)) - low;
            float t = high != low ? std::clamp(level / (high - low), 0.0f, 1.0f) : (level >= 0 ? 1.0f : 0.0f);
            // The smooth curve is flat at both ends: t = 0.25 gives 0.0625 * 2.5 = 0.15625, and t
            // = 0.5 stays 0.5. Colour is 0 throughout.
            return Rgba{0, 0, 0, t * t * (3 - 2 * t)};
        }));
    }
    service->setSampler(0, nullptr);
}

TEST_F(DrawTest, TwoSourcesWithBlendStateFourMixTheBackdropByTheSecondAlpha) {
    FloatImage backdrop(width, height, sourcePixel);
    FloatImage mixer(width, height, wildPixel);
    FloatImage frame(width, height, [](int x, int y) { return Rgba{0.5f, 0.25f, (x + y) / 32.0f, 1.0f}; });
    auto first = backdrop.upload();
    auto second = FloatImage(width, height, [&](int x, int y) {
                      Rgba c = mixer.at(x, y);
                      // Only alpha is limited, as it serves as the mixing factor. The mixer's
                      // colours stay out of range, and the expected result does not use them.
                      c[3] = std::clamp(c[3], 0.0f, 1.0f);
                      return c;
                  }).upload();
    auto target = frame.upload();
    shaders().image(Shader::TwoSources).drawTwoSourcesToBuffer(*target, *first, *second, resources->blendStates[4]);
    EXPECT_TRUE(matches(readImage(*target), [&](int x, int y) {
        float a = std::clamp(mixer.at(x, y)[3], 0.0f, 1.0f);
        Rgba b = backdrop.at(x, y), f = frame.at(x, y);
        Rgba r;
        for (int k = 0; k < 4; ++k) {
            // The frame already in the target is one side of the mix, and alpha is mixed like the
            // colours. With a = 0.25, a backdrop of 1 over a frame of 0.5 gives 0.75 + 0.125 =
            // 0.875.
            r[k] = b[k] * (1 - a) + f[k] * a;
        }
        return r;
    }));
}

// The compute shaders write one pixel; every other pixel stays.
struct ComputeCase {
    std::size_t shader;
    int blend;
};

// d is the pixel already there and p the one being written. Modes 0 to 3 share the same alpha, the
// usual coverage of two layers: 0.5 and 0.5 give 0.75.
Rgba combine(Rgba d, Rgba p, int blend) {
    float over = d[3] * (1 - p[3]) + p[3];
    switch (blend) {
    case 0: return {d[0] * (1 - p[3]) + p[0], d[1] * (1 - p[3]) + p[1], d[2] * (1 - p[3]) + p[2], over};
    case 1: return {d[0] + p[0], d[1] + p[1], d[2] + p[2], over};
    // The difference is not stopped at 0, so a dark pixel is expected to go negative.
    case 2: return {d[0] - p[0], d[1] - p[1], d[2] - p[2], over};
    case 3:
        // Multiplying applies to the part p covers and leaves the rest of d: d = 0.5, p = 0.25
        // with alpha 0.5 gives 0.25 + 0.125 = 0.375.
        return {d[0] * (1 - p[3]) + d[0] * p[0], d[1] * (1 - p[3]) + d[1] * p[1], d[2] * (1 - p[3]) + d[2] * p[2],
                over};
    // Numbers outside 0 to 3 replace the pixel, alpha included; the table tries -1, 4, 7 and 9.
    default: return p;
    }
}

class ComputeShaders : public DrawTest, public ::testing::WithParamInterface<ComputeCase> {};

TEST_P(ComputeShaders, CombineOnePixelByBlendMode) {
    auto [index, blend] = GetParam();
    FloatImage before(width, height, sourcePixel);
    FloatImage other(width, height, [](int x, int y) { return Rgba{x / 32.0f, y / 16.0f, 0.25f, 0.5f}; });
    auto dst = before.upload();
    auto src = other.upload();
    const Rgba color{0.25f, 0.5f, 0.125f, 0.5f};
    // The target is the last pixel of the image, and the source position differs in both
    // coordinates, so mixing them up would show. The source image has alpha 0.5 at the first and
    // 0.75 at the second, so neither side of a blend is empty.
    const int dstX = 16, dstY = 12, srcX = 3, srcY = 4;
    Media::ConstantBufferCommon constants;
    // The two kinds of shader take different blocks: one carries the colour itself, the other the
    // position to read it from.
    if (index == Shader::PutPixel) {
        Shader::PutPixelConstants block{{color[0], color[1], color[2], color[3]}, {dstX, dstY}, blend, 0};
        constants.create(&block, sizeof(block));
    } else {
        Shader::CopyPixelConstants block{{dstX, dstY}, {srcX, srcY}, blend, {}};
        constants.create(&block, sizeof(block));
    }
    {
        // The lock is held from binding to dispatch, so no other thread that takes it can change
        // the bindings in between. It is let go before the image is read back.
        auto lock = service->lock();
        constants.bind(0);
        service->setComputeUnorderedAccessView(0, *dst);
        if (index == Shader::CopyPixelFrom) {
            service->setComputeUnorderedAccessView(1, *src);
        }
        shaders().compute(index).dispatch(1, 1, 1);
    }
    // The pixel before blending: the constant colour, a pixel of the target itself, or one of the
    // second image.
    Rgba written = index == Shader::PutPixel    ? color
                   : index == Shader::CopyPixel ? before.at(srcX, srcY)
                                                : other.at(srcX, srcY);
    EXPECT_TRUE(matches(readImage(*dst), [&](int x, int y) {
        return x == dstX && y == dstY ? combine(before.at(x, y), written, blend) : before.at(x, y);
    }));
}

INSTANTIATE_TEST_SUITE_P(Table, ComputeShaders,
                         ::testing::Values(ComputeCase{0, -1}, ComputeCase{0, 0}, ComputeCase{0, 1}, ComputeCase{0, 2},
                                           ComputeCase{0, 3}, ComputeCase{0, 7}, ComputeCase{1, -1}, ComputeCase{1, 0},
                                           ComputeCase{1, 1}, ComputeCase{1, 2}, ComputeCase{1, 3}, ComputeCase{1, 9},
                                           ComputeCase{2, -1}, ComputeCase{2, 0}, ComputeCase{2, 1}, ComputeCase{2, 2},
                                           ComputeCase{2, 3}, ComputeCase{2, 4}));

} // namespace
} // namespace MediaTest
