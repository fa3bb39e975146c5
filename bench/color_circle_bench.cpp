// The colour window's hue ring and square rendered at a wheel diameter of 512, as a hue drag does
// on every pointer move. Budget: 8 ms.
#include "ui/settings/effect_color_circle_control.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ColorCircleImage(benchmark::State& state) {
    const auto geometry = Component::computeColorCircleGeometry(514, 514);
    Media::ImageBuffer image;
    float hue = 0;
    for (auto _ : state) {
        hue = hue + 0.01f > 1 ? 0 : hue + 0.01f; // a new hue each time, as during a drag
        Component::renderColorCircle(image, geometry, hue, 60);
        benchmark::DoNotOptimize(image.data.data());
    }
}
BENCHMARK(BM_ColorCircleImage)->Unit(benchmark::kMillisecond);

} // namespace
