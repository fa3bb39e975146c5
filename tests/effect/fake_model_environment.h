#pragma once
// A project model for the framework's tests: scenes and objects are the stand-ins of stub_types.h,
// and every edit is written into a trace.
#include "effect/effect_base.h"
#include "effect/model_environment.h"
#include "effect/object_frames.h"
#include "foundation/format.h"
#include "tests/effect/stub_types.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ModelTest {

class FakeModel : public Effect::ModelEnvironment {
public:
    FakeModel() {
        Effect::setModelEnvironment(this);
        Effect::setSceneFactsLookup(&factsOf);
        Effect::setObjectFramesLookup([](const Edit::Object& object) {
            return Effect::ObjectFrames{object.start, object.end, object.midpoints};
        });
    }
    ~FakeModel() override {
        Effect::setObjectFramesLookup(nullptr);
        Effect::setSceneFactsLookup(nullptr);
        Effect::setModelEnvironment(nullptr);
    }
    FakeModel(const FakeModel&) = delete;
    FakeModel& operator=(const FakeModel&) = delete;

    static Effect::SceneFacts factsOf(const Edit::Scene& scene) {
        return {scene.rate, scene.scale, scene.number, scene.lastFrame};
    }

    std::optional<Effect::SceneFacts> findScene(int number) override {
        auto found = scenes.find(number);
        if (found == scenes.end()) return std::nullopt;
        return factsOf(found->second);
    }
    double getFrameRateValue(int rate, int scale) override {
        // As a [FrameRate] line of system.conf would name it.
        if (rate == 30000 && scale == 1001) return 29.97;
        return static_cast<double>(rate) / scale;
    }
    Effect::EditSettings getEditSettings() override { return settings; }
    Effect::SceneFacts getSectionScene(const Edit::UpdateSection& section) override {
        return factsOf(section.scene ? *section.scene : defaultScene);
    }
    std::optional<std::string> getSceneInfoText(int number) override {
        if (!scenes.contains(number)) return std::nullopt;
        return System::format("scene %d", number);
    }
    void recordObjectUpdate(Edit::UpdateSection&, Edit::Object& object) override {
        trace.push_back(System::format("undo object %d-%d", object.start, object.end));
    }
    void recordEffectUpdate(Edit::UpdateSection&, const std::shared_ptr<Effect::EffectBase>&) override {
        trace.push_back("undo effect");
    }
    void setChangeFlags(Edit::UpdateSection&) override { trace.push_back("flags"); }
    void resizeObject(Edit::UpdateSection&, Edit::Object& object, int length, bool fromStart) override {
        trace.push_back(System::format("resize %d %s", length, fromStart ? "start" : "end"));
        if (object.midpoints.empty()) {
            if (fromStart)
                object.start = object.end - (length - 1);
            else
                object.end = object.start + (length - 1);
        }
    }

    bool isFocusObject(const Edit::Scene&, const Edit::Object& object) override { return focus == &object; }
    bool isLayerLocked(const Edit::Scene&, const Edit::Object& object) override { return locked.contains(&object); }
    bool isClippingObject(const Edit::Object& object) override { return clipping.contains(&object); }
    std::shared_ptr<Effect::EffectBase> findEffect(const Edit::Object& object,
                                                   const Effect::EffectBase& effect) override {
        for (const auto& handle : object.effects)
            if (handle.get() == &effect) return handle;
        return nullptr;
    }
    std::shared_ptr<Effect::EffectBase> getSourceEffect(const Edit::Object& object) override {
        if (object.effects.empty() || object.effects.front()->role != Effect::EffectRole::Input) return nullptr;
        return object.effects.front();
    }
    void notifyObjects(Edit::UpdateSection&) override { trace.push_back("notify"); }
    void setCurrentFrame(int frame) override { trace.push_back(System::format("cursor %d", frame)); }
    std::shared_ptr<Edit::Scene> getCurrentScene() override { return currentScene; }
    void runEditSection(const std::function<void(Edit::UpdateSection&)>& change) override {
        trace.push_back("section");
        Edit::UpdateSection section;
        change(section);
        trace.push_back("section end");
    }

    const Edit::Object* focus = nullptr;
    std::shared_ptr<Edit::Scene> currentScene;
    std::set<const Edit::Object*> locked;
    std::set<const Edit::Object*> clipping;
    std::map<int, Edit::Scene> scenes;
    Edit::Scene defaultScene;
    Effect::EditSettings settings;
    std::vector<std::string> trace;
};

} // namespace ModelTest
