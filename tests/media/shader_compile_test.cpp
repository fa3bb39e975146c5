// HLSL compiled at run time: constant buffers at HLSL offsets, storage images, dual-source
// blending, warnings as errors, reflection and includes.
#include "foundation/exception.h"
#include "media/constant_buffer_common.h"
#include "media/shader.h"
#include "tests/media/draw_fixture.h"
#include "tests/test_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace MediaTest {
namespace {

// Gives the tests a suite name of their own and adds no state; the service they bind resources
// through comes from GpuTest.
class ShaderCompileTest : public GpuTest {};

// Fills a raw block at hand-computed byte offsets and lets the shader multiply the values it finds
// there, so a member read from a wrong place shows up as a wrong pixel.
TEST_F(ShaderCompileTest, ConstantBufferMembersSitAtHlslOffsets) {
    constexpr const char* text = R"(
Texture2D source : register(t0);
SamplerState pointSampler : register(s0);
cbuffer Parameters : register(b0) {
    float4 unused[16];
    int count;      // offset 256
    float3 colour;  // offset 260: packed into the same register
};
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
    return float4(colour * count, 1) * source.Sample(pointSampler, uv);
}
)";
    Media::PixelShader shader;
    shader.compile("offsets.hlsl", text, "main");
    // Sixteen float4 take 256 bytes; count (4) and colour (12) fill one more 16-byte register
    // exactly, which gives 17 x 16 = 272.
    EXPECT_EQ(shader.reflection().constantBufferSize, 272u);
    // The block is plain bytes rather than a C++ struct, so the offsets tested are the ones
    // written here and not those of the C++ compiler's own packing.
    std::vector<std::uint8_t> block(272, 0);
    // Copied as integer bits: a shader that took these four bytes for a float would read a value
    // close to zero and the pixel would come out black.
    const int count = 2;
    const float colour[3] = {0.125f, 0.25f, 0.5f};
    std::memcpy(block.data() + 256, &count, 4);
    std::memcpy(block.data() + 260, colour, 12);
    Media::ConstantBufferCommon constants;
    constants.create(block.data(), block.size());
    // A white source pixel leaves the product colour * count unchanged by the texture sample.
    Media::ResourceBuffer source(*halfImage(1, 1, {{1, 1, 1, 1}}));
    Media::ResourceBuffer target(1, 1);
    shader.drawSourceWithConstants(target, source, &constants, nullptr);
    // 0.125, 0.25 and 0.5 doubled give 0.25, 0.5 and 1. All are sums of powers of two, so an exact
    // comparison is possible without a tolerance.
    EXPECT_EQ(pixel(*target.readImageBuffer(), 0, 0), (std::array<float, 4>{0.25f, 0.5f, 1.0f, 1.0f}));
}

