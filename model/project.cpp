#include "model/project.h"

#include "model/scene.h"

#include <algorithm>
#include <climits>

namespace Edit {

std::shared_ptr<Scene> Project::findScene(int number) const {
    auto it = scenes.find(number);
    return it == scenes.end() ? nullptr : it->second;
}

std::shared_ptr<Scene> Project::getScene(int number) {
    if (auto scene = findScene(number)) return scene;
    int order = 0;
    if (!scenes.empty()) {
        int largest = INT_MIN;
        for (const auto& [key, scene] : scenes) largest = std::max(largest, scene->displayOrder);
        // A file may store any order; the largest int keeps its place rather than overflowing.
        order = largest == INT_MAX ? INT_MAX : largest + 1;
    }
    auto scene = std::make_shared<Scene>(number, order);
    scenes.emplace(number, scene);
    return scene;
}

int Project::getFreeSceneNumber() const {
    int number = 1;
    while (scenes.contains(number)) ++number;
    return number;
}

std::vector<std::shared_ptr<Scene>> Project::getSceneList() const {
    std::vector<std::shared_ptr<Scene>> list;
    list.reserve(scenes.size());
    for (const auto& [number, scene] : scenes) list.push_back(scene);
    // The map's order is arbitrary: equal orders fall back to the scene number, so that saving
    // does not shuffle such scenes.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a->displayOrder != b->displayOrder ? a->displayOrder < b->displayOrder : a->number < b->number;
    });
    return list;
}

void Project::removeScene(int number) {
    if (number == 0 || number == currentSceneNumber) return;
    auto it = scenes.find(number);
    if (it == scenes.end()) return;
    it->second->clearLayers();
    scenes.erase(it);
}

void Project::clear() {
    for (auto& [number, scene] : scenes) scene->clearLayers();
    scenes.clear();
    currentSceneNumber = 0;
    path.clear();
}

} // namespace Edit
