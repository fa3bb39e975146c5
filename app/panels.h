#pragma once
// The panels the program's start-up steps build, and the menu bar's parts built after them, owned
// in one place from a step's build to its release; members in build order. The menus and the
// preview's player bar reach the timeline and the preview through seams built from these members.
#include <functional>
#include <memory>
#include <vector>

namespace Component {
class EditComponent;
class StatusComponent;
class PreviewEditComponent;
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

class MenuParts;

struct Panels {
    Panels();
    ~Panels();
    Panels(const Panels&) = delete;
    Panels& operator=(const Panels&) = delete;

    std::unique_ptr<Component::EditComponent> timeline;
    std::unique_ptr<Component::StatusComponent> status; // the footer texts and the window title
    std::unique_ptr<Component::PreviewEditComponent> preview;
    std::unique_ptr<Component::SettingComponent> setting;
    std::unique_ptr<Component::EffectColorSettingComponent> color;
    std::unique_ptr<Component::EffectTimeSettingComponent> time;
    std::unique_ptr<Component::EffectTextSettingComponent> text;
    std::unique_ptr<Component::SceneListComponent> sceneList;
    std::unique_ptr<Component::ObjectListComponent> objectList;
    std::vector<std::unique_ptr<Component::ExplorerComponent>> explorers; // in index order
    std::unique_ptr<Component::LogComponent> log;
    std::unique_ptr<MenuParts> menus; // after every panel: the display menu lists them
};

// The timeline's frame range (the edit menu's and the player bar's range commands); nothing while
// the timeline is not built.
std::function<void(int start, int end)> timelineFrameRange(const Panels& panels);

} // namespace App
