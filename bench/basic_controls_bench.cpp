// The basic transform filters at 1920 x 1080, beside one built-in copy pass of the same image.
// Every iteration waits for the GPU by reading one pixel back; time is wall-clock, since the
// rasteriser works on its own threads.
#include "bench/filter_bench_support.h"
#include "effect/effect_item_value.h"
#include "effects/basic_effects.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using FilterBench::finish;
using FilterBench::frame;
using FilterBench::registry;

BENCHMARK(FilterBench::CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// All five checks: the flip pass, the colour pass and the alpha pass.
void InvertAllChecks(benchmark::State& state) {
    auto invert = std::dynamic_pointer_cast<Effect::BasicInvert>(registry().createEffect("反転"));
    for (auto* check : {&invert->flipVertical, &invert->flipHorizontal, &invert->invertLuminance, &invert->invertHue,
                        &invert->invertTransparency})
        check->value = true;
    Effect::EffectContext context;
    for (auto _ : state) {
        auto result = invert->filterVideo(context, frame());
        finish(*result);
    }
}
BENCHMARK(InvertAllChecks)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 pixels on every side, the border repeated.
void ExpandFilled(benchmark::State& state) {
    auto expand = std::dynamic_pointer_cast<Effect::BasicExpand>(registry().createEffect("領域拡張"));
    for (auto* side : {&expand->top, &expand->bottom, &expand->left, &expand->right}) side->setPointValue(100, 0);
    expand->fill.value = true;
    Effect::EffectContext context;
    for (auto _ : state) {
        auto result = expand->filterVideo(context, frame());
        finish(*result);
    }
}
BENCHMARK(ExpandFilled)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
