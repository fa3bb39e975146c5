// One full-frame GPU pass on the software rasteriser: upload a 1920 x 1080 RGBA16F image, draw it
// through a textured full-screen quad into a work image, and read the result back.
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"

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

} // namespace
