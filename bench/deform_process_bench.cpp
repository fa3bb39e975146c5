// The deformation, processing, displacement-map and resize filters at 1920 x 1080, each beside
// one built-in copy pass of the same image. Every iteration waits for the GPU by reading one pixel
// back; time is wall-clock, since the rasteriser works on its own threads. The gathers report
// nanoseconds per sample and output pixel.
#include "bench/filter_bench_support.h"
#include "effect/effect_context.h"
#include "effect/effect_item_number.h"
#include "effects/deformation_filters.h"
#include "effects/displacement_filters.h"
#include "effects/processing_filters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using namespace FilterBench;

BENCHMARK(CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

using Values = std::vector<std::pair<const char*, double>>;

std::shared_ptr<Effect::EffectBase> filter(const char* name, const Values& values) {
    auto made = registry().createEffect(name);
    for (const auto& [item, value] : values)
        for (auto* candidate : made->items)
            if (candidate->name == item)
                if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(candidate)) number->setPointValue(value, 0);
    return made;
}

void run(benchmark::State& state, Effect::EffectBase& effect) {
    Effect::EffectContext context;
    ProcessCpu cpu(state);
    for (auto _ : state) {
        auto result = effect.filterVideo(context, frame());
        finish(*result);
    }
}

void Ripple(benchmark::State& state) { run(state, *filter("波紋", {})); }
BENCHMARK(Ripple)->Unit(benchmark::kMillisecond)->UseRealTime();

void Deinterlace(benchmark::State& state) { run(state, *filter("インターレース解除", {})); }
BENCHMARK(Deinterlace)->Unit(benchmark::kMillisecond)->UseRealTime();

void Mosaic12(benchmark::State& state) { run(state, *filter("モザイク", {{"サイズ", 12}})); }
BENCHMARK(Mosaic12)->Unit(benchmark::kMillisecond)->UseRealTime();

void Sharpen(benchmark::State& state) { run(state, *filter("シャープ", {})); }
BENCHMARK(Sharpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void NoiseType1(benchmark::State& state) {
    registry();
    Resource::ResourceService::get().smoothNoiseTexture.createResource();
    run(state, *filter("ノイズ", {}));
}
BENCHMARK(NoiseType1)->Unit(benchmark::kMillisecond)->UseRealTime();

void ResizeHalf(benchmark::State& state) { run(state, *filter("リサイズ", {{"拡大率", 50}})); }
BENCHMARK(ResizeHalf)->Unit(benchmark::kMillisecond)->UseRealTime();

void NoiseReduction8(benchmark::State& state) {
    run(state, *filter("ノイズ除去", {{"範囲", 8}}));
    reportPerSample(state, 17.0 * 17.0);
}
BENCHMARK(NoiseReduction8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The texels the horizontal raster of amplitude and wavelength 100 averages per output pixel, by
// its plain shifts (the random amplitudes stay within them).
double rasterRun() {
    const double L = 100, range = 100;
    double total = 0;
    for (int line = 0; line < static_cast<int>(height); ++line) {
        const double before = std::sin((line - 1) * 2 * std::numbers::pi / range);
        const double after = std::sin((line + 1) * 2 * std::numbers::pi / range);
        total += std::abs(static_cast<int>(after * L + 0.5) - static_cast<int>(before * L + 0.5)) + 1;
    }
    return total / height;
}

// perPixel: each pixel works out its two lines' random shifts itself, as the filter does for an
// image too long for the table of the lines' shifts.
void rasterRandom(benchmark::State& state, bool perPixel) {
    registry();
    Resource::ResourceService::get().smoothNoiseTexture.createResource();
    auto raster = std::dynamic_pointer_cast<Effect::RasterFilter>(registry().createEffect("ラスター"));
    raster->randomAmplitude.value = true;
    raster->shiftsPerPixel = perPixel;
    run(state, *raster);
    reportPerSample(state, rasterRun(), (width + 200.0) * height);
    state.SetLabel("at most " + std::to_string(rasterRun()) + " texels per pixel");
}

void Raster100Random(benchmark::State& state) { rasterRandom(state, false); }
BENCHMARK(Raster100Random)->Unit(benchmark::kMillisecond)->UseRealTime();

void Raster100RandomShiftsPerPixel(benchmark::State& state) { rasterRandom(state, true); }
BENCHMARK(Raster100RandomShiftsPerPixel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The polar transform at swirl 8: the swirl widens every footprint to 45 texels, so each pixel of
// the square result (side 2 (W + H) / pi) averages a grid of 16 x 2 samples.
void PolarSwirl8(benchmark::State& state) {
    run(state, *filter("極座標変換", {{"渦巻", 8}}));
    const double side = std::ceil(2 * (width + height) / std::numbers::pi);
    reportPerSample(state, 32, side * side);
}
BENCHMARK(PolarSwirl8)->Unit(benchmark::kMillisecond)->UseRealTime();

void DisplacementRotation(benchmark::State& state) {
    auto map = std::dynamic_pointer_cast<Effect::DisplacementFilter>(
        filter("ディスプレイスメントマップ", {{"サイズ", 1080}, {"回転変形", 50}}));
    map->method.value = 2;
    run(state, *map);
    // Four map samples and one source sample where the circle turns its corners alike.
    reportPerSample(state, 5);
}
BENCHMARK(DisplacementRotation)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
