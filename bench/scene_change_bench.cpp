// The scene change's transitions on a 1920 x 1080 frame at t = 0.5 and the wipe filter on a
// frame-sized object, beside one built-in copy pass. Every iteration waits for the GPU by reading
// one pixel of the frame back; time is wall-clock, since the rasteriser works on its own threads.
#include "bench/filter_bench_support.h"
#include "effect/object_frames.h"
#include "effect/scene_facts.h"
#include "effects/fade_wipe_filters.h"
#include "effects/scene_change.h"
#include "media/direct3d_instance.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/placement.h"
#include "render/render_video_worker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

using FilterBench::finish;
using FilterBench::height;
using FilterBench::width;

Effect::EffectService& registry() {
    static Effect::EffectService& service = [&]() -> Effect::EffectService& { return FilterBench::registry(); }();
    return service;
}

// What the render hands to the effects: the objects' frames, a default scene, and the render
// engine's matrices, which the turning kinds draw through.
Effect::EffectFacts renderFacts() {
    static const Effect::PlacementServices placements = [] {
        Effect::PlacementServices services;
        services.getObjectLocalMatrix = Render::getObjectLocalMatrix;
        services.getScreenMatrix = Render::getScreenMatrix;
        return services;
    }();
    static const TestFacts::Model model(
        [](const Edit::Object& object) {
            return Effect::ObjectFrames{object.start, object.end, object.midpoints};
        },
        nullptr, [](const Edit::Scene&) { return Effect::SceneFacts{}; });
    return model.facts(&placements);
}

// Waits for everything drawn into the frame so far.
void finish(Media::RenderBuffer& frame) {
    Media::ResourceBuffer probe(1, 1);
    Media::DrawResources::get().shaders.image(Shader::Copy).drawFromRenderBuffer(probe, frame);
    benchmark::DoNotOptimize(probe.readImageBuffer().get());
}

void fill(Media::TextureImage& image, float red, float blue) {
    const float colour[4] = {red, 0.25f, blue, 1};
    image.clear(colour);
}

// A frame holding the current picture, the previous picture, and an object of two frames at its
// first frame (t = 0.5).
struct Transition {
    Transition() {
        before->createTexture2D(width, height);
        fill(*before, 1, 0);
        target.createTexture2D(width, height);
        fill(target, 0, 1);
        object->start = 0;
        object->end = 1;
        context.facts = renderFacts();
        context.object = object;
        context.transform.target = &target;
        context.sceneChangeSource = before;
    }
    Effect::EffectService& services = registry(); // first: the GPU service before the images
    std::shared_ptr<Render::RenderVideoWorker::RenderingBuffer> before =
        std::make_shared<Render::RenderVideoWorker::RenderingBuffer>();
    Media::RenderBuffer target;
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
    Effect::EffectContext context;
};

void CopyPass(benchmark::State& state) {
    Transition scene;
    auto source = scene.target.createResourceBuffer(true);
    auto& shared = Media::DrawResources::get();
    for (auto _ : state) {
        shared.shaders.image(Shader::Copy).drawWithConstants(scene.target, *source, nullptr, shared.blendStates[3]);
        finish(scene.target);
    }
}
BENCHMARK(CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): the value of "種類".
void SceneChange(benchmark::State& state) {
    Transition scene;
    auto change = std::dynamic_pointer_cast<Effect::SceneChange>(registry().createEffect("シーンチェンジ"));
    change->transition.value = static_cast<int>(state.range(0));
    for (auto _ : state) {
        change->controlVideo(scene.context);
        finish(scene.target);
    }
    const auto& table = Effect::SceneChange::transitions();
    const auto kind = static_cast<std::size_t>(state.range(0));
    state.SetLabel(kind < table.size() ? table[kind].name : "wipe");
    // The radial blur at t = 0.5 (range 80) takes hypot of the sides samples per pixel.
    if (kind == 11)
        state.counters["ns/sample/pixel"] = benchmark::Counter(
            static_cast<double>(state.iterations()) * std::floor(std::hypot(1920.0, 1080.0)) * width * height,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SceneChange)
    ->Arg(0)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Arg(6)
    ->Arg(7)
    ->Arg(10)
    ->Arg(11)
    ->Arg(12)
    ->Arg(18)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// range(0): the object's frame; the object is 100 frames long with "イン" and "アウト" of 0.5 s,
// so frame 7 is inside the fade-in and frame 50 at p = 1, where the wipe does no GPU work.
void StarWipeFilter(benchmark::State& state) {
    Transition scene;
    Edit::Scene owner{0, 0};
    auto wipe = std::dynamic_pointer_cast<Effect::WipeFilter>(registry().createEffect("ワイプ"));
    wipe->wipeType.value = 5; // "ワイプ(星型)", "ぼかし" 2
    scene.object->end = 99;
    scene.context.scene = &owner;
    scene.context.frame = static_cast<int>(state.range(0));
    scene.context.time = scene.context.frame;
    auto image = scene.target.createResourceBuffer(true);
    for (auto _ : state) {
        image = wipe->filterVideo(scene.context, std::move(image));
        finish(*image);
    }
}
BENCHMARK(StarWipeFilter)->Arg(7)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
