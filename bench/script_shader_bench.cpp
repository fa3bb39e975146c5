// A script's own pixel shader: a 3 x 3 box blur over a 1920 x 1080 object, through
// obj.pixelshader, against a built-in GLSL pass doing the same work from one image into another.
// Aim: the script within 1.3x of the built-in pass. Each case also reports the whole process's
// processor time per round, which a busy machine moves far less than the wall time. The script's call reads the object it writes,
// so it first takes a snapshot copy of it; the copy alone is timed separately, and so is the
// script's blur into another image, which needs none. Each round ends with a one-pixel read-back,
// so that the GPU's work is inside the time.
#include "bench/process_cpu.h"
#include "effect/script_effect.h"
#include "effect/script_shader_cache.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "media/shader_compile.h"
#include "platform/gl/shader_compiler.h"
#include "render/resource_cache.h"
#include "script/script_host.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

class BenchScript : public Effect::ScriptEffect {
public:
    explicit BenchScript(std::shared_ptr<const Effect::ScriptRecord> file)
        : ScriptEffect(std::move(file), Effect::EffectRole::Filter, Effect::EffectMedia::Video) {}
    std::shared_ptr<Effect::EffectBase> createInstance() override { return std::make_shared<BenchScript>(record); }
};

const std::string blurText = R"(--[[pixelshader@blur:
Texture2D src : register(t0);
float4 blur(float4 pos : SV_Position) : SV_Target {
    uint w, h;
    src.GetDimensions(w, h);
    int2 p = int2(pos.xy);
    float4 sum = float4(0, 0, 0, 0);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int2 q = clamp(p + int2(dx, dy), int2(0, 0), int2(w - 1, h - 1));
            sum += src.Load(int3(q, 0));
        }
    }
    return sum / 9.0;
}
]]
)";

// The same blur as a GLSL pass of the program's own kind.
const std::string glslBlur = R"(#version 450
layout(binding = 0) uniform sampler2D texture0;
layout(location = 0) out vec4 SV_Target;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(texture0, 0) - 1;
    vec4 sum = vec4(0.0);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            sum += texelFetch(texture0, clamp(p + ivec2(dx, dy), ivec2(0), last), 0);
        }
    }
    SV_Target = sum / 9.0;
}
)";

// Shaders are compiled afresh, as in the tests: no program binaries are read or kept.
Media::Direct3DService& acquireGpu() {
    ::setenv("LUMORA2_CACHE", "off", 0);
    return Media::Direct3DService::acquire();
}

struct Host {
    Host() : gpu(acquireGpu()), resources(Media::DrawResources::acquire()) {
        frame->createTexture2D(1920, 1080);
        const float grey[4] = {0.5f, 0.25f, 0.125f, 1.0f};
        image->clearRenderTarget(grey);
        context.transform.target = frame.get();
        context.resourceCache = cache.get();
        auto file = std::make_shared<Effect::ScriptRecord>();
        file->name = "bench";
        file->text = blurText;
        file->engine = service->findScriptPlugin("luaJIT");
        file->shaders = std::make_shared<Effect::ScriptShaderCache>();
        file->shaders->setSource(file->name, file->folder, file->text);
        effect = std::make_shared<BenchScript>(file);
    }
    ~Host() {
        // Everything holding GPU objects goes before the service: the shaders with the effect.
        effect.reset();
        cache.reset();
        service.reset();
        image.reset();
        frame.reset();
        Media::DrawResources::release();
        Media::Direct3DService::release();
    }

    void finish(Media::ResourceBuffer& of) {
        auto lock = gpu.lock();
        Media::ResourceBuffer pixel(1, 1);
        pixel.copyRegion(of, 0, 0, 1, 1);
        benchmark::DoNotOptimize(pixel.readImageBuffer());
    }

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
    Effect::ImageHandle image = std::make_unique<Media::ResourceBuffer>(1920, 1080);
    std::unique_ptr<Render::ResourceCache> cache = std::make_unique<Render::ResourceCache>(std::int64_t{1} << 24);
    std::unique_ptr<Plugin::ScriptService> service = std::make_unique<Plugin::ScriptService>();
    std::shared_ptr<BenchScript> effect;
    Effect::EffectContext context;
};

void timeScript(benchmark::State& state, const std::string& text, bool intoTemp) {
    Host host;
    if (intoTemp) host.cache->getOrCreate("tempbuffer", 1920, 1080);
    const auto round = [&] {
        host.run(text);
        host.finish(intoTemp ? *host.cache->find("tempbuffer") : *host.image);
    };
    round(); // the shader's first use is not timed
    BenchSupport::ProcessCpu cpu(state);
    for (auto _ : state) round();
}

void ScriptBlurInPlace(benchmark::State& state) {
    timeScript(state, "obj.pixelshader('blur', 'object', 'object')", false);
}
BENCHMARK(ScriptBlurInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScriptBlurIntoTemporaryImage(benchmark::State& state) {
    timeScript(state, "obj.pixelshader('blur', 'tempbuffer', 'object')", true);
}
BENCHMARK(ScriptBlurIntoTemporaryImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The snapshot copy that the in-place call makes first.
void SnapshotCopy(benchmark::State& state) {
    Host host;
    const auto round = [&] {
        auto lock = host.gpu.lock();
        auto copy = host.image->clone();
        host.finish(*copy);
    };
    round();
    for (auto _ : state) round();
}
BENCHMARK(SnapshotCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BuiltinGlslBlur(benchmark::State& state) {
    Host host;
    Media::PixelShader shader(host.gpu);
    const Gl::CompileOutput compiled =
        Gl::compileShader(Gl::ShaderLanguage::Glsl, Gl::ShaderStage::Fragment, "bench_blur.frag", glslBlur, "main");
    if (!compiled.succeeded) throw std::runtime_error(compiled.message);
    shader.loadFromMemory({Gl::ShaderStage::Fragment, compiled.words, Gl::ShaderLanguage::Glsl});
    Media::ResourceBuffer target(1920, 1080);
    const auto round = [&] {
        auto lock = host.gpu.lock();
        shader.draw(target, *host.image, nullptr);
        host.finish(target);
    };
    round();
    BenchSupport::ProcessCpu cpu(state);
    for (auto _ : state) round();
}
BENCHMARK(BuiltinGlslBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
