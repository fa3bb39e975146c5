// The blur routines, the mask filter and a wipe mask at 1920 x 1080, each beside one built-in copy
// pass of the same image.
#include "bench/filter_bench_support.h"
#include "bench/process_cpu.h"
#include "effects/blur_filters.h"
#include "effects/box_blur_rows.h"
#include "effects/clip_filters.h"
#include "effects/default_effects.h"
#include "media/image_store.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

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

// range(0): the lens blur's size (fixed), gathered over "円". The process's processor time beside
// the wall time: on a shared machine the ratio of the sizes' wall times swings with the load.
void LensBlur(benchmark::State& state) {
    auto bokeh = std::dynamic_pointer_cast<Effect::BokehFilter>(registry().createEffect("レンズブラー"));
    const int size = static_cast<int>(state.range(0));
    const ProcessCpu cpu(state);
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

// The radius-20 blur's four box passes on the processor over a 1920 x 1080 half-float frame of
// noise (a movie's frame), as the blur filter sums them: growing, 10 + 10 along each axis. range(0):
// 1 on 512-bit vectors where the processor has them, 0 on 256-bit ones.
void FrameBoxPasses(benchmark::State& state) {
    if (!Effect::BoxBlurRows::supported(Media::DxgiFormat::R16G16B16A16Float)) {
        state.SkipWithError("no AVX2 and F16C");
        return;
    }
    auto image = Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16Float, 1920, 1080);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> channel(0, 0x3bff); // halves in [0, 1)
    for (std::uint32_t y = 0; y < image->height; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(image->row(y));
        for (std::uint32_t x = 0; x < image->width; ++x) {
            for (int c = 0; c < 3; ++c) row[4 * x + c] = static_cast<std::uint16_t>(channel(random));
            row[4 * x + 3] = 0x3c00;
        }
    }
    const Effect::BoxBlurRows::Pass passes[] = {{true, 10}, {false, 10}, {true, 10}, {false, 10}};
    std::shared_ptr<const Media::ImageBuffer> source = image;
    image.reset();
    Effect::BoxBlurRows::allowWideVectors(state.range(0) != 0);
    const BenchSupport::ProcessCpu cpu(state);
    for (auto _ : state) {
        // Held only by the call, as a movie's frame is: summed every time.
        auto copy = Media::ImageStore::get()->take(source->format, source->width, source->height);
        std::copy_n(source->data.data(), std::size_t{source->pitch} * source->height, copy->data.data());
        benchmark::DoNotOptimize(Effect::BoxBlurRows::run(std::move(copy), passes, 0));
    }
    Effect::BoxBlurRows::allowWideVectors(true);
}
BENCHMARK(FrameBoxPasses)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
