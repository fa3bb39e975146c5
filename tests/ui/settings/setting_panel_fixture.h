/*
 * Builds a working editing session around one setting panel for test fixtures to derive from.
 * SetUp goes from the process-wide parts (current effect registry, setting and mouse services) to
 * the undo service, the edit service and the panel, and TearDown takes them apart in the opposite
 * order. Tests change the scene through the edit service with the placing and focusing helpers;
 * the service reaches the panel back through its section seams. The remaining helpers read the
 * outcome as effect names, setting blocks, undo step counts and log lines.
 */
#pragma once
// The object setting panel in a panel host of its own over a real edit service and the built-in
// effects; no window, so nothing is drawn and the panel is driven through its handlers and the
// edit service's listeners.
#include "foundation/event_service.h"
#include "foundation/setting_service.h"
#include "model/edit_service.h"
#include "model/effect_model_environment.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/service_effect_registry.h"
#include "model/undo_service.h"
#include "tests/captured_log.h"
#include "tests/effects/builtin_test_support.h"
#include "tests/foundation/data_folder.h"
#include "ui/settings/effect_setting.h"
#include "ui/settings/setting_component.h"
#include "ui/window/window_mouse_service.h"

#include <memory>
#include <string>
#include <vector>

namespace SettingTest {

using ObjectHandle = std::shared_ptr<Edit::Object>;

// The list holds plain pointers and owns none of the panels, so an entry is valid only until its
// panel is destroyed.
class Host : public Window::PanelHost {
public:
    int layoutWidth() const override { return 1000; }
    int layoutHeight() const override { return 600; }
    int separatorSize() const override { return 5; }
    void addPanel(Window::WindowClient& panel) override { panels.push_back(&panel); }
    void removePanel(Window::WindowClient& panel) override { std::erase(panels, &panel); }
    std::vector<Window::WindowClient*> panels;
};

class SettingPanel : public BuiltinTest::Registry {
protected:
    void SetUp() override {
        BuiltinTest::Registry::SetUp();
        // The registry is built from the base fixture's service, so the base SetUp has to run
        // first.
        registry = std::make_unique<Edit::ServiceEffectRegistry>(*service);
        Edit::EffectRegistry::setCurrent(registry.get());
        Setting::SettingService::acquire();
        Window::WindowMouseService::acquire();
        undo = std::make_unique<Undo::UndoService>();
        edit = std::make_unique<Edit::EditService>(&events, undo.get());
        edit->arguments = std::vector<std::string>{};
        panel = std::make_unique<Component::SettingComponent>(host, *edit, Edit::effectFacts());
        panel->updatePosition(true); // the host places its panels
        auto* shown = panel.get();
        // The three seams capture a raw pointer that does not keep the panel alive, so no edit may
        // go through the service once TearDown has reset the panel.
        edit->sectionSeams.resetSettingSections = [shown] { shown->resetSections(); };
        edit->sectionSeams.rebuildSetting = [shown] { shown->dropBlocks(); };
        edit->sectionSeams.refreshSettingValues = [shown] { shown->refreshInPlace(); };
    }
    void TearDown() override {
        // The panel goes before the edit service it was built on, and the undo service after the
        // edit service that got its raw pointer. The registry is unset as the current one before
        // it is freed.
        panel.reset();
        edit.reset();
        undo.reset();
        Window::WindowMouseService::release();
        Setting::SettingService::release();
        Edit::EffectRegistry::setCurrent(nullptr);
        registry.reset();
        BuiltinTest::Registry::TearDown();
    }

    Edit::Scene& scene() { return *edit->getCurrentScene(); }

    // An object with the effects in chain order (the first makes it, the others are added).
    ObjectHandle place(int layer, int start, int end, std::vector<std::string> effects) {
        // One update section spans the creation and the added effects. The list needs at least one
        // name, because front() of an empty vector is undefined.
        Edit::UpdateSection section;
        edit->beginUpdateSection(section);
        auto object = scene().createObject(effects.front(), layer, start, end);
        for (std::size_t i = 1; i < effects.size(); ++i) object->addEffectByName(effects[i]);
        section.flushLayers = true;
        edit->endUpdateSection(section);
        return object;
    }
    ObjectHandle show(const ObjectHandle& object) {
        edit->setFocusObject(object);
        return object;
    }
    std::vector<std::string> chain(const Edit::Object& object) const {
        std::vector<std::string> names;
        for (const auto& effect : object.effects) names.emplace_back(effect->name);
        return names;
    }
    Component::EffectSetting& block(std::size_t index) const { return *panel->blocks.at(index); }
    // Counts the current scene's history, so two counts are comparable only while the scene stays
    // the same.
    std::size_t steps() { return scene().undoHistory.steps.size(); }
    std::shared_ptr<Effect::EffectBase> instanceOf(const std::string& name) {
        // The name must be registered, since the prototype is used without a null check. The new
        // instance then takes its item data from that prototype.
        auto prototype = registry->findEffect(name);
        auto made = prototype->createInstance();
        made->setItemData(*prototype);
        return made;
    }
    std::vector<std::string> infoLines(const std::string& prefix) const {
        std::vector<std::string> lines;
        // The prefix is matched against the source of a line, not its text; an empty prefix keeps
        // each INFO line.
        for (const auto& line : log.find("INFO"))
            if (line.source.starts_with(prefix)) lines.push_back(line.text);
        return lines;
    }

    TestSupport::DataFolder data;
    std::unique_ptr<Edit::ServiceEffectRegistry> registry;
    Event::EventService events;
    std::unique_ptr<Undo::UndoService> undo;
    std::unique_ptr<Edit::EditService> edit;
    Host host;
    std::unique_ptr<Component::SettingComponent> panel;
    TestSupport::CapturedLog log;
};

} // namespace SettingTest