// Members after arrays, structures and matrices pack into the unused room of their last
// register. The buffer is filled as scripts fill it, from a flat float list (float i holds i),
// so each channel of the result names the float that the shader read.
TEST_F(ShaderCompileTest, MembersAfterArraysAndStructuresPackLikeHlsl) {
    struct Case {
        // The cbuffer, preceded by any structure it uses; the test appends a main that returns the
        // expression in result.
        const char* declarations;
        const char* result;
        // Byte offsets of the cbuffer's members in declaration order, as reflection must report
        // them. Members inside a structure get no entry of their own: S has three fields, yet s
        // adds the single offset 16.
        std::vector<unsigned> offsets;
        // Indices into the flat float list, which are byte offsets divided by 4: mode at byte 52
        // is float 13.
        std::array<float, 4> floatsRead;
    };
    // Array elements start on 16-byte registers, but the last one is not padded. In the first case
    // w[2] sits at 16 + 2 x 16 = 48 (float 12), so mode follows at 52. In the last case the
    // column-major m has columns at 0, 16 and 32 and ends at 44, where z goes (float 11); the
    // row-major n has rows at 48 and 64, so n._23 is at 72 (float 18) and y at 76 (float 19).
    const Case cases[] = {
        {"cbuffer P : register(b0) { float4 a; float w[3]; float mode; };",
         "float4(mode, w[2], w[0], a.w)",
         {0, 16, 52},
         {13, 12, 4, 3}},
        // S takes 24 bytes: t shares its last register, u starts a new one and v packs after u.
        {"struct S { float3 p; float q; float2 r; };\n"
         "cbuffer P : register(b0) { float4 a; S s; float t; float2 u[2]; float2 v; };",
         "float4(t, u[1].y, v.y, s.r.y)",
         {0, 16, 40, 48, 72},
         {10, 17, 19, 9}},
        {"struct T { float2 a; float b; };\ncbuffer P : register(b0) { T list[2]; float after; };",
         "float4(list[1].b, after, list[1].a.x, list[0].b)",
         {0, 28},
         {6, 7, 4, 2}},
        // A vector never straddles a register: c moves to 16, d to 32.
        {"cbuffer P : register(b0) { float a; float2 b; float2 c; float3 d; };",
         "float4(b.y, c.x, d.z, a)",
         {0, 4, 16, 32},
         {2, 4, 10, 0}},
        {"cbuffer P : register(b0) { float3x3 m; float z; row_major float2x3 n; float y; };",
         "float4(z, y, m._33, n._23)",
         {0, 44, 48, 76},
         {11, 19, 10, 18}},
    };
    // The furthest member read ends at byte 80, float 19, so 64 floats cover every case with room
    // to spare.
    std::vector<float> flat(64);
    for (std::size_t i = 0; i < flat.size(); ++i) {
        flat[i] = static_cast<float>(i);
    }
    // One buffer serves all the cases, because only the shader's view of the bytes changes between
    // them.
    Media::ConstantBufferCommon constants;
    constants.create(flat.data(), flat.size() * sizeof(float));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declarations);
        std::string text = std::string(c.declarations) +
                           "\nfloat4 main(float4 position : SV_Position) : SV_Target { return " + c.result + "; }";
        Media::PixelShader shader;
        shader.compile("packing.hlsl", text, "main");
        // Reflection and drawing are checked separately: the first shows the offsets reported to
        // callers, the second the places the running shader really reads.
        EXPECT_EQ(shader.reflection().constantOffsets, c.offsets);
        Media::ResourceBuffer target(1, 1);
        shader.drawNoSource(target, &constants, nullptr);
        // Small whole numbers such as these are exact in half and full floats alike, so equality
        // holds without rounding.
        EXPECT_EQ(pixel(*target.readImageBuffer(), 0, 0), c.floatsRead);
    }
}

TEST_F(ShaderCompileTest, ComputeShaderWritesAHalfFloatImage) {
    constexpr const char* text = R"(
RWTexture2D<float4> target : register(u0);
[numthreads(8, 4, 1)]
void main(uint3 id : SV_DispatchThreadID) {
    target[id.xy] = float4(id.x, id.y, 0.5, 1);
}
)";
    Media::ComputeShader shader;
    shader.compile("fill.hlsl", text, "main");
    // The group size has to survive compilation, since dispatch counts groups and not pixels.
    EXPECT_EQ(shader.reflection().threadGroupSize, (std::array<unsigned, 3>{8, 4, 1}));
    Media::ResourceBuffer image(8, 4);
    // Slot 0 is the shader's register u0; the image must be bound before the dispatch that writes
    // it.
    service->setComputeUnorderedAccessView(0, image);
    // One group of 8 x 4 threads covers the 8 x 4 image exactly, one thread for each pixel.
    shader.dispatch(1, 1, 1);
    auto result = image.readImageBuffer();
    // Column 5 and row 3 differ, so swapped coordinates would show as (3, 5) instead of (5, 3).
    EXPECT_EQ(pixel(*result, 5, 3), (std::array<float, 4>{5, 3, 0.5f, 1}));
}

