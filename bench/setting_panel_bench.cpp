// The object setting panel on the main window: selecting an object with 40 filters (its blocks
// rebuilt, laid out and painted; budget 30 ms), and one refresh in place of those blocks after a
// value edit (budget 2 ms). Needs a display (run under xvfb-run).
#include "bench/main_window_bench.h"
#include "effect/effect_service.h"
#include "effects/builtin_effects.h"
#include "foundation/event_service.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/effect_model_environment.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/service_effect_registry.h"
#include "model/undo_service.h"
#include "ui/settings/effect_item_number_control.h"
#include "ui/settings/setting_component.h"
#include "ui/window/window_service.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int filterCount = 40;

Effect::EffectService::Phases builtinPhases() {
    Effect::EffectService::Phases phases;
    Effect::setBuiltinPhases(phases);
    return phases;
}

// Runs the body with a window, the built-in effects, an edit service, the panel on the window and
// two objects of 40 filters each on layers 0 and 1.
void withPanel(
    benchmark::State& state,
    const std::function<void(Edit::EditService&, Component::SettingComponent&, const std::shared_ptr<Edit::Object>&,
                             const std::shared_ptr<Edit::Object>&)>& body) {
    BenchSupport::withMainWindow(state, "setting_panel", [&](Window::WindowService& window) {
        {
            System::ServiceReference<Effect::EffectService> effects(builtinPhases());
            Edit::ServiceEffectRegistry registry(*effects);
            Edit::EffectRegistry::setCurrent(&registry);
            Event::EventService events;
            Undo::UndoService undo;
            Edit::EditService edit(&events, &undo);
            edit.arguments = std::vector<std::string>{};
            auto scene = edit.getCurrentScene();
            std::shared_ptr<Edit::Object> objects[2];
            for (int layer = 0; layer < 2; ++layer) {
                objects[layer] = scene->createObject("図形", layer, 0, 99);
                for (int i = 0; i < filterCount; ++i) objects[layer]->addEffectByName(i % 2 ? "ぼかし" : "発光");
            }
            scene->flushLayers();
            {
                Component::SettingComponent panel(edit, Edit::effectFacts());
                edit.sectionSeams.refreshSettingValues = [&panel] { panel.refreshInPlace(); };
                window.updateLayout();
                body(edit, panel, objects[0], objects[1]);
                edit.sectionSeams.refreshSettingValues = {};
                panel.dropBlocks();
            }
            Edit::EffectRegistry::setCurrent(nullptr);
        }
    });
}

void SelectObjectWith40Filters(benchmark::State& state) {
    withPanel(state,
              [&](Edit::EditService& edit, Component::SettingComponent& panel, const auto& first, const auto& second) {
                  int step = 0;
                  for (auto _ : state) edit.setFocusObject(step++ % 2 == 0 ? first : second);
                  if (panel.blocks.size() != filterCount + 1) state.SkipWithError("the blocks are not built");
              });
}
BENCHMARK(SelectObjectWith40Filters)->Unit(benchmark::kMillisecond);

void RefreshInPlaceOf40Filters(benchmark::State& state) {
    withPanel(state, [&](Edit::EditService& edit, Component::SettingComponent& panel, const auto& first, const auto&) {
        edit.setFocusObject(first);
        if (panel.blocks.size() != filterCount + 1) state.SkipWithError("the blocks are not built");
        for (auto _ : state) panel.refreshInPlace();
    });
}
BENCHMARK(RefreshInPlaceOf40Filters)->Unit(benchmark::kMicrosecond);

} // namespace
