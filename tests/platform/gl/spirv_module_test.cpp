// The SPIR-V rewrite for OpenGL and the reflection read from it (no GL context needed).
#include "platform/gl/shader_compiler.h"
#include "platform/gl/spirv_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Compiles the entry point "main". A failed compile is recorded with its message but does not stop
// the test, since a fatal assertion can't be used in a function that returns a value.
std::vector<std::uint32_t> compileHlsl(Gl::ShaderStage stage, const char* text) {
    Gl::CompileOutput output = Gl::compileShader(Gl::ShaderLanguage::Hlsl, stage, "test.hlsl", text, "main");
    EXPECT_TRUE(output.succeeded) << output.message;
    return output.words;
}

// The opcodes of a module, for checking what the rewrite removed.
std::vector<unsigned> opcodes(const std::vector<std::uint32_t>& words) {
    std::vector<unsigned> result;
    // A SPIR-V header is five words long. After it, each instruction's first word holds its length
    // in words in the high half and its opcode in the low half: 0x0004003B is opcode 59 and moves
    // on by 4. The words must be a well-formed module, as a length of 0 would never advance.
    for (std::size_t at = 5; at < words.size(); at += words[at] >> 16) {
        result.push_back(words[at] & 0xFFFF);
    }
    return result;
}

bool has(const std::vector<unsigned>& list, unsigned value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

TEST(SpirvModule, InputsArePlacedBySemanticAndSamplersCombined) {
    auto words = compileHlsl(Gl::ShaderStage::Fragment, R"(
Texture2D first : register(t0);
Texture2D second : register(t1);
Texture2D loaded : register(t2);
SamplerState clampSampler : register(s0);
SamplerState wrapSampler : register(s3);
float4 main(float4 position : SV_Position, float4 colour : COLOR0, float2 uv : TEXCOORD1) : SV_Target {
    return first.Sample(clampSampler, uv) + second.Sample(wrapSampler, uv) * colour
         + loaded.Load(int3(position.xy, 0));
}
)");
    Gl::SpirvModule module(words, Gl::ShaderLanguage::Hlsl);
    const auto& info = module.reflection();
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(info.inputs.size(), 3u);
    EXPECT_EQ(info.inputs[0].semantic, "SV_Position");
    // A system value such as SV_Position takes no location, which reads as -1.
    EXPECT_EQ(info.inputs[0].location, -1);
    EXPECT_EQ(info.inputs[1].semantic, "COLOR");
    // The location comes from the semantic, not from the order of declaration: COLOR0 is declared
    // before TEXCOORD1 but lands at 8, while TEXCOORD1 lands at 1.
    EXPECT_EQ(info.inputs[1].location, 8);
    EXPECT_EQ(info.inputs[2].semantic, "TEXCOORD");
    EXPECT_EQ(info.inputs[2].semanticIndex, 1u);
    EXPECT_EQ(info.inputs[2].location, 1);
    EXPECT_EQ(info.inputs[2].components, 2u);
    ASSERT_EQ(info.textures.size(), 3u);
    EXPECT_EQ(info.textures[0].samplerBinding, 0);
    EXPECT_EQ(info.textures[1].binding, 1u);
    // The sampler is found from its use in the code: second is sampled with wrapSampler, which
    // sits in register s3.
    EXPECT_EQ(info.textures[1].samplerBinding, 3);
    // Load takes no sampler, so this texture is paired with none.
    EXPECT_EQ(info.textures[2].samplerBinding, -1);
    // These are the rewritten words, not the compiler's output passed in above.
    auto ops = opcodes(module.words());
    // 5632 is OpDecorateString, which carries the HLSL semantic names. They are gone from the
    // words but were kept in the reflection checked above.
    EXPECT_FALSE(has(ops, 5632)) << "semantic decorations left";
    // 100 is OpImage. Once textures are combined with samplers, Load must first take the plain
    // image out of the pair.
    EXPECT_TRUE(has(ops, 100)) << "no image taken from a combined sampler";
    // 86 is OpSampledImage, which joins a separate texture and sampler at the point of use.
    EXPECT_FALSE(has(ops, 86)) << "separate sampler use left";
}

TEST(SpirvModule, StorageImagesTakeTheBoundFormat) {
    auto words = compileHlsl(Gl::ShaderStage::Compute, R"(
RWTexture2D<float4> colour : register(u0);
RWTexture2D<float> depth : register(u2);
[numthreads(16, 8, 1)]
void main(uint3 id : SV_DispatchThreadID) { colour[id.xy] = depth[id.xy]; }
)");
    Gl::SpirvModule module(words, Gl::ShaderLanguage::Hlsl);
    const auto& info = module.reflection();
    EXPECT_EQ(info.threadGroupSize, (std::array<unsigned, 3>{16, 8, 1}));
    ASSERT_EQ(info.storageImages.size(), 2u);
    // The keys are the bindings, here registers u0 and u2, not positions in the list.
    auto specialised = module.specialise({{0, Gl::ImageFormat::Rgba16f}, {2, Gl::ImageFormat::R32f}});
    // Reading the specialised words as a new module shows that the formats are in the words
    // themselves.
    Gl::SpirvModule again(specialised, Gl::ShaderLanguage::Hlsl);
    for (const auto& image : again.reflection().storageImages) {
        EXPECT_EQ(image.format, image.binding == 0 ? Gl::ImageFormat::Rgba16f : Gl::ImageFormat::R32f);
    }
    // With no formats given, the words come back unchanged.
    EXPECT_EQ(module.specialise({}), module.words());
}

TEST(SpirvModule, SecondTargetBecomesTheSecondBlendSource) {
    auto words = compileHlsl(Gl::ShaderStage::Fragment, R"(
struct Output { float4 a : SV_Target0; float4 b : SV_Target1; };
Output main() { Output o; o.a = 1; o.b = 0.5; return o; }
)");
    // Two colour outputs in the shader are enough to set this; no blend state is involved.
    EXPECT_TRUE(Gl::SpirvModule(words, Gl::ShaderLanguage::Hlsl).reflection().dualSource);
}

TEST(SpirvModule, ConstantBufferSizeFollowsHlslPacking) {
    auto words = compileHlsl(Gl::ShaderStage::Fragment, R"(
cbuffer Parameters : register(b0) { float a; float3 b; float2 c; };
float4 main() : SV_Target { return float4(b * a, c.x); }
)");
    // a at 0, b at 4 (fits the first register), c at 16: 24 bytes, rounded up to 32.
    EXPECT_EQ(Gl::SpirvModule(words, Gl::ShaderLanguage::Hlsl).reflection().constantBufferSize, 32u);
}

TEST(SpirvModule, MemberAfterAnArrayPacksIntoItsLastRegister) {
    auto words = compileHlsl(Gl::ShaderStage::Fragment, R"(
cbuffer Parameters : register(b0) { float4 a; float w[3]; int mode; };
float4 main() : SV_Target { return a * w[2] * mode; }
)");
    Gl::SpirvModule module(words, Gl::ShaderLanguage::Hlsl);
    // Each array element starts a new 16-byte register, so w lies at 16, 32 and 48. The last
    // element fills only 4 bytes, which lets mode follow at 48 + 4 = 52.
    EXPECT_EQ(module.reflection().constantOffsets, (std::vector<unsigned>{0, 16, 52}));
    // mode ends at 56, rounded up to whole registers: 64.
    EXPECT_EQ(module.reflection().constantBufferSize, 64u);
    // GLSL blocks keep their std140 offsets.
    auto glsl = Gl::compileShader(Gl::ShaderLanguage::Glsl, Gl::ShaderStage::Fragment, "std140.frag", R"(
#version 450
layout(std140, binding = 0) uniform Parameters { vec4 a; float w[3]; int mode; };
layout(location = 0) out vec4 colour;
void main() { colour = a * w[2] * float(mode); }
)",
                                  "main");
    ASSERT_TRUE(glsl.succeeded) << glsl.message;
    // In std140 the array is padded to its full 3 × 16 bytes, so mode comes at 16 + 48 = 64
    // instead of 52.
    EXPECT_EQ(Gl::SpirvModule(glsl.words, Gl::ShaderLanguage::Glsl).reflection().constantOffsets,
              (std::vector<unsigned>{0, 16, 64}));
}

