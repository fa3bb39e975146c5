#pragma once
// A registry holding the built-in movements, and the facts through which the framework reads the
// frames of timeline objects and scenes, for the tests of numeric items, movements and effects
// that time themselves.
#include "effect/effect_context.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/object_frames.h"
#include "effect/scene_facts.h"
#include "effects/builtin_movements.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/effect/registry_handle.h"
#include "tests/effect/test_facts.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace MovementTest {

inline Effect::ObjectFrames framesOf(const Edit::Object& object) {
    return {object.start, object.end, object.midpoints};
}

inline Effect::SceneFacts factsOf(const Edit::Scene& scene) { return {scene.getRate(), scene.getScale()}; }

// The model's section answer, reduced to what the tests need.
inline void sectionOf(Effect::SectionPosition& section, const Edit::Object& object, int frame, double time) {
    auto frames = framesOf(object);
    int index = 0;
    while (index < frames.midpointCount() && frames.midpoints[static_cast<std::size_t>(index)] <= frame - object.start)
        ++index;
    section.index = index;
    section.count = frames.midpointCount() + 1;
    section.offset = time - frames.pointFrame(index);
    section.length = std::max(frames.pointFrame(index + 1) - frames.pointFrame(index), 1);
    section.position = (time - object.start) / std::max(object.end - object.start, 1);
}

// Frames, sections and scenes as above.
inline const TestFacts::Model& model() {
    static const TestFacts::Model facts(&framesOf, &sectionOf, &factsOf);
    return facts;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        Effect::EffectService::Phases phases;
        phases.builtinMovements = &Effect::registerBuiltinMovements;
        service = RegistryTest::acquireRegistry(phases);
    }
    void TearDown() override { service.reset(); }

    const Effect::MovementBase* movement(const char* name) { return service->findMovement(name).movement.get(); }

    // A context at the frame of an object from start to end with the given midpoints.
    Effect::EffectContext contextAt(std::shared_ptr<Edit::Object> object, double time, int layer = 0) {
        Effect::EffectContext context;
        context.facts = model().facts();
        context.layer = layer;
        context.frame = static_cast<int>(time);
        context.time = time;
        context.setObject(object);
        return context;
    }

    static std::shared_ptr<Edit::Object> makeObject(int start, int end, std::vector<int> midpoints = {}) {
        auto object = std::make_shared<Edit::Object>();
        object->start = start;
        object->end = end;
        object->midpoints = std::move(midpoints);
        return object;
    }

    RegistryTest::RegistryHandle service;
};

} // namespace MovementTest
