// The colour and extraction filters at 1920 x 1080, each beside one built-in copy pass of the same
// image. Every iteration waits for the GPU by reading one pixel back; time is wall-clock, since the
// rasteriser works on its own threads.
#include "bench/filter_bench_support.h"
#include "effects/color_filters.h"
#include "effects/key_filters.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using namespace FilterBench;

// Registered here so that the baseline is timed in the same run and the filters' times can be read
// as multiples of one copy pass.
BENCHMARK(CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// A filter of the registry by name, its items set by the callback, run on a fresh frame.
template <typename T>
void runFilter(benchmark::State& state, const char* name, const std::function<void(T&)>& setUp) {
    // T must be the class the registry makes for this name: on a mismatch the cast gives null,
    // which the next line dereferences.
    auto filter = std::dynamic_pointer_cast<T>(registry().createEffect(name));
    setUp(*filter);
    Effect::EffectContext context;
    for (auto _ : state) {
        // The frame is created and cleared inside the timed loop, so its cost is part of every
        // filter's time; CopyPass makes its source once, before its loop.
        auto result = filter->filterVideo(context, frame());
        finish(*result);
    }
}

// Channels run from 0 to 255; the casts wrap anything beyond, so 256 would become 0.
void setColour(Effect::EffectItemColor& item, int r, int g, int b) {
    item.red = static_cast<std::uint8_t>(r);
    item.green = static_cast<std::uint8_t>(g);
    item.blue = static_cast<std::uint8_t>(b);
    item.none = false;
}

void ColorCorrection(benchmark::State& state) {
    runFilter<Effect::ColorFilter>(state, "色調補正", [](Effect::ColorFilter& f) { f.hue.setPointValue(30, 0); });
}
BENCHMARK(ColorCorrection)->Unit(benchmark::kMillisecond)->UseRealTime();

void Monochrome(benchmark::State& state) {
    // The empty callback leaves the items as createEffect set them.
    runFilter<Effect::MonochromeFilter>(state, "単色化", [](Effect::MonochromeFilter&) {});
}
BENCHMARK(Monochrome)->Unit(benchmark::kMillisecond)->UseRealTime();

void LuminanceKey(benchmark::State& state) {
    runFilter<Effect::LuminanceKeyFilter>(state, "ルミナンスキー", [](Effect::LuminanceKeyFilter&) {});
}
BENCHMARK(LuminanceKey)->Unit(benchmark::kMillisecond)->UseRealTime();

void CircularGradationMode5(benchmark::State& state) {
    runFilter<Effect::GradationFilter>(state, "グラデーション", [](Effect::GradationFilter& f) {
        // Both items are set through value directly, not setPointValue; the benchmark's name
        // carries the mode, so change the two together.
        f.shape.value = 1;
        f.blendMode.value = 5;
    });
}
BENCHMARK(CircularGradationMode5)->Unit(benchmark::kMillisecond)->UseRealTime();

void ColourEdges(benchmark::State& state) {
    runFilter<Effect::EdgeFilter>(state, "エッジ抽出", [](Effect::EdgeFilter& f) { f.luminanceEdges.value = false; });
}
BENCHMARK(ColourEdges)->Unit(benchmark::kMillisecond)->UseRealTime();

void ChromaKeyBorder8(benchmark::State& state) {
    runFilter<Effect::ChromaKeyFilter>(state, "クロマキー", [](Effect::ChromaKeyFilter& f) {
        // Close to the colour of frame(): its 0.5, 0.25, 0.75 times 255 give 127.5, 63.75 and
        // 191.25, each within one step of this key, so the whole image lies at the key colour.
        setColour(f.keyColor, 128, 64, 192);
        f.boundary.setPointValue(8, 0);
    });
}
BENCHMARK(ChromaKeyBorder8)->Unit(benchmark::kMillisecond)->UseRealTime();

void ColourChangeBorder8(benchmark::State& state) {
    runFilter<Effect::ColorChangeFilter>(state, "特定色域変換", [](Effect::ColorChangeFilter& f) {
        setColour(f.beforeColor, 128, 64, 192);
        f.boundary.setPointValue(8, 0);
    });
}
BENCHMARK(ColourChangeBorder8)->Unit(benchmark::kMillisecond)->UseRealTime();

void ColourKeyBorder80(benchmark::State& state) {
    runFilter<Effect::ColorKeyFilter>(state, "カラーキー", [](Effect::ColorKeyFilter& f) {
        setColour(f.keyColor, 128, 64, 192);
        // Ten times the boundary of the two benchmarks above, so compare the times with that in
        // mind.
        f.boundary.setPointValue(80, 0);
    });
}
BENCHMARK(ColourKeyBorder80)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