// A one-component view of a mask reads and writes the alpha channel, where masks keep their
// coverage (the mask's own read-back and sampling see alpha).
TEST_F(ShaderCompileTest, ScalarViewOfAMaskUsesItsAlpha) {
    constexpr const char* text = R"(
RWTexture2D<float> mask : register(u0);
[numthreads(4, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
    mask[id.xy] = id.x == 0 ? 0.2 : mask[id.xy] * 0.5 + 0.25;
}
)";
    Media::ComputeShader shader;
    shader.compile("mask.hlsl", text, "main");
    auto initial = Media::ImageBuffer::create(Media::DxgiFormat::A8Unorm, 4, 1);
    // As fractions these are 0, 0, 1 and 0.4. A view that read zero instead of the coverage would
    // turn the last three pixels into the same 64.
    const std::uint8_t coverage[4] = {0, 0, 255, 102};
    std::memcpy(initial->row(0), coverage, 4);
    Media::ResourceBuffer mask(4, 1, Media::DxgiFormat::A8Unorm);
    mask.upload(*initial, "test");
    service->setComputeUnorderedAccessView(0, mask);
    // A single group is four threads wide, the width of the mask, so each pixel is read and
    // written by its own thread and no order between threads matters.
    shader.dispatch(1, 1, 1);
    auto result = mask.readImageBuffer();
    const int expected[4] = {51, 64, 191, 115}; // 0.2, then 0, 1 and 0.4 halved plus a quarter
    for (int x = 0; x < 4; ++x) {
        // One step of tolerance covers the rounding to 8 bits: 0.45 x 255 is 114.75, for example,
        // and may be stored as 114 or 115.
        EXPECT_NEAR(result->row(0)[x], expected[x], 1) << "pixel " << x;
    }
}

// The first output is white, so after blending the target holds the second output itself and shows
// that it reached the blender as a factor, not as a second render target.
TEST_F(ShaderCompileTest, SecondColourOutputIsTheSecondBlendSource) {
    constexpr const char* text = R"(
struct Output { float4 colour : SV_Target0; float4 factor : SV_Target1; };
Output main(float4 position : SV_Position) {
    Output result;
    result.colour = float4(1, 1, 1, 1);
    result.factor = float4(0.25, 0.5, 0.75, 1);
    return result;
}
)";
    Media::PixelShader shader;
    shader.compile("dual.hlsl", text, "main");
    // Two outputs from a pixel shader are reported as dual-source, the property that the blend
    // state below depends on.
    EXPECT_TRUE(shader.reflection().dualSource);
    Media::BlendState multiply;
    multiply.enable = true;
    multiply.sourceColor = Media::Blend::Src1Color; // colour x second output
    // With a zero destination factor the target's earlier contents drop out, which is why it needs
    // no clearing first.
    multiply.destinationColor = Media::Blend::Zero;
    multiply.sourceAlpha = Media::Blend::One;
    multiply.destinationAlpha = Media::Blend::Zero;
    Media::ResourceBuffer target(1, 1);
    shader.drawNoSource(target, nullptr, &multiply);
    // Red is 1 x 0.25 + old x 0 = 0.25, and green and blue follow in the same way; alpha is the
    // first output's own 1.
    EXPECT_EQ(pixel(*target.readImageBuffer(), 0, 0), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
}

// Puts back the second sampler slot and the SPIR-V setting before the base class tears down. This
// also happens when an ASSERT leaves the test body early, since gtest still runs TearDown then.
class ShaderSamplers : public DrawTest {
protected:
    void TearDown() override {
        service->setSampler(1, nullptr);
        service->setLoadsSpirv(true);
        DrawTest::TearDown();
    }
};

// One texture sampled through two samplers (valid HLSL): each sampler sees the texture with its
// own addressing.
TEST_F(ShaderSamplers, OneTextureSampledThroughTwoSamplers) {
    constexpr const char* text = R"(
Texture2D source : register(t0);
SamplerState clampSampler : register(s0);
SamplerState borderSampler : register(s1);
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
    float2 beyond = uv + float2(1, 0);
    return float4(source.Sample(clampSampler, beyond).r, source.Sample(borderSampler, beyond).r,
                  source.Sample(borderSampler, uv).r, source.Sample(clampSampler, uv).r);
}
)";
    // The two samplers differ only outside the texture; inside it, point sampling gives the same
    // texel through both.
    service->setSampler(0, resources->samplerStates[6]); // point, clamp
    service->setSampler(1, resources->samplerStates[5]); // point, transparent border
    Media::ResourceBuffer input(*halfImage(2, 1, {{0.25f, 0, 0, 1}, {0.75f, 0, 0, 1}}));
    for (bool spirv : {true, false}) {
        SCOPED_TRACE(spirv ? "SPIR-V" : "translated to GLSL");
        service->setLoadsSpirv(spirv);
        Media::PixelShader shader;
        shader.compile("two_samplers.hlsl", text, "main");
        const auto& textures = shader.reflection().textures;
        // The single HLSL texture is listed once for each sampler it is used with. This must be an
        // ASSERT, because the next lines index both entries.
        ASSERT_EQ(textures.size(), 2u);
        // Both entries name register t0 as their source, so one bound image feeds the two pairs.
        EXPECT_EQ(textures[0].source, 0u);
        EXPECT_EQ(textures[1].source, 0u);
        // Distinct bindings are what keep the two addressing modes apart; with a shared one, both
        // samples would follow the same sampler.
        EXPECT_NE(textures[0].samplerBinding, textures[1].samplerBinding);
        Media::ResourceBuffer output(2, 1);
        shader.draw(output, input, nullptr);
        auto result = output.readImageBuffer();
        // The first pixel has u = 0.25. At 1.25 clamping gives the last texel, 0.75, and the
        // border gives 0; inside, both samplers read the first texel, 0.25.
        EXPECT_EQ(pixel(*result, 0, 0), (std::array<float, 4>{0.75f, 0, 0.25f, 0.25f}));
        EXPECT_EQ(pixel(*result, 1, 0), (std::array<float, 4>{0.75f, 0, 0.75f, 0.75f}));
    }
}

