// The colour and extraction filters at 1920 x 1080, each beside one built-in copy pass of the same
// image. Every iteration waits for the GPU by reading one pixel back; time is wall-clock, since the
// rasteriser works on its own threads.
#include "effect/effect_item_figure.h"
#include "effect/effect_service.h"
#include "effect/image_services.h"
#include "effects/color_filters.h"
#include "effects/key_filters.h"
#include "effects/builtin_effects.h"
#include "effects/choice_lists.h"
#include "effects/default_effects.h"
#include "effects/transition_image.h"
#include "foundation/file_name.h"
#include "foundation/setting_service.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/resource/figure_list.h"
#include "media/resource/resource_service.h"
#include "media/resource_buffer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

constexpr std::uint32_t width = 1920, height = 1080;

// The services a render thread has: GPU, shared draw resources (on a data folder of their own),
// and the registry whose prototypes the routines belong to. Made once for the program.
Effect::EffectService& registry() {
    static Effect::EffectService* service = [] {
        const auto folder =
            std::filesystem::temp_directory_path() / ("lumora2_color_key_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        ::setenv("LUMORA2_DATA", folder.c_str(), 1);
        System::FileName::initializeVariableList();
        Setting::SettingService::acquire(Setting::SystemQuery([] { return Setting::SystemInfo{}; }));
        Media::Direct3DService::create();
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

Effect::ImageHandle frame() {
    auto image = std::make_unique<Media::ResourceBuffer>(width, height);
    const float grey[4] = {0.5f, 0.25f, 0.75f, 1};
    image->clear(grey);
    return image;
}

// Waits for everything drawn into the image so far.
void finish(const Media::ResourceBuffer& image) {
    Media::ResourceBuffer probe(1, 1);
    probe.copyRegion(image, 0, 0, 1, 1);
    benchmark::DoNotOptimize(probe.readImageBuffer().get());
}

void CopyPass(benchmark::State& state) {
    registry();
    auto source = frame();
    Media::ResourceBuffer target(width, height);
    auto& shaders = Media::DrawResources::Get().shaders;
    for (auto _ : state) {
        shaders.image(Shader::Copy).draw(target, *source, nullptr);
        finish(target);
    }
}
BENCHMARK(CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// A filter of the registry by name, its items set by the callback, run on a fresh frame.
template <typename T>
void runFilter(benchmark::State& state, const char* name, const std::function<void(T&)>& setUp) {
    auto filter = std::dynamic_pointer_cast<T>(registry().createEffect(name));
    setUp(*filter);
    Effect::EffectContext context;
    for (auto _ : state) {
        auto result = filter->filterVideo(context, frame());
        finish(*result);
    }
}

void setColour(Effect::EffectItemColor& item, int r, int g, int b) {
    item.red = static_cast<std::uint8_t>(r);
    item.green = static_cast<std::uint8_t>(g);
    item.blue = static_cast<std::uint8_t>(b);
    item.none = false;
}

void ColorCorrection(benchmark::State& state) {
    runFilter<Effect::ColorFilter>(state, "色調補正", [](Effect::ColorFilter& f) { f.hue.setPointValue(30, 0); });
}
BENCHMARK(ColorCorrection)->Unit(benchmark::kMillisecond)->UseRealTime();

void Monochrome(benchmark::State& state) {
    runFilter<Effect::MonochromeFilter>(state, "単色化", [](Effect::MonochromeFilter&) {});
}
BENCHMARK(Monochrome)->Unit(benchmark::kMillisecond)->UseRealTime();

void LuminanceKey(benchmark::State& state) {
    runFilter<Effect::LuminanceKeyFilter>(state, "ルミナンスキー", [](Effect::LuminanceKeyFilter&) {});
}
BENCHMARK(LuminanceKey)->Unit(benchmark::kMillisecond)->UseRealTime();

void CircularGradationMode5(benchmark::State& state) {
    runFilter<Effect::GradationFilter>(state, "グラデーション", [](Effect::GradationFilter& f) {
        f.shape.value = 1;
        f.blendMode.value = 5;
    });
}
BENCHMARK(CircularGradationMode5)->Unit(benchmark::kMillisecond)->UseRealTime();

void ColourEdges(benchmark::State& state) {
    runFilter<Effect::EdgeFilter>(state, "エッジ抽出", [](Effect::EdgeFilter& f) { f.luminanceEdges.value = false; });
}
BENCHMARK(ColourEdges)->Unit(benchmark::kMillisecond)->UseRealTime();

void ChromaKeyBorder8(benchmark::State& state) {
    runFilter<Effect::ChromaKeyFilter>(state, "クロマキー", [](Effect::ChromaKeyFilter& f) {
        setColour(f.keyColor, 128, 64, 192);
        f.boundary.setPointValue(8, 0);
    });
}
BENCHMARK(ChromaKeyBorder8)->Unit(benchmark::kMillisecond)->UseRealTime();

void ColourChangeBorder8(benchmark::State& state) {
    runFilter<Effect::ColorChangeFilter>(state, "特定色域変換", [](Effect::ColorChangeFilter& f) {
        setColour(f.beforeColor, 128, 64, 192);
        f.boundary.setPointValue(8, 0);
    });
}
BENCHMARK(ColourChangeBorder8)->Unit(benchmark::kMillisecond)->UseRealTime();

void ColourKeyBorder80(benchmark::State& state) {
    runFilter<Effect::ColorKeyFilter>(state, "カラーキー", [](Effect::ColorKeyFilter& f) {
        setColour(f.keyColor, 128, 64, 192);
        f.boundary.setPointValue(80, 0);
    });
}
BENCHMARK(ColourKeyBorder80)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
