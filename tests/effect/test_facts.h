/*
 * Answers questions about objects and scenes from plain function pointers supplied by a test.
 * framesOf, sceneOf and sectionAt check their pointer and forward the call; the other overrides
 * throw at once. A test that reaches a fact it didn't provide thus ends in an exception naming the
 * method, not in a made-up answer. facts() pairs the model's address with optional placements, so
 * the model must outlive whatever uses the result.
 */
#pragma once
// The facts a test hands to its contexts and events: answers from the functions the test names,
// each question without one raising as a call without that fact would.
#include "effect/effect_facts.h"
#include "foundation/exception.h"

#include <memory>
#include <optional>
#include <string>

namespace TestFacts {

class Model : public Effect::ModelFacts {
public:
    using Frames = Effect::ObjectFrames (*)(const Edit::Object& object);
    using Scene = Effect::SceneFacts (*)(const Edit::Scene& scene);
    using Section = void (*)(Effect::SectionPosition& section, const Edit::Object& object, int frame, double time);

    Model() = default;
    Model(Frames f, Section s, Scene c = nullptr) : frames(f), section(s), scene(c) {}

    Effect::ObjectFrames framesOf(const Edit::Object& object) const override {
        // missing() throws, so a null pointer is never called.
        if (!frames) missing("framesOf");
        return frames(object);
    }
    Effect::SceneFacts sceneOf(const Edit::Scene& s) const override {
        if (!scene) missing("sceneOf");
        return scene(s);
    }
    void sectionAt(Effect::SectionPosition& out, const Edit::Object& object, int frame, double time) const override {
        if (!section) missing("sectionAt");
        section(out, object, frame, time);
    }
    // These overrides have no return statement, which is allowed because missing() is declared
    // noreturn.
    std::optional<Effect::SceneFacts> findScene(int) const override { missing("findScene"); }
    Effect::SceneFacts sectionScene(const Edit::UpdateSection&) const override { missing("sectionScene"); }
    std::optional<std::string> sceneInfoText(int) const override { missing("sceneInfoText"); }
    double getFrameRateValue(int, int) const override { missing("getFrameRateValue"); }
    Effect::EditSettings getEditSettings() const override { missing("getEditSettings"); }
    bool isFocusObject(const Edit::Scene&, const Edit::Object&) const override { missing("isFocusObject"); }
    bool isLayerLocked(const Edit::Scene&, const Edit::Object&) const override { missing("isLayerLocked"); }
    bool isClippingObject(const Edit::Object&) const override { missing("isClippingObject"); }
    std::shared_ptr<Effect::EffectBase> findEffect(const Edit::Object&, const Effect::EffectBase&) const override {
        missing("findEffect");
    }
    std::shared_ptr<Effect::EffectBase> getSourceEffect(const Edit::Object&) const override {
        missing("getSourceEffect");
    }

    // The facts of a call with this model and, when given, those placements.
    Effect::EffectFacts facts(const Effect::PlacementServices* placements = nullptr) const {
        return {this, placements};
    }

    // Public and null by default, so a test can also start from an empty model and set a single
    // function later.
    Frames frames = nullptr;
    Section section = nullptr;
    Scene scene = nullptr;

private:
    [[noreturn]] static void missing(const char* what) {
        throw System::buildMessageException(std::string("TestFacts::Model::") + what, "not in this test.");
    }
};

} // namespace TestFacts