// The message is examined piece by piece, so the exception is caught by hand instead of with
// EXPECT_THROW.
TEST_F(ShaderCompileTest, WarningFailsWithTheCompilerText) {
    // An extension asked for with "warn" that the compiler lacks draws a warning.
    constexpr const char* text = "#extension GL_missing_feature : warn\n"
                                 "float4 main(float4 position : SV_Position) : SV_Target { return 1; }\n";
    Media::PixelShader shader;
    try {
        shader.compile("warn.hlsl", text, "main");
        // Reached only when compile returns; FAIL then ends the test.
        FAIL() << "compiled";
    } catch (const System::Exception& error) {
        std::string message = error.what();
        // The four searches cover the failed call, the shader's name, the compiler's own words and
        // the function that reported the failure.
        EXPECT_NE(message.find("D3DCompile() failed"), std::string::npos) << message;
        EXPECT_NE(message.find("warn.hlsl"), std::string::npos) << message;
        EXPECT_NE(message.find("extension not supported"), std::string::npos) << message;
        EXPECT_NE(message.find("Media::ShaderCompile::compileFromMemory"), std::string::npos) << message;
    }
    // A warning counts as a failed compile, so nothing was loaded into the new shader.
    EXPECT_FALSE(shader.isLoaded());
}

// The same drawNoSource call behaves differently by the inputs the shader declares: position
// alone, position with a texture coordinate, or a set for which no quad is drawn.
TEST_F(ShaderCompileTest, ReflectionChoosesTheQuadRoutine) {
    struct Case {
        const char* text;
        // Looked at only when drawsAtAll is true.
        bool drawsTextured;
        bool drawsAtAll;
    };
    // The last shader also wants COLOR0, which leaves it without a matching quad; the draw then
    // leaves the target alone and does not throw.
    const Case cases[] = {
        {"float4 main(float4 p : SV_Position) : SV_Target { return 0.5; }", false, true},
        {"float4 main(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target { return float4(uv, 0, 1); }", true,
         true},
        {"float4 main(float4 p : SV_Position, float2 uv : TEXCOORD0, float4 c : COLOR0) : SV_Target { return c * uv.x; "
         "}",
         false, false},
    };
    for (const Case& c : cases) {
        Media::PixelShader shader;
        shader.compile("routine.hlsl", c.text, "main");
        Media::ResourceBuffer target(2, 2);
        // No shader here outputs -1, so a pixel that still holds it was not drawn.
        target.clearUav(-1.0f);
        shader.drawNoSource(target, nullptr, nullptr);
        auto value = pixel(*target.readImageBuffer(), 1, 0);
        if (!c.drawsAtAll) {
            EXPECT_EQ(value[0], -1.0f) << c.text;
        } else if (c.drawsTextured) {
            EXPECT_EQ(value[0], 0.75f) << c.text; // u at the centre of column 1
            // Row 0 of two has its centre at v = 0.5 / 2 = 0.25, so v grows downwards from the
            // first row.
            EXPECT_EQ(value[1], 0.25f) << c.text;
        } else {
            EXPECT_EQ(value[0], 0.5f) << c.text;
        }
    }
}

