// The object-add menu as a right click on the timeline builds it: every built-in effect and 500
// object aliases spread over 20 label folders, filled into a fresh GTK menu (its destruction is not
// timed).
// Needs a display (run under xvfb-run). Budget: 20 ms a build.
#include "effect/effect_menu_define.h"
#include "effect/effect_service.h"
#include "effects/builtin_effects.h"
#include "foundation/service.h"
#include "ui/dialogs/pick_menus.h"
#include "ui/window/window_menu.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace {

constexpr int aliasCount = 500;
constexpr int aliasFolders = 20;

void ObjectAddMenuOverTheBuiltinRegistryAnd500Aliases(benchmark::State& state) {
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("no display");
        return;
    }
    Effect::EffectService::Phases phases;
    Effect::setBuiltinPhases(phases);
    phases.presets = {};
    System::ServiceReference<Effect::EffectService> effects(phases);
    // As after their first listing: each alias's kinds already read from its file.
    for (int k = 0; k < aliasCount; ++k) {
        auto alias = std::make_shared<Effect::AliasDefine>(
            "alias" + std::to_string(k), "object", Effect::EffectRole::ObjectAlias, effects->registrationCount++);
        alias->media = Effect::EffectMedia::Video;
        alias->menuKind = Effect::EffectMedia::Video;
        alias->label = "folder" + std::to_string(k % aliasFolders);
        effects->aliasList.push_back(std::move(alias));
    }
    std::size_t items = 0;
    for (auto _ : state) {
        Window::RootMenu root(gtk_menu_new());
        g_object_ref_sink(root.menu());
        {
            Window::BaseMenu menu(root);
            Menu::buildObjectAddMenu(menu, *effects, 0, 0, Effect::EffectRole::ObjectMenu);
        }
        // The build is measured; taking the menu down again is not.
        state.PauseTiming();
        GList* top = gtk_container_get_children(GTK_CONTAINER(root.menu()));
        items = g_list_length(top);
        g_list_free(top);
        g_object_unref(root.menu());
        state.ResumeTiming();
    }
    state.counters["effects"] = static_cast<double>(effects->effectMap.size());
    state.counters["top_items"] = static_cast<double>(items);
}
BENCHMARK(ObjectAddMenuOverTheBuiltinRegistryAnd500Aliases)->Unit(benchmark::kMillisecond);

} // namespace
