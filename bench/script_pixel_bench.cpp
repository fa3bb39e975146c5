// Scripts that read many pixels: 65 536 getpixel calls over a 256 x 256 object image cost one
// read-back of the image and then plain memory reads. Aim: under 1 us per call after the read-back.
// Writes cost a constant buffer and a compute dispatch per pixel: putpixel per call is reported next
// to one built-in compute dispatch on its own.
#include "effect/script_effect.h"
#include "media/builtin_shader_set.h"
#include "media/constant_buffer_common.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "script/script_host.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int side = 256;

class BenchScript : public Effect::ScriptEffect {
public:
    explicit BenchScript(std::shared_ptr<const Effect::ScriptRecord> file)
        : ScriptEffect(std::move(file), Effect::EffectRole::Filter, Effect::EffectMedia::Video) {}
    std::shared_ptr<Effect::EffectBase> createInstance() override { return std::make_shared<BenchScript>(record); }
};

// The GPU, the built-in shaders and the script host for one benchmark.
struct Host {
    Host() : gpu(Media::Direct3DService::acquire()), resources(Media::DrawResources::acquire()) {}
    ~Host() {
        service.reset();
        image.reset();
        Media::DrawResources::release();
        Media::Direct3DService::release();
    }

    // Runs the text once on a new instance holding the object image.
    void run(BenchScript& effect, const std::string& text) {
        auto instance = service->runner().createInstance(effect, &context);
        instance->setImage(std::move(image));
        instance->run(text, Effect::ScriptOrigin::ScriptFile);
        image = instance->takeImage();
    }

    std::shared_ptr<BenchScript> script(const char* engine) {
        auto file = std::make_shared<Effect::ScriptRecord>();
        file->name = "bench";
        file->engine = service->findScriptPlugin(engine);
        return std::make_shared<BenchScript>(file);
    }

    Media::Direct3DService& gpu;
    Media::DrawResources& resources;
    std::unique_ptr<Plugin::ScriptService> service = std::make_unique<Plugin::ScriptService>();
    Effect::ImageHandle image = std::make_unique<Media::ResourceBuffer>(side, side);
    Effect::EffectContext context;
};

const std::string everyPixel = "local get = obj.getpixel for y = 0, 255 do for x = 0, 255 do get(x, y) end end";

// One run that reads every pixel: the read-back and 65 536 reads.
void GetPixelEveryPixel(benchmark::State& state, const char* engine) {
    Host host;
    auto effect = host.script(engine);
    host.run(*effect, everyPixel); // the shaders' first use is not timed
    for (auto _ : state) host.run(*effect, everyPixel);
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * side * side,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(GetPixelEveryPixel, lua, "lua")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GetPixelEveryPixel, luaJIT, "luaJIT")->Unit(benchmark::kMillisecond)->UseRealTime();

// One run that reads one pixel: the read-back and what every run costs anyway. The difference to
// the run above, divided by 65 535, is the cost of one read from the copy.
void GetPixelOnce(benchmark::State& state, const char* engine) {
    Host host;
    auto effect = host.script(engine);
    host.run(*effect, "obj.getpixel(0, 0)");
    for (auto _ : state) host.run(*effect, "obj.getpixel(0, 0)");
}
BENCHMARK_CAPTURE(GetPixelOnce, lua, "lua")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GetPixelOnce, luaJIT, "luaJIT")->Unit(benchmark::kMillisecond)->UseRealTime();

// 1024 putpixel calls in one run, replacing and blending.
void PutPixel(benchmark::State& state, const char* engine) {
    Host host;
    auto effect = host.script(engine);
    const std::string text = "obj.pixeloption('blend', " + std::to_string(state.range(0)) +
                             ") for k = 0, 1023 do obj.putpixel(k % 256, math.floor(k / 256), 0x336699, 0.5) end";
    host.run(*effect, text);
    for (auto _ : state) host.run(*effect, text);
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1024,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(PutPixel, lua, "lua")->Arg(-1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PutPixel, luaJIT, "luaJIT")->Arg(-1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The built-in put-pixel shader dispatched on its own, its constants and image bound once.
void ComputeDispatch(benchmark::State& state) {
    Host host;
    auto lock = host.gpu.lock();
    Shader::PutPixelConstants block{{0.1f, 0.2f, 0.3f, 0.5f}, {5, 5}, 0, 0};
    Media::ConstantBufferCommon constants;
    constants.create(&block, sizeof block);
    constants.bind(0);
    host.gpu.setComputeUnorderedAccessView(0, *host.image);
    Media::ComputeShader& shader = host.resources.shaders.compute(Shader::PutPixel);
    shader.dispatch(1, 1, 1);
    for (auto _ : state) shader.dispatch(1, 1, 1);
    host.gpu.clearComputeUnorderedAccessView(0);
}
BENCHMARK(ComputeDispatch)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
