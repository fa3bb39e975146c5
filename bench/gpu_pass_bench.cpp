// One full-frame GPU pass on the software rasteriser: upload a 1920 x 1080 RGBA16F image, draw it
// through a textured full-screen quad into a work image, and read the result back. Then what one
// full-frame draw costs by the formats of its source and target, the way it reads (a filtered
// sample or a single texel) and whether it blends, and what a clear costs by format. Last, the
// object shader's flat draw of a changing 1920 x 1080 half-float image (a movie frame) into the
// frame, moved or made smaller, by the form of the shader it takes, with the processor time of
// the whole process (the rasteriser's threads included) per draw.
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/render_state.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "media/vertex_list.h"
#include "platform/gl/gl_calls.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

namespace {

constexpr const char* copyShader = R"(
Texture2D source : register(t0);
SamplerState linearSampler : register(s0);
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
    return source.Sample(linearSampler, uv);
}
)";

void UploadPassReadBack(benchmark::State& state) {
    auto& service = Media::Direct3DService::acquire();
    {
        auto frame = Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16Float, 1920, 1080);
        Media::PixelShader shader;
        shader.compile("copy.hlsl", copyShader, "main");
        Media::ResourceBuffer target(1920, 1080);
        // The first draw compiles the shaders for the rasteriser; keep it out of the timing.
        {
            Media::ResourceBuffer source(*frame);
            shader.draw(target, source, nullptr);
            target.readImageBuffer();
        }
        for (auto _ : state) {
            Media::ResourceBuffer source(*frame);
            shader.draw(target, source, nullptr);
            auto result = target.readImageBuffer();
            benchmark::DoNotOptimize(result->data.data());
        }
        state.SetBytesProcessed(state.iterations() * 1920LL * 1080 * 8 * 2);
    }
    (void)service;
    Media::Direct3DService::release();
}
// The work runs on the rasteriser's own threads, so the main thread's CPU time would overstate
// the throughput: time and bytes per second are wall-clock.
BENCHMARK(UploadPassReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* loadShader = R"(
Texture2D source : register(t0);
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
    return source.Load(int3(position.xy, 0));
}
)";

// The processor time of the whole process, the rasteriser's threads included.
double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The processor milliseconds per iteration since `start` (a processSeconds() value).
void reportProcessorTime(benchmark::State& state, double start) {
    state.counters["cpu_ms"] = benchmark::Counter((processSeconds() - start) * 1e3 / double(state.iterations()));
}

Media::DxgiFormat formatOf(std::int64_t code) { return static_cast<Media::DxgiFormat>(code); }

