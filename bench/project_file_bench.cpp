// Saving and loading a project file of 10 000 image objects (100 layers of 100 objects, each with
// a midpoint and a moving X), and loading a generated file of 100 000 objects of mixed effects.
#include "bench/resident_memory.h"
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

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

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
                x->useMovement(linear);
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

// ---- A large mixed project ----
// 100 000 objects on 200 layers: sources of four kinds, each with its output and up to two
// filters, and a few items changed per object, as a long edit leaves them. Load time and the
// heap the loaded project adds (against the file's size) are what this measures.

constexpr int largeLayerCount = 200;
constexpr int largeObjectsPerLayer = 500;

struct LargeSetup {
    LargeSetup() {
        auto& s = setup();
        path = (s.folder / "large.lmp2").string();
        {
            Edit::Project project;
            project.path = path;
            auto scene = project.getScene(0);
            const char* sources[] = {"画像ファイル", "図形", "テキスト", "図形"};
            const char* filters[] = {"ぼかし", "縁取り", "色調補正", "グロー", "シャープ", "フェード"};
            int n = 0;
            for (int layer = 0; layer < largeLayerCount; ++layer) {
                for (int i = 0; i < largeObjectsPerLayer; ++i, ++n) {
                    auto object = scene->addObject(layer, i * 20, i * 20 + 14);
                    if (n % 3 == 0) object->midpoints = {7};
                    object->setEffectByDefine(s.registry->findEffect(sources[n % 4]));
                    for (int f = 0; f < n % 3; ++f)
                        object->setEffectByDefine(s.registry->findEffect(filters[(n + f) % 6]));
                    for (auto& effect : object->effects)
                        Edit::setEffectValueCount(*effect, static_cast<int>(object->midpoints.size()) + 1);
                    // A few changed values: the position, one source item and one filter item.
                    auto& output = *object->effects[1];
                    setItem(output, "X", std::to_string(n % 1000 - 500) + ".00");
                    setItem(output, "Y", std::to_string(n % 700 - 350) + ".00");
                    if (n % 5 == 0) setItem(output, "透明度", "25.00");
                    auto& source = *object->effects[0];
                    if (source.items.size() > 0 && n % 4 == 0)
                        setItem(source, source.items[0]->name,
                                "/home/user/footage/still" + std::to_string(n % 50) + ".png");
                    else if (source.items.size() > 0)
                        setItem(source, source.items[0]->name, std::to_string(50 + n % 200) + ".00");
                    if (object->effects.size() > 2 && !object->effects[2]->items.empty())
                        setItem(*object->effects[2], object->effects[2]->items[0]->name,
                                std::to_string(1 + n % 30) + ".00");
                }
            }
            scene->flushLayers();
            project.saveProjectFile(path);
        }
        fileSize = static_cast<std::int64_t>(std::filesystem::file_size(path));
        // A copy for whole-program checks (the editor opening it), where one is asked for.
        // Beside it, the small project with moving items, and both projects loaded and saved again,
        // so that two builds' files can be compared byte for byte.
        if (const char* copy = std::getenv("LUMORA2_BENCH_PROJECT_COPY")) {
            const auto overwrite = std::filesystem::copy_options::overwrite_existing;
            std::filesystem::copy_file(path, copy, overwrite);
            std::filesystem::copy_file(s.path, std::string(copy) + ".moving", overwrite);
            for (const auto& [from, to] : {std::pair{path, std::string(copy) + ".saved_again"},
                                           std::pair{s.path, std::string(copy) + ".moving.saved_again"}}) {
                Edit::Project loaded;
                loaded.loadProjectFile(from);
                loaded.saveProjectFile(to);
            }
        }
        ::malloc_trim(0);
        residentBeforeLoads = BenchSupport::residentBytes();
    }

    static void setItem(Effect::EffectBase& effect, const std::string& name, const std::string& text) {
        for (auto* item : effect.items)
            if (item->name == name) {
                try {
                    item->fromString(text);
                } catch (const std::exception&) {
                    // An item that does not read this text keeps its default.
                }
                return;
            }
    }

    std::string path;
    std::int64_t fileSize = 0;
    // Before any load: a load's resident growth counts from here, so that what the first load of
    // the process leaves (the reading threads' heaps) is counted whichever round measures it.
    std::int64_t residentBeforeLoads = 0;
};

LargeSetup& largeSetup() {
    static LargeSetup instance;
    return instance;
}

// The process's CPU time (every thread, user and system) in seconds, and its minor page faults.
std::pair<double, long> processUsage() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt};
}

std::int64_t heapInUse() {
    const auto info = ::mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

// One iteration loads the file; the counters give the heap the loaded project holds, the growth
// of the process's resident memory while it is held (from before the process's first load, the
// largest of any round: what the system counts, free heap and the reading threads' heaps
// included), and the CPU time of
// all the loading threads and the page faults per load.
void BM_LoadLargeProjectFile(benchmark::State& state) {
    auto& s = largeSetup();
    std::int64_t added = 0;
    std::int64_t residentGrowth = 0;
    double cpuSeconds = 0;
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ::malloc_trim(0);
        const std::int64_t before = heapInUse();
        const auto usageBefore = processUsage();
        state.ResumeTiming();
        auto loaded = std::make_unique<Edit::Project>();
        loaded->loadProjectFile(s.path);
        state.PauseTiming();
        const auto usageAfter = processUsage();
        cpuSeconds += usageAfter.first - usageBefore.first;
        faults += usageAfter.second - usageBefore.second;
        added = heapInUse() - before;
        residentGrowth = std::max(residentGrowth, BenchSupport::residentBytes() - s.residentBeforeLoads);
        loaded.reset();
        state.ResumeTiming();
    }
    state.counters["file_MB"] = static_cast<double>(s.fileSize) / 1e6;
    state.counters["added_MB"] = static_cast<double>(added) / 1e6;
    state.counters["added_per_file"] = static_cast<double>(added) / static_cast<double>(s.fileSize);
    state.counters["rss_growth_MB"] = static_cast<double>(residentGrowth) / 1e6;
    state.counters["rss_growth_per_file"] = static_cast<double>(residentGrowth) / static_cast<double>(s.fileSize);
    state.counters["process_cpu_s"] = cpuSeconds / static_cast<double>(state.iterations());
    state.counters["page_faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * largeLayerCount * largeObjectsPerLayer);
    state.SetBytesProcessed(state.iterations() * s.fileSize);
}
BENCHMARK(BM_LoadLargeProjectFile)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
