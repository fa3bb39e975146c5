// Saving and loading a project file of 10 000 image objects (100 layers of 100 objects, each with
// a midpoint and a moving X).
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effects/builtin_effects.h"
#include "foundation/service.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "model/service_effect_registry.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

constexpr int layerCount = 100;
constexpr int objectsPerLayer = 100;

Effect::EffectItemNumber* findNumber(Effect::EffectBase& effect, const std::string& name) {
    for (auto* item : effect.items)
        if (item->name == name) return static_cast<Effect::EffectItemNumber*>(item);
    throw std::runtime_error("no item " + name);
}

Effect::EffectService::Phases builtinPhases() {
    Effect::EffectService::Phases phases;
    Effect::setBuiltinPhases(phases);
    return phases;
}

struct Setup {
    Setup() : service(builtinPhases()) {
        registry = std::make_unique<Edit::ServiceEffectRegistry>(*service);
        Edit::EffectRegistry::setCurrent(registry.get());
        folder = std::filesystem::temp_directory_path() / ("lumora2_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        path = (folder / "bench.lmp2").string();

        const auto* linear = service->findMovement("直線移動").movement.get();
        project.path = path;
        auto scene = project.getScene(0);
        for (int layer = 0; layer < layerCount; ++layer) {
            for (int i = 0; i < objectsPerLayer; ++i) {
                auto object = scene->addObject(layer, i * 100, i * 100 + 89);
                object->midpoints = {45};
                object->setEffectByDefine(registry->findEffect("画像ファイル"));
                for (auto& effect : object->effects) Edit::setEffectValueCount(*effect, 2);
                auto* x = findNumber(*object->effects[1], "X");
                x->movement = linear;
                x->resizeValues(3);
                x->setPointValue(i, 2);
            }
        }
        scene->flushLayers();
        project.saveProjectFile(path);
    }
    ~Setup() {
        Edit::EffectRegistry::setCurrent(nullptr);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    System::ServiceReference<Effect::EffectService> service;
    std::unique_ptr<Edit::ServiceEffectRegistry> registry;
    std::filesystem::path folder;
    std::string path;
    Edit::Project project;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_SaveProjectFile(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) s.project.saveProjectFile(s.path);
    state.SetItemsProcessed(state.iterations() * layerCount * objectsPerLayer);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(s.path)));
}
BENCHMARK(BM_SaveProjectFile)->Unit(benchmark::kMillisecond);

void BM_LoadProjectFile(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        Edit::Project loaded;
        loaded.loadProjectFile(s.path);
        benchmark::DoNotOptimize(loaded.scenes.size());
    }
    state.SetItemsProcessed(state.iterations() * layerCount * objectsPerLayer);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(s.path)));
}
BENCHMARK(BM_LoadProjectFile)->Unit(benchmark::kMillisecond);

} // namespace
