#pragma once
// What the filter benchmarks share: a render thread's services with the registry, a grey frame
// at 1920 x 1080, waiting for the GPU and the per-sample rate of a gather. Every iteration waits
// for the GPU by reading one pixel back; time is wall-clock, since the rasteriser works on its
// own threads.
#include "bench/bench_folder.h"
#include "bench/process_cpu.h"
#include "effect/effect_context.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_service.h"
#include "effect/image_services.h"
#include "effect/placement_services.h"
#include "effects/builtin_effects.h"
#include "effects/choice_lists.h"
#include "effects/default_effects.h"
#include "effects/transition_image.h"
#include "foundation/file_name.h"
#include "foundation/setting_service.h"
#include "media/builtin_shader_set.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource/figure_list.h"
#include "media/resource/resource_service.h"
#include "media/resource_buffer.h"
#include "render/placement.h"
#include "tests/effect/test_facts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace FilterBench {

using BenchSupport::ProcessCpu;

inline constexpr std::uint32_t width = 1920, height = 1080;

// The services a render thread has: GPU, shared draw resources (on a data folder of their own),
// and the registry whose prototypes the routines belong to. Made once for the program.
inline Effect::EffectService& registry() {
    static Effect::EffectService* service = [] {
        // Work images come and go every iteration; the software renderer's texture memory handed
        // back to the system would cost page faults on every new image, which a running program's
        // heap keeps. Keep it, so that the timings show the drawing.
        ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        // The data folder goes at the program's end; the services that read it are never released.
        static const BenchSupport::TempFolder folder("filter_bench");
        ::setenv("LUMORA2_DATA", folder.path().c_str(), 1);
        System::FileName::initializeVariableList();
        Setting::SettingService::acquire(Setting::SystemQuery([] { return Setting::SystemInfo{}; }));
        Media::Direct3DService::acquire();
        auto& resources = Resource::ResourceService::acquire();
        static const Effect::ChoiceLists lists =
            Effect::makeChoiceLists(Effect::builtinFigureNames(), Effect::builtinTransitionNames());
        Effect::installChoiceLists(&lists);
        Effect::setFigureChoiceList(&resources.figures.choices);
        Effect::setTransitionChoiceList(&resources.transitions.choices);
        Effect::setFigureRenderer([](int figure, int w, int h) {
            return Resource::createFigureImage(Resource::ResourceService::get().figures, figure,
                                               static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                                               {1, 1, 1, 1}, 65536, false);
        });
        Effect::EffectService::Phases phases;
        Effect::setBuiltinPhases(phases);
        return &Effect::EffectService::acquire(phases);
    }();
    return *service;
}

inline Effect::ImageHandle frame() {
    auto image = std::make_unique<Media::ResourceBuffer>(width, height);
    const float grey[4] = {0.5f, 0.25f, 0.75f, 1};
    image->clear(grey);
    return image;
}

// Waits for everything drawn into the image so far.
inline void finish(const Media::ResourceBuffer& image) {
    Media::ResourceBuffer probe(1, 1);
    probe.copyRegion(image, 0, 0, 1, 1);
    benchmark::DoNotOptimize(probe.readImageBuffer().get());
}

// ns per sample and output pixel of a gather (a frame's pixels unless given).
inline void reportPerSample(benchmark::State& state, double samples, double pixels = double(width) * height) {
    state.counters["ns/sample/pixel"] = benchmark::Counter(static_cast<double>(state.iterations()) * samples * pixels,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The yardstick: one built-in copy pass of a frame.
inline void CopyPass(benchmark::State& state) {
    registry();
    auto source = frame();
    Media::ResourceBuffer target(width, height);
    auto& shaders = Media::DrawResources::get().shaders;
    ProcessCpu cpu(state);
    for (auto _ : state) {
        shaders.image(Shader::Copy).draw(target, *source, nullptr);
        finish(target);
    }
}

// The render engine's part that filters drawing objects need, for their contexts: the placement
// matrices (no camera, no group) and sections, every item here being constant.
inline Effect::EffectFacts renderParts() {
    static const Effect::PlacementServices placements = Render::placementServices();
    static const TestFacts::Model model(
        nullptr, [](Effect::SectionPosition& section, const Edit::Object&, int, double) { section = {}; });
    registry();
    return model.facts(&placements);
}

// A grey frame of the bench's size.
inline std::unique_ptr<Media::RenderBuffer> renderFrame() {
    auto target = std::make_unique<Media::RenderBuffer>();
    target->createTexture2D(width, height);
    const float grey[4] = {0.5f, 0.25f, 0.75f, 1};
    target->clear(grey);
    return target;
}

// Waits for everything drawn into the frame so far.
inline void finishFrame(Media::RenderBuffer& target) { finish(target.copyToKeptBuffer(0, 0, 1, 1)); }

} // namespace FilterBench
