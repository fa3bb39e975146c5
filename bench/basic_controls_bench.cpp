// The basic transform filters, the partial filter and the particle output at 1920 x 1080, beside
// one built-in copy pass of the same image. Every iteration waits for the GPU by reading one pixel
// back; time is wall-clock, since the rasteriser works on its own threads.
#include "bench/filter_bench_support.h"
#include "effect/effect_item_value.h"
#include "effect/placement_services.h"
#include "effects/basic_effects.h"
#include "effects/blur_filters.h"
#include "effects/object_controls.h"
#include "effects/simple_outputs.h"
#include "media/render_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/object_list.h"
#include "render/placement.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using FilterBench::finish;
using FilterBench::finishFrame;
using FilterBench::frame;
using FilterBench::registry;
using FilterBench::renderFrame;
using FilterBench::renderParts;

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

// The blur that the partial filter below runs, alone on the frame's copy.
void BlurFive(benchmark::State& state) {
    auto blur = std::dynamic_pointer_cast<Effect::BokashiFilter>(registry().createEffect("ぼかし"));
    blur->range.setPointValue(5, 0);
    Effect::EffectContext context;
    for (auto _ : state) {
        auto result = blur->filterVideo(context, frame());
        finish(*result);
    }
}
BENCHMARK(BlurFive)->Unit(benchmark::kMillisecond)->UseRealTime();

// A circle of 540 pixels with a blurred edge of 20 over a blur of 5: the copy of the frame, the
// blur, the mask and its blur, and the masked draw back.
void PartFilterCircle(benchmark::State& state) {
    const Effect::EffectFacts facts = renderParts();
    auto part = std::dynamic_pointer_cast<Effect::PartEffect>(registry().createEffect("部分フィルタ"));
    part->size.setPointValue(540, 0);
    part->blur.setPointValue(20, 0);
    auto blur = std::dynamic_pointer_cast<Effect::BokashiFilter>(registry().createEffect("ぼかし"));
    blur->range.setPointValue(5, 0);
    auto object = std::make_shared<Edit::Object>();
    object->effects = {part, blur};
    auto target = renderFrame();
    for (auto _ : state) {
        Effect::EffectContext context;
        context.facts = facts;
        context.object = object;
        context.transform.target = target.get();
        part->controlVideo(context);
        finishFrame(*target);
    }
}
BENCHMARK(PartFilterCircle)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10000 particles of a 32 x 32 figure (500 a second for 20 seconds, none expiring). The whole
// frame, and the draw of the collected list alone: the difference is the collection.
struct Particles {
    Particles() {
        output = std::dynamic_pointer_cast<Effect::ParticleOutput>(services.createEffect("パーティクル出力"));
        output->rate.setPointValue(500, 0);
        output->speed.setPointValue(40, 0);
        output->spread.setPointValue(360, 0);
        object->effects = {output};
        object->start = 0;
        object->end = 1000;
        const float white[4] = {1, 1, 1, 1};
        image.clear(white);
    }
    // The particles of frame 600 into the frame.
    void render() {
        context = {};
        context.facts = renderParts();
        context.scene = &scene;
        context.object = object;
        context.frame = 600;
        context.time = 600;
        context.transform.target = target.get();
        output->outputVideo(context, *target, image);
    }

    // First: the images below need the GPU, which the services bring, whichever case runs first.
    Effect::EffectService& services = registry();
    std::shared_ptr<Effect::ParticleOutput> output;
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
    Edit::Scene scene{0, 0};
    Media::ResourceBuffer image{32, 32};
    std::unique_ptr<Media::RenderBuffer> target = renderFrame();
    Effect::EffectContext context;
};

void ParticlesFrame(benchmark::State& state) {
    Particles particles;
    for (auto _ : state) {
        particles.render();
        finishFrame(*particles.target);
    }
    const auto list = std::dynamic_pointer_cast<Media::VertexListQuadPosUv>(particles.context.vertexList);
    state.counters["particles"] = list ? static_cast<double>(list->vertices.size() / 4) : 0.0;
}
BENCHMARK(ParticlesFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void ParticlesDrawOnly(benchmark::State& state) {
    Particles particles;
    particles.render();
    for (auto _ : state) {
        particles.output->drawObject3D(particles.context, *particles.target, particles.image);
        finishFrame(*particles.target);
    }
}
BENCHMARK(ParticlesDrawOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
