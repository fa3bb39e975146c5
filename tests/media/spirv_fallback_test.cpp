// Drivers without GL_ARB_gl_spirv load the same modules translated to GLSL.
#include "media/shader.h"
#include "tests/media/gpu_fixture.h"

namespace MediaTest {
namespace {

// Switches SPIR-V loading back on after the test, before the base class tears down.
class SpirvFallback : public GpuTest {
protected:
    void TearDown() override {
        service->setLoadsSpirv(true);
        GpuTest::TearDown();
    }
};

TEST_F(SpirvFallback, TranslatedShadersDrawTheSameImage) {
    // Set before compile, so that the module is loaded through the translation.
    service->setLoadsSpirv(false);
    Media::PixelShader shader;
    shader.compile("copy.hlsl", R"(
Texture2D source : register(t0);
SamplerState linearSampler : register(s0);
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
    return source.Sample(linearSampler, uv) * 0.5;
}
)",
                   "main");
    // Four different corners make a flipped or mirrored picture visible.
    const std::vector<std::array<float, 4>> corners = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    Media::ResourceBuffer input(*halfImage(2, 2, corners));
    Media::ResourceBuffer output(2, 2);
    shader.draw(output, input, nullptr);
    auto result = output.readImageBuffer();
    // Input and output have the same size, so linear sampling hits texel centres and does not mix
    // neighbours. Column 0 of row 1 is the third corner, blue, with all its channels halved, alpha
    // included.
    EXPECT_EQ(pixel(*result, 0, 1), (std::array<float, 4>{0, 0, 0.5f, 0.5f}));
    EXPECT_EQ(pixel(*result, 1, 0), (std::array<float, 4>{0, 0.5f, 0, 0.5f}));
}

} // namespace
} // namespace MediaTest