// The shader's name doubles as a path: its folder is where includes are looked up and also the
// boundary they may not cross.
TEST_F(ShaderCompileTest, IncludesResolveOnlyInsideTheShaderFolder) {
    namespace fs = std::filesystem;
    const TestSupport::TempDir temp;
    const fs::path& root = temp.path();
    fs::create_directories(root / "script");
    std::ofstream(root / "script" / "inside.hlsli") << "float4 insideColour() { return 1; }\n";
    std::ofstream(root / "outside.hlsli") << "float4 outsideColour() { return 1; }\n";
    // No main.hlsl is written. The source is passed as text, and the name only supplies the
    // folder.
    std::string name = (root / "script" / "main.hlsl").string();
    EXPECT_NO_THROW(Media::ShaderCompile::compileFromMemory(
        name, "#include \"inside.hlsli\"\nfloat4 main() : SV_Target { return insideColour(); }", "main", "ps_5_0"));
    // The first file exists, holds valid HLSL and is not called by main, so the exception comes
    // from refusing the include and not from a missing file or bad code.
    for (const char* include : {"../outside.hlsli", "/etc/passwd"}) {
        std::string text = std::string("#include \"") + include + "\"\nfloat4 main() : SV_Target { return 1; }";
        EXPECT_THROW(Media::ShaderCompile::compileFromMemory(name, text, "main", "ps_5_0"), System::Exception)
            << include;
    }
}

// The shader declares three float4 inputs, yet POSITION and NORMAL are laid out as three floats
// and only COLOR keeps four. Vertex data has to follow this layout, not the HLSL types.
TEST_F(ShaderCompileTest, VertexInputLayoutStoresPositionsAsThreeFloats) {
    Media::VertexShader shader;
    // The inputs are summed so that each one is used and has a reason to appear in the layout.
    shader.loadFromMemory(Media::ShaderCompile::compileFromMemory(
        "layout.hlsl",
        "float4 main(float4 position : POSITION, float4 colour : COLOR, float4 normal : NORMAL) : SV_Position {"
        " return position + colour + normal; }",
        "main", "vs_5_0"));
    const auto& layout = shader.inputLayout();
    ASSERT_EQ(layout.size(), 3u);
    EXPECT_EQ(layout[0].format, Media::DxgiFormat::R32G32B32Float);
    EXPECT_EQ(layout[1].format, Media::DxgiFormat::R32G32B32A32Float);
    EXPECT_EQ(layout[2].format, Media::DxgiFormat::R32G32B32Float);
}

} // namespace
} // namespace MediaTest

namespace MediaTest {
namespace {

// Compiling and loading fail differently: a compile error leaves the loaded shader in place, while
// a module that cannot be loaded leaves the object empty.
TEST_F(ShaderCompileTest, FailedCompileKeepsTheShaderAndFailedLoadEmptiesIt) {
    Media::PixelShader shader;
    shader.compile("ok.hlsl", "float4 main(float4 p : SV_Position) : SV_Target { return 0.5; }", "main");
    EXPECT_THROW(shader.compile("bad.hlsl", "float4 main( : SV_Target { return 0.5; }", "main"), System::Exception);
    EXPECT_TRUE(shader.isLoaded()); // compiling failed before anything was loaded
    // Valid code of the wrong kind: it compiles as a compute shader and is refused only when a
    // pixel shader tries to load it.
    auto compute =
        Media::ShaderCompile::compileFromMemory("cs.hlsl", "[numthreads(1, 1, 1)] void main() {}", "main", "cs_5_0");
    EXPECT_THROW(shader.loadFromMemory(compute), System::Exception);
    EXPECT_FALSE(shader.isLoaded());
    Media::ResourceBuffer target(2, 2);
    // 0.25 differs from the 0.5 of the shader loaded earlier, so the final check would notice if
    // that shader were still being drawn.
    target.clearUav(0.25f);
    // Drawing with an empty shader is allowed and leaves the target as it was.
    shader.drawNoSource(target, nullptr, nullptr);
    EXPECT_EQ(pixel(*target.readImageBuffer(), 0, 0)[0], 0.25f);
}

} // namespace
} // namespace MediaTest
