/*
 * Answers the framework's questions about scenes, objects and edits from plain public fields,
 * which a test fills in before it runs the code under test. The object installs itself as the
 * process-wide model environment for as long as it lives, so a test keeps one at a time. Edits
 * come in through runEditSection, which hands a fresh update section to the caller's change and
 * brackets the lines recorded meanwhile, so a test can compare the order of undo records, changes
 * and notifications.
 */
#pragma once
// A project model for the framework's tests: scenes and objects are the stand-ins of stub_types.h,
// and every edit is written into a trace. Its answers reach an effect through facts(), which the
// test puts into the contexts and events it hands over.
#include "effect/effect_base.h"
#include "effect/model_environment.h"
#include "effect/object_frames.h"
#include "foundation/exception.h"
#include "foundation/format.h"
#include "tests/effect/stub_types.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ModelTest {

class FakeModel : public Effect::ModelEnvironment, public Effect::ModelFacts {
public:
    using Section = void (*)(Effect::SectionPosition& section, const Edit::Object& object, int frame, double time);

    FakeModel() { Effect::setModelEnvironment(this); }
    // Clears the environment instead of restoring an earlier one, so a second model inside the
    // life of a first would leave none installed.
    ~FakeModel() override { Effect::setModelEnvironment(nullptr); }
    // The environment holds this object's address, and a copy's destructor would uninstall the
    // original.
    FakeModel(const FakeModel&) = delete;
    FakeModel& operator=(const FakeModel&) = delete;

    static Effect::SceneFacts factsOf(const Edit::Scene& scene) {
        return {scene.rate, scene.scale, scene.number, scene.lastFrame};
    }

    // The facts of a call with this model and, when given, those placements.
    Effect::EffectFacts facts(const Effect::PlacementServices* placements = nullptr) const {
        return {this, placements};
    }

    Effect::ObjectFrames framesOf(const Edit::Object& object) const override {
        return Effect::ObjectFrames{object.start, object.end, object.midpoints};
    }
    Effect::SceneFacts sceneOf(const Edit::Scene& scene) const override { return factsOf(scene); }
    void sectionAt(Effect::SectionPosition& out, const Edit::Object& object, int frame, double time) const override {
        // Sections have no default answer: a test that reaches this without setting the callback
        // gets an exception, not made-up positions.
        if (!section) throw System::buildMessageException("ModelTest::FakeModel::sectionAt", "no sections.");
        section(out, object, frame, time);
    }
    std::optional<Effect::SceneFacts> findScene(int number) const override {
        auto found = scenes.find(number);
        if (found == scenes.end()) return std::nullopt;
        return factsOf(found->second);
    }
    double getFrameRateValue(int rate, int scale) const override {
        // As a [FrameRate] line of system.conf would name it.
        if (rate == 30000 && scale == 1001) return 29.97;
        return static_cast<double>(rate) / scale;
    }
    Effect::EditSettings getEditSettings() const override { return settings; }
    Effect::SceneFacts sectionScene(const Edit::UpdateSection& section) const override {
        // An update section without a scene is answered from defaultScene, so a test may leave the
        // scene out.
        return factsOf(section.scene ? *section.scene : defaultScene);
    }
    std::optional<std::string> sceneInfoText(int number) const override {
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
    // Both edge frames belong to the object, hence the length - 1. For an object from 10 to 19,
    // length 5 gives 15 to 19 from the start and 10 to 14 from the end. With lastFreeFrame at 12
    // the latter stops at 12, while the trace still shows the requested 5. An object with
    // midpoints is only traced and keeps its frames.
    void resizeObject(Edit::UpdateSection&, Edit::Object& object, int length, bool fromStart) override {
        trace.push_back(System::format("resize %d %s", length, fromStart ? "start" : "end"));
        if (object.midpoints.empty()) {
            if (fromStart)
                object.start = object.end - (length - 1);
            else
                object.end = std::min(object.start + (length - 1), lastFreeFrame);
        }
    }

    bool isFocusObject(const Edit::Scene&, const Edit::Object& object) const override { return focus == &object; }
    bool isLayerLocked(const Edit::Scene&, const Edit::Object& object) const override {
        return locked.contains(&object);
    }
    bool isClippingObject(const Edit::Object& object) const override { return clipping.contains(&object); }
    // Compares addresses, not values, to turn a plain reference into the shared handle the object
    // holds; an effect that is not on this object gives null.
    std::shared_ptr<Effect::EffectBase> findEffect(const Edit::Object& object,
                                                   const Effect::EffectBase& effect) const override {
        for (const auto& handle : object.effects)
            if (handle.get() == &effect) return handle;
        return nullptr;
    }
    std::shared_ptr<Effect::EffectBase> getSourceEffect(const Edit::Object& object) const override {
        // Only the first effect can be the source. The test for an empty list has to come first,
        // since front() on one is undefined.
        if (object.effects.empty() || object.effects.front()->role != Effect::EffectRole::Input) return nullptr;
        return object.effects.front();
    }
    void notifyObjects(Edit::UpdateSection&) override { trace.push_back("notify"); }
    void setCurrentFrame(int frame) override { trace.push_back(System::format("cursor %d", frame)); }
    // Runs the change at once, on a section that is gone when the call returns, so the change must
    // not keep a reference to it. If the change throws, the closing line is missing from the
    // trace.
    void runEditSection(const std::function<void(Edit::UpdateSection&)>& change) override {
        trace.push_back("section");
        Edit::UpdateSection section;
        change(section);
        trace.push_back("section end");
    }

    Section section = nullptr;
    // Focus, locks and clipping go by the object's address, so an equal copy of an object does not
    // count.
    const Edit::Object* focus = nullptr;
    std::set<const Edit::Object*> locked;
    std::set<const Edit::Object*> clipping;
    std::map<int, Edit::Scene> scenes;
    Edit::Scene defaultScene;
    Effect::EditSettings settings;
    std::vector<std::string> trace;
    // Where the next object on the layer leaves off: an end edge moved out stops there.
    int lastFreeFrame = INT_MAX;
};

} // namespace ModelTest
