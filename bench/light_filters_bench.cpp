// The light and decoration filters at 1920 x 1080, beside one built-in copy pass of the same
// image: whole filters at their defaults, and the gathers per sample and output pixel.
#include "bench/filter_bench_support.h"
#include "effects/decoration_filters.h"
#include "effects/light_filters.h"

#include <cmath>

namespace {

using namespace FilterBench;

BENCHMARK(FilterBench::CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// What every filter run below includes besides the filter: a new cleared frame and the wait.
void NewFrame(benchmark::State& state) {
    registry();
    for (auto _ : state) finish(*frame());
}
BENCHMARK(NewFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new instance of the registered filter with number items set (every point) and checks on.
std::shared_ptr<Effect::EffectBase> filter(const char* name,
                                           std::initializer_list<std::pair<const char*, double>> items = {}) {
    auto effect = registry().createEffect(name);
    for (const auto& [item, value] : items)
        for (auto* candidate : effect->items) {
            if (candidate->name != item) continue;
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(candidate))
                for (int i = 0; i < static_cast<int>(number->values.size()); ++i) number->setPointValue(value, i);
            if (auto* check = dynamic_cast<Effect::EffectItemCheck*>(candidate)) check->value = value != 0;
        }
    return effect;
}

// `warm`: once untimed first, since the software rasteriser compiles each shader variant on its
// first draw (the long gathers leave it out: the compilation is lost in their time).
void run(benchmark::State& state, Effect::EffectBase& effect, bool warm = true) {
    Effect::EffectContext context;
    if (warm) finish(*effect.filterVideo(context, frame()));
    ProcessCpu cpu(state);
    for (auto _ : state) {
        auto result = effect.filterVideo(context, frame());
        finish(*result);
    }
}

void ColorShift(benchmark::State& state) { run(state, *filter("色ずれ")); }
BENCHMARK(ColorShift)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): the spread; the boxes summed on the processor, or (range(1) = 0) drawn by the shaders
// they are checked against.
void Light(benchmark::State& state) {
    auto light = std::dynamic_pointer_cast<Effect::LightFilter>(filter("ライト", {{"拡散", state.range(0)}}));
    light->onCpu = state.range(1) != 0;
    run(state, *light);
}
BENCHMARK(Light)->Args({25, 1})->Args({25, 0})->Args({200, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Light)->Args({200, 0})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void Luminescence(benchmark::State& state) { run(state, *filter("発光")); }
BENCHMARK(Luminescence)->Unit(benchmark::kMillisecond)->UseRealTime();

void DropShadow(benchmark::State& state) { run(state, *filter("ドロップシャドウ")); }
BENCHMARK(DropShadow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The default glow: two rays of 50 pixels (99 samples each) into the grown canvas, then a box of 1.
void Glow(benchmark::State& state) {
    run(state, *filter("グロー"));
    reportPerSample(state, 2 * 99, (width + 100.0) * (height + 100.0));
}
BENCHMARK(Glow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The burst at a fixed size gathers toward the centre over the diagonal's count.
void FixedFlash(benchmark::State& state) {
    run(state, *filter("閃光", {{"サイズ固定", 1}}), false);
    reportPerSample(state, std::floor(std::hypot(double(width), double(height))));
}
BENCHMARK(FixedFlash)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): the border size; near up to 40 (the whole window summed), far above on the reduced
// source, both summed on the processor.
void Border(benchmark::State& state) {
    const int s = static_cast<int>(state.range(0));
    run(state, *filter("縁取り", {{"サイズ", s}}));
    const int r = s <= Effect::BorderFilter::nearLimit ? s : Effect::BorderFilter::farPlan(s).range;
    reportPerSample(state, (2.0 * r + 1) * 2 * r, (width + 2.0 * s) * (height + 2.0 * s));
    state.SetLabel(s <= Effect::BorderFilter::nearLimit ? "near" : "far");
}
BENCHMARK(Border)->Arg(5)->Arg(40)->Arg(41)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The border drawn by its shaders instead, as the processor's sums are checked against (the long
// ones once, cold).
void BorderShader(benchmark::State& state) {
    auto border = std::dynamic_pointer_cast<Effect::BorderFilter>(filter("縁取り", {{"サイズ", state.range(0)}}));
    border->onCpu = false;
    run(state, *border, state.range(0) < Effect::BorderFilter::nearLimit);
}
BENCHMARK(BorderShader)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BorderShader)->Arg(40)->Arg(41)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Width 100: 100 samples each way.
void Bevel(benchmark::State& state) {
    run(state, *filter("凸エッジ", {{"幅", 100}}));
    reportPerSample(state, 200);
}
BENCHMARK(Bevel)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
