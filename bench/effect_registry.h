#pragma once
// The services a render thread has, for the benchmarks of the GPU effects: the GPU, the shared
// draw resources (on a data folder of their own) and the registry whose prototypes hold the
// effects' shaders. Made once for the program.
#include "effect/effect_item_figure.h"
#include "effect/effect_service.h"
#include "effect/image_services.h"
#include "effects/builtin_effect.h"
#include "effects/builtin_effects.h"
#include "effects/choice_lists.h"
#include "foundation/file_name.h"
#include "foundation/setting_service.h"
#include "media/direct3d_service.h"
#include "media/resource/figure_list.h"
#include "media/resource/resource_service.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace BenchRegistry {

// folderPrefix names the temporary data folder.
inline Effect::EffectService& acquire(const std::string& folderPrefix) {
    static Effect::EffectService* service = [&] {
        const auto folder = std::filesystem::temp_directory_path() / (folderPrefix + std::to_string(::getpid()));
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

} // namespace BenchRegistry
