// Images are stored top row first and drawn with Direct3D's conventions: a quad drawn from an
// image gives the image back unflipped, and the pixel position counts rows from the top.
#include "media/shader.h"
#include "tests/media/gpu_fixture.h"

namespace MediaTest {
namespace {

constexpr const char* copyShader = R"(
Texture2D source : register(t0);
SamplerState linearSampler : register(s0);
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
    return source.Sample(linearSampler, uv);
}
)";

constexpr const char* positionShader = R"(
float4 main(float4 position : SV_Position) : SV_Target {
    return float4(position.x, position.y, 0, 1);
}
)";

class Orientation : public GpuTest {};

TEST_F(Orientation, FullScreenQuadRoundTripKeepsEveryCorner) {
    const std::vector<std::array<float, 4>> corners = {
        {1, 0, 0, 1},
        {0, 1, 0, 1}, // top-left red, top-right green
        {0, 0, 1, 1},
        {1, 1, 0, 1}, // bottom-left blue, bottom-right yellow
    };
    auto source = halfImage(2, 2, corners);
    Media::ResourceBuffer input(*source);
    Media::ResourceBuffer output(2, 2);
    Media::PixelShader shader;
    shader.compile("copy.hlsl", copyShader, "main");
    shader.draw(output, input, nullptr);
    auto result = output.readImageBuffer();
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 2; ++x) {
            EXPECT_EQ(pixel(*result, x, y), corners[y * 2 + x]) << "pixel " << x << "," << y;
        }
    }
}

TEST_F(Orientation, PixelPositionHasRowZeroAtTheTop) {
    Media::ResourceBuffer output(3, 2);
    Media::PixelShader shader;
    shader.compile("position.hlsl", positionShader, "main");
    shader.drawNoSource(output, nullptr, nullptr);
    auto result = output.readImageBuffer();
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 3; ++x) {
            auto value = pixel(*result, x, y);
            EXPECT_FLOAT_EQ(value[0], x + 0.5f);
            EXPECT_FLOAT_EQ(value[1], y + 0.5f);
        }
    }
}

} // namespace
} // namespace MediaTest
