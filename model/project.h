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
    std::string path; // the project file; empty for a new project
    int currentSceneNumber = 0; // the scene shown when the project was saved
    std::unordered_map<int, std::shared_ptr<Scene>> scenes;
    bool objectsDropped = false; // the last read dropped objects it could not load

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

    // Writes the project file (the scenes flushed) through an atomic save: a failure keeps the
    // old file and propagates.
    void saveProjectFile(const std::string& path) const;
    // Reads a project file and, only when that succeeds, replaces this project's scenes, current
    // scene number and path by it. A file that cannot be opened raises "failed to open file.";
    // a failing project, scene or layer section fails the whole read. Failing objects are dropped
    // and the error box says so once.
    void loadProjectFile(const std::string& path);
    // After the project was opened from another folder: file paths of effect items under the old
    // project folder whose files are missing move under the new one, after one OK/Cancel question.
    void updateEffectItemFilePath(const std::string& newPath);
    // The files effect items name that do not exist, each once, in the order of the scenes,
    // layers and objects: what the user is told after opening the project.
    std::vector<std::string> missingEffectItemFiles() const;
};

} // namespace Edit
