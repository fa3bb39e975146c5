// The output stage's draws and audio mix. A 256 x 256 object drawn into a 1920 x 1080 frame on
// the software rasteriser: the normal mode against a blend mode, which reads a copy of the frame
// (the blend draw should stay within 1.2 x the normal draw plus one frame copy, measured here on
// its own). And one second of 48 kHz stereo mixed into the scene's mix, against a memcpy of the
// same bytes (the mix should stay within 2 x the copy).
#include "effect/effect_base.h"
#include "effect/output_audio_effect.h"
#include "effect/output_shader_effect.h"
#include "effect/placement_services.h"
#include "media/audio_buffer.h"
#include "media/direct3d_instance.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "render/placement.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int frameWidth = 1920;
constexpr int frameHeight = 1080;
constexpr int imageSide = 256;
constexpr int sampleRate = 48000;

class BenchOutput : public Effect::EffectBase, public Effect::OutputShaderEffect, public Effect::OutputAudioEffect {};

// The object is drawn where its context says, through the render engine's matrices.
Effect::PlacementServices placements() {
    Effect::PlacementServices services;
    services.getObjectTransformContext = [](Effect::EffectContext& context, Effect::ObjectTransformContext& out) {
        out = context.transform;
    };
    services.getObjectLocalMatrix = Render::getObjectLocalMatrix;
    services.getObjectWorldMatrix = Render::getObjectLocalMatrix;
    services.getScreenMatrix = Render::getScreenMatrix;
    services.getViewProjectionMatrix = Render::getViewProjectionMatrix;
    services.getCameraGroupMatrix = Render::getCameraGroupMatrix;
    services.getControlFacts = [](const Effect::ObjectTransformContext&) { return Effect::ControlFacts{}; };
    return services;
}

// Waits until the GPU has drawn what was queued, so that each iteration times the drawing itself.
void finish() {
    auto lock = Media::Direct3DService::get().lock();
    glFinish();
}

// The GPU service and the draw resources, made once for the whole run: the shaders compile when
// they are made, which no benchmark should pay for.
void setUpGpu() {
    static const bool done = [] {
        Media::Direct3DService::acquire();
        Media::DrawResources::acquire();
        return true;
    }();
    (void)done;
}

void Draw(benchmark::State& state, int blendMode) {
    setUpGpu();
    {
        BenchOutput output;
        Media::RenderBuffer frame;
        frame.createTexture2D(frameWidth, frameHeight);
        const float grey[4] = {0.2f, 0.2f, 0.2f, 1};
        frame.clear(grey);
        Media::ResourceBuffer image(imageSide, imageSide);
        const float colour[4] = {0.5f, 0.25f, 0.75f, 1};
        image.clear(colour);
        static const Effect::PlacementServices services = placements();
        Effect::EffectContext context;
        context.facts.placement = &services;
        context.transform.target = &frame;
        context.transform.x = 100;
        context.transform.y = -50;
        context.transform.blendMode = blendMode;
        // The first draw compiles the programs for the rasteriser; keep it out of the timing.
        output.drawObject3D(context, frame, image);
        finish();
        for (auto _ : state) {
            output.drawObject3D(context, frame, image);
            finish();
        }
    }
}

void NormalDraw(benchmark::State& state) { Draw(state, 0); }
void MultiplyDraw(benchmark::State& state) { Draw(state, 3); }

void FrameCopy(benchmark::State& state) {
    setUpGpu();
    {
        Media::RenderBuffer frame;
        frame.createTexture2D(frameWidth, frameHeight);
        const float grey[4] = {0.2f, 0.2f, 0.2f, 1};
        frame.clear(grey);
        frame.createResourceBuffer(true);
        finish();
        for (auto _ : state) {
            auto copy = frame.createResourceBuffer(true);
            finish();
            benchmark::DoNotOptimize(copy.get());
        }
    }
}

Media::AudioBuffer second(float value) {
    Media::AudioBuffer buffer;
    buffer.resize(sampleRate, 2);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < sampleRate; ++i) buffer.getChannelBuffer(channel)[i] = value;
    return buffer;
}

void MixAudio(benchmark::State& state) {
    BenchOutput output;
    Effect::AudioEffectContext context;
    context.leftGain = 0.5f;
    context.rightGain = 0.25f;
    auto mix = second(0.0f);
    const auto audio = second(0.1f);
    for (auto _ : state) {
        output.mixAudio(context, mix, audio);
        benchmark::DoNotOptimize(mix.getChannelBuffer(0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * sampleRate * 2 * static_cast<std::int64_t>(sizeof(float)));
}

void CopyAudio(benchmark::State& state) {
    std::vector<float> from(sampleRate * 2, 0.1f), to(sampleRate * 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(float));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * sampleRate * 2 * static_cast<std::int64_t>(sizeof(float)));
}

// Wall-clock for the GPU: the rasteriser works on its own threads.
BENCHMARK(NormalDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MultiplyDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FrameCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MixAudio)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyAudio)->Unit(benchmark::kMicrosecond);

} // namespace
