#pragma once
// The scene list and the object list in a panel host of their own over a real edit service with
// stand-in effects; no window, so nothing is drawn and the panels are driven by their handlers.
#include "foundation/setting_service.h"
#include "tests/model/edit_command_fixture.h"
#include "ui/timeline/object_list_component.h"
#include "ui/timeline/scene_list_component.h"
#include "ui/window/window_mouse_service.h"

#include <memory>
#include <vector>

namespace PanelTest {

class Host : public Window::PanelHost {
public:
    int layoutWidth() const override { return 1000; }
    int layoutHeight() const override { return 600; }
    int separatorSize() const override { return 5; }
    void addPanel(Window::WindowClient& panel) override { panels.push_back(&panel); }
    void removePanel(Window::WindowClient& panel) override { std::erase(panels, &panel); }
    std::vector<Window::WindowClient*> panels;
};

class ListPanels : public EditTest::EditCommands {
protected:
    void SetUp() override {
        EditCommands::SetUp();
        Setting::SettingService::acquire();
        Window::WindowMouseService::acquire();
        auto& keys = service->seams.keyHolder;
        keys.isCtrlDown = [this] { return ctrlDown; };
        keys.hasHolder = [this] { return holder != nullptr; };
        keys.holderKeyCode = [this] { return holderKey; };
        keys.setHolder = [this](Window::WindowMouse* control, int key) {
            holder = control;
            holderKey = key;
        };
        keys.hasTextInput = [] { return false; };
        // New scenes take the values they are offered.
        service->seams.sceneDialog = [](const std::string&, Edit::SceneValues&) { return true; };
    }
    void TearDown() override {
        objectList.reset();
        sceneList.reset();
        Window::WindowMouseService::release();
        Setting::SettingService::release();
        EditCommands::TearDown();
    }

    Component::SceneListComponent& makeSceneList() {
        sceneList = std::make_unique<Component::SceneListComponent>(host, *service);
        return *sceneList;
    }
    Component::ObjectListComponent& makeObjectList() {
        objectList = std::make_unique<Component::ObjectListComponent>(host, *service);
        return *objectList;
    }
    // The scene numbers of the scene list's rows, top to bottom.
    std::vector<int> sceneRows() const {
        std::vector<int> numbers;
        for (const auto& row : sceneList->list->rows)
            numbers.push_back(static_cast<Component::SceneButtonControl&>(*row).scene->number);
        return numbers;
    }
    Component::SceneButtonControl& sceneRow(std::size_t index) const {
        return static_cast<Component::SceneButtonControl&>(*sceneList->list->rows.at(index));
    }
    Component::ObjectButtonControl& objectRow(std::size_t index) const {
        return static_cast<Component::ObjectButtonControl&>(*objectList->list->rows.at(index));
    }
    // The first effect's name of every listed row, top to bottom.
    std::vector<std::string> listedEffects() const {
        std::vector<std::string> names;
        for (const auto& row : objectList->list->rows)
            names.emplace_back(static_cast<Component::ObjectButtonControl&>(*row).object->effects.front()->name);
        return names;
    }
    void moveCursor(int frame) { service->setCurrentFrame(frame); }

    Host host;
    bool ctrlDown = false;
    Window::WindowMouse* holder = nullptr;
    int holderKey = 0;
    std::unique_ptr<Component::SceneListComponent> sceneList;
    std::unique_ptr<Component::ObjectListComponent> objectList;
};

} // namespace PanelTest
