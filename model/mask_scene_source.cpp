/*
 * Answers a mask's questions about scenes from the project being read on the current thread, or
 * else from the one a callback gives. The scope object sets that thread's pointer and puts the
 * earlier one back at its end, so scopes may nest.
 */
#include "model/mask_scene_source.h"

#include "model/project.h"
#include "model/scene.h"

#include <utility>

namespace Edit {
namespace {

thread_local const Project* readingProject = nullptr;

} // namespace

ReadingProjectScope::ReadingProjectScope(const Project& project) : previous_(readingProject) {
    readingProject = &project;
}

ReadingProjectScope::~ReadingProjectScope() { readingProject = previous_; }

Effect::MaskSceneSource makeMaskSceneSource(std::function<const Project*()> openProject) {
    // The project is chosen anew at each question, so a source made before a read still follows it
    // while the scope lives.
    auto project = [openProject = std::move(openProject)]() -> const Project* {
        return readingProject ? readingProject : openProject();
    };
    Effect::MaskSceneSource source;
    source.findSceneByName = [project](std::string_view name) -> std::optional<int> {
        const Project* current = project();
        if (!current) return std::nullopt;
        for (const auto& [number, scene] : current->scenes)
            if (scene->name == name) return number;
        return std::nullopt;
    };
    source.sceneExists = [project](int number) {
        const Project* current = project();
        return current && current->findScene(number) != nullptr;
    };
    source.sceneName = [project](int number) {
        const Project* current = project();
        auto scene = current ? current->findScene(number) : nullptr;
        return scene ? scene->name : std::string();
    };
    return source;
}

} // namespace Edit
