// The blur routines, the mask filter and a wipe mask at 1920 x 1080, each beside one built-in copy
// pass of the same image.
#include "bench/filter_bench_support.h"
#include "effects/blur_filters.h"
#include "effects/clip_filters.h"
#include "effects/default_effects.h"

#include <cmath>

namespace {

using namespace FilterBench;

BENCHMARK(FilterBench::CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// range(0): the blur size (growing, on a 960 x 540 picture as the comparison's stills); range(1):
// 1 the running sums, 0 the pixel loops. Shows where the running sums stop being the cheaper path.
void BlurPathBySize(benchmark::State& state) {
    auto blur = registry().getDefaultEffect<Effect::BokashiFilter>();
    const int size = static_cast<int>(state.range(0));
    const bool compute = state.range(1) != 0;
    auto picture = [] {
        auto image = std::make_unique<Media::ResourceBuffer>(960, 540);
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        image->clear(grey);
        return image;
    };
    for (auto _ : state) {
        auto result = blur->blurSizes(picture(), size, size, 0, compute);
        finish(*result);
    }
    state.SetLabel(compute ? "running sums" : "pixel loops");
}
BENCHMARK(BlurPathBySize)
    ->ArgsProduct({{1, 2, 4, 8, 20}, {0, 1}})
    ->ArgNames({"size", "compute"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
