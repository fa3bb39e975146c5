#pragma once
// The panels the program's start-up steps build, owned in one place from a step's build to its
// release; members in build order. The timeline and the preview are services instead: the menus,
// the playback and the preview's dialogs reach them by type.
#include <memory>
#include <vector>

namespace Component {
class StatusComponent;
class SettingComponent;
class EffectColorSettingComponent;
class EffectTimeSettingComponent;
class EffectTextSettingComponent;
class SceneListComponent;
class ObjectListComponent;
class ExplorerComponent;
class LogComponent;
} // namespace Component

namespace App {

struct Panels {
    Panels();
    ~Panels();
    Panels(const Panels&) = delete;
    Panels& operator=(const Panels&) = delete;

    std::unique_ptr<Component::StatusComponent> status; // the footer texts and the window title
    std::unique_ptr<Component::SettingComponent> setting;
    std::unique_ptr<Component::EffectColorSettingComponent> color;
    std::unique_ptr<Component::EffectTimeSettingComponent> time;
    std::unique_ptr<Component::EffectTextSettingComponent> text;
    std::unique_ptr<Component::SceneListComponent> sceneList;
    std::unique_ptr<Component::ObjectListComponent> objectList;
    std::vector<std::unique_ptr<Component::ExplorerComponent>> explorers; // in index order
    std::unique_ptr<Component::LogComponent> log;
};

} // namespace App
