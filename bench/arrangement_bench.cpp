// The arrangement filters at 1920 x 1080, beside one built-in copy pass: the division and the
// individual loop per piece drawn by the standard output (no later filter: each division piece cut
// once, every loop cell drawn from the one tile), the repeated picture and the off-screen drawing
// per frame. Every iteration waits for the GPU by reading one pixel back.
#include "bench/filter_bench_support.h"
#include "effect/effect_item_value.h"
#include "effects/arrangement_filters.h"
#include "effects/standard_outputs.h"
#include "model/object.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using FilterBench::finish;
using FilterBench::finishFrame;
using FilterBench::registry;

BENCHMARK(FilterBench::CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// An object of the filter and the standard output, drawn into a frame as the render engine would.
struct Drawing {
    explicit Drawing(const std::shared_ptr<Effect::EffectBase>& filter) {
        context.facts = FilterBench::renderParts();
        object->effects = {filter, std::make_shared<Effect::VideoOutput>()};
        context.object = object;
        context.objectList = std::make_shared<Effect::ObjectList>(Effect::ObjectList{object});
        context.transform.target = target.get();
    }
    Effect::EffectContext fresh() const {
        auto copy = context;
        copy.extra = {0, 1, 0};
        return copy;
    }
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
    std::unique_ptr<Media::RenderBuffer> target = FilterBench::renderFrame();
    Effect::EffectContext context;
};

Effect::ImageHandle image(std::uint32_t width, std::uint32_t height) {
    auto made = std::make_unique<Media::ResourceBuffer>(width, height);
    const float colour[4] = {0.5f, 0.25f, 0.75f, 1};
    made->clear(colour);
    return made;
}

void reportPerPiece(benchmark::State& state, double pieces) {
    state.counters["us/piece"] = benchmark::Counter(static_cast<double>(state.iterations()) * pieces * 1e-6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0) x range(0) pieces of the frame-sized picture.
void Division(benchmark::State& state) {
    auto divide = std::dynamic_pointer_cast<Effect::ObjectDivide>(registry().createEffect("オブジェクト分割"));
    const auto n = state.range(0);
    divide->columns.setPointValue(static_cast<double>(n), 0);
    divide->rows.setPointValue(static_cast<double>(n), 0);
    Drawing drawing(divide);
    // One frame first, untimed: the driver compiles the draw's shaders on their first use, which a
    // single timed frame would otherwise count.
    const auto draw = [&] {
        auto context = drawing.fresh();
        benchmark::DoNotOptimize(divide->filterVideo(context, image(FilterBench::width, FilterBench::height)));
        finishFrame(*drawing.target);
    };
    draw();
    for (auto _ : state) draw();
    reportPerPiece(state, static_cast<double>(n * n));
}
BENCHMARK(Division)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0) x range(0) individual cells of a 19 x 10 picture, which together about cover the frame.
void IndividualLoop(benchmark::State& state) {
    auto loop = std::dynamic_pointer_cast<Effect::ImageLoop>(registry().createEffect("画像ループ"));
    const auto n = state.range(0);
    loop->columns.setPointValue(static_cast<double>(n), 0);
    loop->rows.setPointValue(static_cast<double>(n), 0);
    loop->individual.value = true;
    Drawing drawing(loop);
    for (auto _ : state) {
        auto context = drawing.fresh();
        benchmark::DoNotOptimize(loop->filterVideo(context, image(19, 10)));
        finishFrame(*drawing.target);
    }
    reportPerPiece(state, static_cast<double>(n * n));
}
BENCHMARK(IndividualLoop)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 640 x 360 picture repeated 3 x 3 into one frame-sized image.
void RepeatedPicture(benchmark::State& state) {
    auto loop = std::dynamic_pointer_cast<Effect::ImageLoop>(registry().createEffect("画像ループ"));
    loop->columns.setPointValue(3, 0);
    loop->rows.setPointValue(3, 0);
    Effect::EffectContext context;
    for (auto _ : state) {
        auto result = loop->filterVideo(context, image(FilterBench::width / 3, FilterBench::height / 3));
        finish(*result);
    }
}
BENCHMARK(RepeatedPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame-sized picture drawn off screen at the default placement.
void OffScreen(benchmark::State& state) {
    auto offscreen = std::dynamic_pointer_cast<Effect::TempDraw>(registry().createEffect("オフスクリーン描画"));
    Drawing drawing(offscreen);
    for (auto _ : state) {
        auto context = drawing.fresh();
        auto result = offscreen->filterVideo(context, image(FilterBench::width, FilterBench::height));
        finish(*result);
    }
}
BENCHMARK(OffScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
