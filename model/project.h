#pragma once
// The project: its file path and its scenes by number.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Edit {

class Scene;

class Project {
public:
    std::string path;             // the project file; empty for a new project
    int currentSceneNumber = 0;   // the scene shown when the project was saved
    std::unordered_map<int, std::shared_ptr<Scene>> scenes;

    std::shared_ptr<Scene> findScene(int number) const;
    // The scene of that number, made (behind every other scene in display order) when absent.
    std::shared_ptr<Scene> getScene(int number);
    // The smallest number from 1 upwards that no scene has.
    int getFreeSceneNumber() const;
    // The scenes by display order.
    std::vector<std::shared_ptr<Scene>> getSceneList() const;
    // Empties and removes the scene; never the root scene 0 or the current scene.
    void removeScene(int number);
    void clear();
};

} // namespace Edit
