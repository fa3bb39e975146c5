// The script phase of the registry at start-up: 500 filter scripts of one track each in the script
// folder. The aim: registering them costs at most 0.2 ms per file on top of reading them, that is
// (BM_RegisterScripts - BM_EmptyRegistry - BM_ReadScriptFiles) / 500 <= 0.2 ms.
#include "effect/effect_service.h"
#include "effect/script_header.h"
#include "effects/builtin_movements.h"
#include "effects/script_registry.h"
#include "foundation/file.h"
#include "foundation/file_name.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int fileCount = 500;

// A data folder of its own with the scripts in its script folder, removed at exit.
struct Folder {
    Folder() {
        root = std::filesystem::temp_directory_path() / ("lumora2_script_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "Script");
        ::setenv("LUMORA2_DATA", root.c_str(), 1);
        System::FileName::initializeVariableList();
        for (int i = 0; i < fileCount; ++i) {
            auto path = root / "Script" / ("script" + std::to_string(i) + ".anm2");
            std::ofstream(path) << "--track0:Size,0,100,50\nobj.effect()\n";
            paths.push_back(path.string());
        }
    }
    ~Folder() {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    std::filesystem::path root;
    std::vector<std::string> paths;
};

Folder& folder() {
    static Folder instance;
    return instance;
}

Effect::EffectService::Phases phases(bool scripts) {
    Effect::EffectService::Phases result;
    result.builtinMovements = &Effect::registerBuiltinMovements;
    if (scripts) result.scripts = &Effect::registerScripts;
    return result;
}

void BM_EmptyRegistry(benchmark::State& state) {
    folder();
    for (auto _ : state) {
        auto& service = Effect::EffectService::acquire(phases(false));
        benchmark::DoNotOptimize(service.registrationCount);
        Effect::EffectService::release();
    }
}
BENCHMARK(BM_EmptyRegistry)->Unit(benchmark::kMillisecond);

void BM_ReadScriptFiles(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& path : folder().paths)
            benchmark::DoNotOptimize(Effect::ScriptFileParser::loadScriptFile(path, false, false));
}
BENCHMARK(BM_ReadScriptFiles)->Unit(benchmark::kMillisecond);

void BM_RegisterScripts(benchmark::State& state) {
    folder();
    for (auto _ : state) {
        auto& service = Effect::EffectService::acquire(phases(true));
        if (service.effectMap.size() != fileCount) state.SkipWithError("scripts missing");
        Effect::EffectService::release();
    }
}
BENCHMARK(BM_RegisterScripts)->Unit(benchmark::kMillisecond);

} // namespace
