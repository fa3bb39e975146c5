// One full-frame GPU pass on the software rasteriser: upload a 1920 x 1080 RGBA16F image, draw it
// through a textured full-screen quad into a work image, and read the result back. Then what one
// full-frame draw costs by the formats of its source and target, the way it reads (a filtered
// sample or a single texel) and whether it blends, and what a clear costs by format.
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/render_state.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "platform/gl/gl_calls.h"

#include <benchmark/benchmark.h>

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
        for (auto _ : state) {
            pass();
            glFinish();
        }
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

} // namespace