TEST(SpirvModule, RejectsWhatIsNotSpirv) {
    // Five words are as long as a header, but the first is not the SPIR-V magic number.
    EXPECT_THROW(Gl::SpirvModule(std::vector<std::uint32_t>{1, 2, 3, 4, 5}, Gl::ShaderLanguage::Hlsl), Gl::SpirvError);
}

TEST(ShaderCompiler, SourceWithoutAFolderResolvesNoInclude) {
    // The source name has no folder part, so even an include of its own name must be refused. The
    // refusal comes back in the output's message, not as an exception.
    Gl::CompileOutput output =
        Gl::compileShader(Gl::ShaderLanguage::Hlsl, Gl::ShaderStage::Fragment, "bare.hlsl",
                          "#include \"bare.hlsl\"\nfloat4 main() : SV_Target { return 1; }", "main");
    EXPECT_FALSE(output.succeeded);
    EXPECT_NE(output.message.find("outside the shader's folder"), std::string::npos) << output.message;
}

// The tables go after a burst and are made again for the next: words stay the same.
TEST(ShaderCompiler, CompilesAgainAfterLettingItsTablesGo) {
    const char* text = "float4 main(float4 position : SV_Position) : SV_Target { return position * 0.5; }";
    const auto first = compileHlsl(Gl::ShaderStage::Fragment, text);
    // The tables go at some later moment, so the test polls for it, with a deadline that keeps a
    // failure from hanging the run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Gl::shaderCompilerKept() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Tells a timeout from success; without it the second compile might just reuse the kept
    // tables.
    ASSERT_FALSE(Gl::shaderCompilerKept());
    EXPECT_EQ(compileHlsl(Gl::ShaderStage::Fragment, text), first);
}

} // namespace
