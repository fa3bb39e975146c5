// One cursor step of the object list over 1000 layers, as every frame of playback makes it: the
// objects at the new frame collected, the rows given their new objects, laid out and repainted
// on the main window. Needs a display (run under xvfb-run). Budget: 2 ms.
#include "bench/main_window_bench.h"
#include "effect/effect_service.h"
#include "effects/builtin_effects.h"
#include "foundation/event_service.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/service_effect_registry.h"
#include "model/undo_service.h"
#include "ui/timeline/object_list_component.h"

#include <benchmark/benchmark.h>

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
    BenchSupport::withMainWindow(state, "object_list", [&](Window::WindowService& window) {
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
    });
}
BENCHMARK(CursorStepOver1000Layers)->Unit(benchmark::kMicrosecond);

} // namespace
