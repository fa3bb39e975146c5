// The blur routines, the mask filter and a wipe mask at 1920 x 1080, each beside one built-in copy
// pass of the same image. Every iteration waits for the GPU by reading one pixel back; time is
// wall-clock, since the rasteriser works on its own threads.
#include "bench/filter_bench_support.h"
#include "effect/effect_service.h"
#include "effects/blur_filters.h"
#include "effects/clip_filters.h"
#include "effects/default_effects.h"
#include "effects/transition_image.h"
#include "media/direct3d_instance.h"
#include "media/resource/resource_service.h"
#include "media/resource_buffer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

using namespace FilterBench;

BENCHMARK(CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): the blur size, with fixed size (edges repeated).
void FixedBlur(benchmark::State& state) {
    auto blur = registry().getDefaultEffect<Effect::BokashiFilter>();
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto result = blur->blur(frame(), size, 0, 2);
        finish(*result);
    }
    state.SetLabel(Effect::BokashiFilter::usesComputePath(size, size) ? "running sums" : "pixel loops");
}
BENCHMARK(FixedBlur)->Arg(99)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): the lens blur's size (fixed), gathered over "円".
void LensBlur(benchmark::State& state) {
    auto bokeh = std::dynamic_pointer_cast<Effect::BokehFilter>(registry().createEffect("レンズブラー"));
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto result = bokeh->bokehBlur(frame(), 1, size, true);
        finish(*result);
    }
    const auto plan = Effect::BokehFilter::kernelPlan(size);
    reportPerSample(state, static_cast<double>(plan.samples) * plan.samples);
    state.SetLabel(std::to_string(plan.samples) + " x " + std::to_string(plan.samples) + " samples");
}
BENCHMARK(LensBlur)->Arg(39)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

void RadialBlur80(benchmark::State& state) {
    auto radial = registry().getDefaultEffect<Effect::BlurFilter>();
    auto source = frame();
    Effect::ObjectTransformContext placement;
    for (auto _ : state) {
        auto result = radial->radialBlur(*source, placement, 80, 0, 0, true);
        finish(*result);
    }
    // The count the blur takes for a centred 1920 x 1080 image at range 80.
    // The count the blur takes for a centred image at range 80: hypot of the whole sides.
    reportPerSample(state, std::floor(std::hypot(1920.0, 1080.0)));
}
BENCHMARK(RadialBlur80)->Unit(benchmark::kMillisecond)->UseRealTime();

void CircleMask(benchmark::State& state) {
    auto mask = std::dynamic_pointer_cast<Effect::MaskFilter>(registry().createEffect("マスク"));
    mask->size.setPointValue(1080, 0);
    mask->blur.setPointValue(50, 0);
    Effect::EffectContext context;
    for (auto _ : state) {
        auto result = mask->filterVideo(context, frame());
        finish(*result);
    }
}
BENCHMARK(CircleMask)->Unit(benchmark::kMillisecond)->UseRealTime();

void StarWipe(benchmark::State& state) {
    registry();
    const auto& list = Resource::ResourceService::get().transitions;
    const auto& star = list.entries.at(static_cast<std::size_t>(list.choices.at("ワイプ(星型)")));
    for (auto _ : state) {
        auto result = Resource::createTransitionImage(star, width, height, 0.5f, 100, false);
        finish(*result);
    }
}
BENCHMARK(StarWipe)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