// Arguments: source format, target format, 1 to sample filtered (else read one texel), 1 to blend
// premultiplied over what the target holds.
void DrawPass(benchmark::State& state) {
    Media::Direct3DService::acquire();
    {
        const bool filtered = state.range(2) != 0;
        Media::PixelShader shader;
        shader.compile("pass.hlsl", filtered ? copyShader : loadShader, "main");
        // Frame-kind images, since only those take any format as a render target (and a clear).
        Media::RenderBuffer source;
        source.format = formatOf(state.range(0));
        source.createTexture2D(1920, 1080);
        Media::RenderBuffer target;
        target.format = formatOf(state.range(1));
        target.createTexture2D(1920, 1080);
        constexpr float grey[4] = {0.25f, 0.5f, 0.75f, 0.5f};
        source.clear(grey);
        target.clear(grey);
        Media::BlendState over;
        over.enable = true;
        over.sourceColor = over.sourceAlpha = Media::Blend::One;
        over.destinationColor = over.destinationAlpha = Media::Blend::InvSrcAlpha;
        const Media::BlendState* blend = state.range(3) != 0 ? &over : nullptr;
        // The first draw compiles the rasteriser's variant; keep it out of the timing.
        const auto pass = [&] { shader.drawView(target, source.createShaderResourceView(), blend); };
        pass();
        glFinish();
        const double start = processSeconds();
        for (auto _ : state) {
            pass();
            glFinish();
        }
        reportProcessorTime(state, start);
    }
    Media::Direct3DService::release();
}
BENCHMARK(DrawPass)
    ->ArgNames({"source", "target", "filtered", "blend"})
    ->ArgsProduct({{10, 28}, {10, 28}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument: the format cleared.
void ClearPass(benchmark::State& state) {
    Media::Direct3DService::acquire();
    {
        Media::RenderBuffer target;
        target.format = formatOf(state.range(0));
        target.createTexture2D(1920, 1080);
        constexpr float transparent[4] = {0, 0, 0, 0};
        target.clear(transparent);
        glFinish();
        for (auto _ : state) {
            target.clear(transparent);
            glFinish();
        }
    }
    Media::Direct3DService::release();
}
BENCHMARK(ClearPass)->ArgName("format")->Arg(10)->Arg(28)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: the image's size on the frame in percent, its offset in pixels (both axes), and the
// object pixel shader (Shader::ObjectPixelShader) with the footprint grid its form is drawn with.
void ObjectDraw(benchmark::State& state) {
    Media::Direct3DService::acquire();
    Media::DrawResources::acquire();
    {
        constexpr int width = 1920, height = 1080;
        auto& service = Media::Direct3DService::get();
        auto& resources = Media::DrawResources::get();
        const float scale = float(state.range(0)) / 100, offset = float(state.range(1));
        const auto form = static_cast<std::size_t>(state.range(2));
        const std::array<std::int32_t, 2> grid{std::int32_t(state.range(3)), std::int32_t(state.range(3))};
        auto pixels = Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16Float, width, height);
        // Opaque half floats that change from texel to texel: 0.25 to 1 in steps of 1/1024.
        for (std::uint32_t y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(pixels->row(y));
            for (std::uint32_t x = 0; x < width * 4; ++x)
                row[x] = x % 4 == 3 ? 0x3c00 : std::uint16_t(0x3400 + (x * 7 + y * 13) % 0x800);
        }
        Media::RenderBuffer frame;
        frame.createTexture2D(width, height);
        const float h = width * scale * 0.5f, v = height * scale * 0.5f;
        Media::VertexListQuadPosUv quad;
        quad.vertices = {{-h + offset, -v + offset, 0.5f, 0, 0, 1, 0},
                         {h + offset, -v + offset, 0.5f, 1, 0, 1, 0},
                         {h + offset, v + offset, 0.5f, 1, 1, 1, 0},
                         {-h + offset, v + offset, 0.5f, 0, 1, 1, 0}};
        Shader::ObjectConstant block;
        block.projection = {2.0f / width, 0, 0, 0, 0, -2.0f / height, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        block.normalWorld = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        block.alpha = 1.0f;
        block.drawGrid = grid;
        constexpr float background[4] = {0.125f, 0.1875f, 0.25f, 1};
        // A new image every draw, as a movie gives: its upload is part of the draw's cost.
        const auto draw = [&] {
            Media::ResourceBuffer image(*pixels);
            auto lock = service.lock();
            frame.clear(background);
            service.setRenderTarget(frame);
            service.setRasterizerState(service.defaultRasterizer());
            service.setBlendState(*resources.blendStates[0], nullptr);
            service.setSampler(0, resources.samplerStates[0]);
            resources.shaders.uploadObjectConstants(block);
            service.bindShaderResource(0, image.createShaderResourceView());
            quad.bindShaderSet1();
            resources.shaders.objectPixel(form).bind();
            quad.draw();
            service.bindShaderResource(0, {});
            glFinish();
        };
        draw(); // compiles the rasteriser's variants
        const double start = processSeconds();
        for (auto _ : state) draw();
        reportProcessorTime(state, start);
    }
    Media::DrawResources::release();
    Media::Direct3DService::release();
}
BENCHMARK(ObjectDraw)
    ->ArgNames({"percent", "offset", "form", "grid"})
    ->Args({100, 0, Shader::ObjectTexturedOneSampleOver, 1})
    ->Args({100, 8, Shader::ObjectTexturedOneSampleOver, 1})
    ->Args({75, 0, Shader::ObjectTexturedKnownGridOver, 2})
    ->Args({75, 0, Shader::ObjectTexturedGridTwoOver, 2})
    ->Args({30, 0, Shader::ObjectTexturedKnownGridOver, 3})
    ->Args({30, 0, Shader::ObjectTexturedGridThreeOver, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
