// Edit commands on a scene of 10 000 image objects (100 layers of 100 objects of 90 frames with
// gaps of 10), all selected: delete, cut with gap closing (every other object), insert empty frames
// and split (one object a layer crosses the frame). Each measure includes the command's section
// close: the layer flush and the undo step's commit.
#include "effect/effect_service.h"
#include "effects/builtin_effects.h"
#include "foundation/event_service.h"
#include "foundation/file_name.h"
#include "foundation/service.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/selection.h"
#include "model/service_effect_registry.h"
#include "model/undo_service.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int layerCount = 100;
constexpr int objectsPerLayer = 100;

// A data folder of its own, so that the settings the services read and write stay out of the user's.
struct DataFolder {
    DataFolder() {
        path = std::filesystem::temp_directory_path() / ("lumora2_edit_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        ::setenv("LUMORA2_DATA", path.c_str(), 1);
        System::FileName::initializeVariableList();
    }
    ~DataFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::filesystem::path path;
};

Effect::EffectService::Phases builtinPhases() {
    Effect::EffectService::Phases phases;
    Effect::setBuiltinPhases(phases);
    return phases;
}

struct Setup {
    Setup() : effects(builtinPhases()), registry(*effects) {
        Edit::EffectRegistry::setCurrent(&registry);
        edit = std::make_unique<Edit::EditService>(&events, &undo);
        edit->arguments = std::vector<std::string>{};
        image = registry.findEffect("画像ファイル");
        edit->seams.frameLengthDialog = [](const std::string&, Edit::EditSeams::FrameLength& length) {
            length.frames = 10;
            return true;
        };
    }
    ~Setup() {
        edit.reset();
        Edit::EffectRegistry::setCurrent(nullptr);
    }

    // A fresh scene with the objects; every `selectEvery`-th object selected.
    void fill(int selectEvery) {
        edit->resetProject();
        auto scene = edit->getCurrentScene();
        for (int layer = 0; layer < layerCount; ++layer) {
            for (int i = 0; i < objectsPerLayer; ++i) {
                auto object = scene->addObject(layer, i * 100, i * 100 + 89);
                object->setEffectByDefine(image);
                if (i % selectEvery == 0) Edit::selectObject(object, *scene);
            }
        }
        scene->flushLayers();
    }

    DataFolder data;
    System::ServiceReference<Effect::EffectService> effects;
    Edit::ServiceEffectRegistry registry;
    Event::EventService events;
    Undo::UndoService undo;
    std::unique_ptr<Edit::EditService> edit;
    std::shared_ptr<Effect::EffectBase> image;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

template <typename Command>
void runCommand(benchmark::State& state, int selectEvery, Command command) {
    auto& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        s.fill(selectEvery);
        Edit::EditCommand edit(*s.edit);
        state.ResumeTiming();
        command(edit);
    }
}

void BM_DeleteObject(benchmark::State& state) {
    runCommand(state, 1, [](Edit::EditCommand& command) { command.deleteObject(); });
}

void BM_CutObjectClosingGaps(benchmark::State& state) {
    runCommand(state, 2, [](Edit::EditCommand& command) { command.cutObject(true); });
}

void BM_InsertNullFrame(benchmark::State& state) {
    runCommand(state, 1, [](Edit::EditCommand& command) { command.insertNullFrame(50); });
}

void BM_SplitObject(benchmark::State& state) {
    runCommand(state, 1, [](Edit::EditCommand& command) { command.splitObject(45); });
}

BENCHMARK(BM_DeleteObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutObjectClosingGaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertNullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitObject)->Unit(benchmark::kMillisecond);

} // namespace
