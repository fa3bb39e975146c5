#pragma once
// A minimal owner of the project lock for tests: one project with its root scene current, an undo
// service pointed at that scene, and a trace that recording fakes of every hook and listener list
// write into.
#include "foundation/event_service.h"
#include "model/edit_section.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "tests/model/fake_effects.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace SectionTest {

class TestOwner : public Edit::SectionOwner {
public:
    TestOwner(Event::EventService* events, Undo::UndoService* undo) : SectionOwner(events, undo) {
        undo->setSectionOwner(this);
        switchScene(0);
    }
    std::shared_ptr<Edit::Scene> getCurrentScene() const override { return scene; }

    // As the edit service does it: inside a section, with the undo service following.
    void switchScene(int number) {
        project.currentSceneNumber = number;
        scene = project.getScene(number);
        undoService->setCurrentHistory(&scene->undoHistory);
    }

    Edit::Project project;
    std::shared_ptr<Edit::Scene> scene;
};

// Installs a recording fake for every hook and for the five listener lists that sections call.
inline void recordCalls(Edit::SectionOwner& owner, Event::EventService& events, std::vector<std::string>& trace) {
    auto hook = [&trace](const char* name) { return [&trace, name] { trace.push_back(name); }; };
    owner.sectionSeams.resetSettingSections = hook("resetSections");
    owner.sectionSeams.rebuildSetting = hook("rebuildSetting");
    owner.sectionSeams.refreshSettingValues = hook("refreshSettingValues");
    owner.sectionSeams.updateTimeWindow = hook("timeWindow");
    owner.sectionSeams.updateColorWindow = hook("colorWindow");
    owner.sectionSeams.updateTextWindow = hook("textWindow");
    events.objectListeners.add([&trace](const std::shared_ptr<Edit::Object>& object) {
        trace.push_back(object ? fmt::format("object {}", object->start) : "object any");
    });
    events.layerListeners.add([&trace] { trace.push_back("layer"); });
    events.sceneListeners.add([&trace](int number) { trace.push_back(fmt::format("scene {}", number)); });
    events.focusListeners.add([&trace](const std::shared_ptr<Edit::Object>& object) {
        trace.push_back(object ? fmt::format("focus {}", object->start) : "focus none");
    });
    events.frameListeners.add([&trace](int frame) { trace.push_back(fmt::format("frame {}", frame)); });
}

// One undoable change in its own section, the way edit commands make them.
inline void editStep(Edit::SectionOwner& owner, const std::function<void(Edit::UpdateSection&)>& change) {
    Edit::UpdateSection section;
    owner.beginUpdateSection(section);
    owner.undoService->beginStep(section);
    section.flushLayers = true;
    section.notifyObject = true;
    change(section);
    owner.endUpdateSection(section);
}

// The registry, event and undo services, the owner, and every hook and listener recording into
// the trace.
class SectionFixture : public ::testing::Test {
protected:
    void SetUp() override { recordCalls(owner, events, trace); }

    FakeEffects::FakeRegistry registry;
    Event::EventService events;
    Undo::UndoService undo;
    TestOwner owner{&events, &undo};
    std::vector<std::string> trace;
};

} // namespace SectionTest
