// One cursor step of the object list over 1000 layers, as every frame of playback makes it: the
// objects at the new frame collected, the rows given their new objects, laid out and repainted
// on the main window. Needs a display (run under xvfb-run). Budget: 2 ms.
#include "effect/effect_service.h"
#include "effects/builtin_effects.h"
#include "foundation/event_service.h"
#include "foundation/file_name.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/service_effect_registry.h"
#include "model/undo_service.h"
#include "ui/timeline/object_list_component.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <benchmark/benchmark.h>

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int layerCount = 1000;

Effect::EffectService::Phases builtinPhases() {
    Effect::EffectService::Phases phases;
    Effect::setBuiltinPhases(phases);
    return phases;
}

void CursorStepOver1000Layers(benchmark::State& state) {
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("no display");
        return;
    }
    const auto folder =
        std::filesystem::temp_directory_path() / ("lumora2_object_list_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("LUMORA2_DATA", folder.c_str(), 1);
    System::FileName::initializeVariableList();
    Setting::SettingService::acquire();
    Window::WindowMouseService::acquire();
    auto& window = Window::WindowService::acquire();
    for (int i = 0; i < 5000 && window.renderTarget().width() < 400; ++i) {
        gtk_main_iteration_do(FALSE);
        g_usleep(1000);
    }
    {
        System::ServiceReference<Effect::EffectService> effects(builtinPhases());
        Edit::ServiceEffectRegistry registry(*effects);
        Edit::EffectRegistry::setCurrent(&registry);
        Event::EventService events;
        Undo::UndoService undo;
        Edit::EditService edit(&events, &undo);
        edit.arguments = std::vector<std::string>{};
        const auto image = registry.findEffect("画像ファイル");
        auto scene = edit.getCurrentScene();
        // Two objects a layer: every step lands on the other one, so every row changes its object.
        for (int layer = 0; layer < layerCount; ++layer)
            for (int i = 0; i < 2; ++i) scene->addObject(layer, i * 50, i * 50 + 49)->setEffectByDefine(image);
        scene->flushLayers();
        {
            Component::ObjectListComponent list(edit);
            window.updateLayout();
            if (list.list->rows.size() != layerCount) state.SkipWithError("the rows are not listed");
            int step = 0;
            for (auto _ : state) edit.setCurrentFrame(step++ % 2 == 0 ? 60 : 10);
        }
        Edit::EffectRegistry::setCurrent(nullptr);
    }
    Window::WindowService::release();
    Window::WindowMouseService::release();
    Setting::SettingService::release();
    std::filesystem::remove_all(folder);
}
BENCHMARK(CursorStepOver1000Layers)->Unit(benchmark::kMicrosecond);

} // namespace
