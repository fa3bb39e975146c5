// A script that draws its object many times: 100 obj.draw calls of a 256 x 256 object into a
// 1920 x 1080 frame, against the same 100 draws made directly through the head object's output
// (Render::drawObjectImage). Aim: the script within 1.2x of the direct draws. Each round ends
// with a copy of the frame and a one-pixel read-back, so that the GPU's work is inside the time of both.
#include "effect/placement_services.h"
#include "effect/script_effect.h"
#include "effects/standard_outputs.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "model/effect_model_environment.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/object_list.h"
#include "render/placement.h"
#include "script/script_host.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

class BenchScript : public Effect::ScriptEffect {
public:
    explicit BenchScript(std::shared_ptr<const Effect::ScriptRecord> file)
        : ScriptEffect(std::move(file), Effect::EffectRole::Filter, Effect::EffectMedia::Video) {}
    std::shared_ptr<Effect::EffectBase> createInstance() override { return std::make_shared<BenchScript>(record); }
};

class Source : public Effect::EffectBase {
public:
    Source() {
        name = "bench source";
        role = Effect::EffectRole::Input;
        media = Effect::EffectMedia::Video;
    }
};

// Shaders are compiled afresh, as in the tests: no program binaries are read or kept.
Media::Direct3DService& acquireGpu() {
    ::setenv("LUMORA2_CACHE", "off", 0);
    return Media::Direct3DService::acquire();
}

struct Host {
    Host() : gpu(acquireGpu()), resources(Media::DrawResources::acquire()) {
        frame->createTexture2D(1920, 1080);
        const float clear[4] = {0, 0, 0, 1};
        frame->clear(clear);
        const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        image->clearRenderTarget(grey);
        scene.setFrameRate(30, 1);
        object = scene.addObject(0, 0, 30);
        object->effects = {std::make_shared<Source>(), std::make_shared<Effect::VideoOutput>()};
        scene.flushLayers();
        context.scene = &scene;
        context.facts.model = &model;
        context.facts.placement = &placements;
        context.transform.target = frame.get();
        context.objectList = std::make_shared<Effect::ObjectList>(Effect::ObjectList{object});
        context.setObject(object);
        auto file = std::make_shared<Effect::ScriptRecord>();
        file->name = "bench";
        file->engine = service->findScriptPlugin("luaJIT");
        effect = std::make_shared<BenchScript>(file);
        object->effects.push_back(effect);
    }
    ~Host() {
        service.reset();
        image.reset();
        frame.reset();
        Media::DrawResources::release();
        Media::Direct3DService::release();
    }

    // Waits for the GPU through a one-pixel read-back.
    void finish() {
        auto lock = gpu.lock();
        auto copy = frame->createResourceBuffer(true);
        Media::ResourceBuffer pixel(1, 1);
        pixel.copyRegion(*copy, 0, 0, 1, 1);
        benchmark::DoNotOptimize(pixel.readImageBuffer());
    }

    // Runs the text with the object image, which the script hands back (its draw state cleared).
    // The GPU lock is held across the run, as the render's object thread holds it across a task.
    void run(const std::string& text) {
        auto lock = gpu.lock();
        auto instance = service->runner().createInstance(*effect, &context);
        instance->setImage(std::move(image));
        instance->run(text, Effect::ScriptOrigin::ScriptFile);
        image = instance->takeImage();
    }

    Media::Direct3DService& gpu;
    Media::DrawResources& resources;
    std::unique_ptr<Media::RenderBuffer> frame = std::make_unique<Media::RenderBuffer>();
    Effect::ImageHandle image = std::make_unique<Media::ResourceBuffer>(256, 256);
    Edit::EffectModelFacts model;
    Effect::PlacementServices placements = Render::placementServices();
    Edit::Scene scene{1, 1};
    std::shared_ptr<Edit::Object> object;
    std::unique_ptr<Plugin::ScriptService> service = std::make_unique<Plugin::ScriptService>();
    std::shared_ptr<BenchScript> effect;
    Effect::EffectContext context;
};

const std::string hundredDraws = "for i = 1, 100 do obj.draw((i % 10) * 100 - 450, math.floor(i / 10) * 60 - 300) end "
                                 "obj.setoption('draw_state', false)";

void ScriptDraws(benchmark::State& state) {
    Host host;
    host.run(hundredDraws); // the shaders' first use is not timed
    host.finish();
    for (auto _ : state) {
        host.run(hundredDraws);
        host.finish();
    }
    state.counters["per_draw"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ScriptDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

void DirectDraws(benchmark::State& state) {
    Host host;
    const auto draws = [&] {
        auto lock = host.gpu.lock();
        for (int i = 1; i <= 100; ++i) {
            Effect::EffectContext copy = host.context;
            copy.transform.x += static_cast<float>((i % 10) * 100 - 450);
            copy.transform.y += static_cast<float>((i / 10) * 60 - 300);
            Render::drawObjectImage(copy, host.image.get());
        }
    };
    draws();
    host.finish();
    for (auto _ : state) {
        draws();
        host.finish();
    }
    state.counters["per_draw"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(DirectDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
