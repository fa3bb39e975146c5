// The section position of an object at a frame, and the effect framework reaching it.
#include "effect/effect_context.h"
#include "model/object.h"
#include "render/placement.h"
#include "render/section_time.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Builds bare objects from a frame range and midpoints, and checks which section a frame falls
// into and how far along it is. The first test calls the calculation directly; the second lets an
// effect context reach it through the render facts, with the same expected numbers for the last
// frame.
std::shared_ptr<Edit::Object> makeObject(int start, int end, std::vector<int> midpoints) {
    auto object = std::make_shared<Edit::Object>(nullptr);
    object->start = start;
    object->end = end;
    object->midpoints = std::move(midpoints);
    return object;
}

TEST(SectionTime, FramesMapToTheirSection) {
    struct Case {
        const char* name;
        int start, end;
        std::vector<int> midpoints;
        int frame;
        double time;
        int index, count;
        double offset;
        int length;
        double position;
    };
    // Midpoints count from the object's start and the end frame is included. For 100 to 199 with
    // {30, 60}, sections start at 100, 130 and 160, and the last has length 199 - 160 = 39.
    // Position divides by 99, so frame 199 gives 1.0; a one-frame object gives 0 instead of
    // dividing by zero.
    const Case cases[] = {
        {"middle section starts", 100, 199, {30, 60}, 130, 130, 1, 3, 0.0, 30, 30.0 / 99.0},
        {"last frame reaches one", 100, 199, {30, 60}, 199, 199, 2, 3, 39.0, 39, 1.0},
        {"first frame", 100, 199, {30, 60}, 100, 100, 0, 3, 0.0, 30, 0.0},
        {"one before a midpoint", 100, 199, {30, 60}, 129, 129, 0, 3, 29.0, 30, 29.0 / 99.0},
        {"time between frames", 100, 199, {30, 60}, 130, 130.5, 1, 3, 0.5, 30, 30.5 / 99.0},
        {"one-frame object", 0, 0, {}, 0, 0, 0, 1, 0.0, 1, 0.0},
        {"no midpoints", 10, 20, {}, 15, 15, 0, 1, 5.0, 10, 0.5},
        {"one-frame sections", 0, 10, {1, 2}, 1, 1, 1, 3, 0.0, 1, 0.1},
    };
    for (const auto& c : cases) {
        const auto object = makeObject(c.start, c.end, c.midpoints);
        Effect::SectionPosition out;
        Render::getObjectSectionTime(out, *object, c.frame, c.time);
        EXPECT_EQ(out.index, c.index) << c.name;
        EXPECT_EQ(out.count, c.count) << c.name;
        EXPECT_DOUBLE_EQ(out.offset, c.offset) << c.name;
        EXPECT_EQ(out.length, c.length) << c.name;
        EXPECT_DOUBLE_EQ(out.position, c.position) << c.name;
    }
}

TEST(SectionTime, TheContextFindsItThroughTheRenderFacts) {
    Effect::EffectContext context;
    // Facts, frame and time are set before setObject, after which the section is read with no
    // further call.
    context.facts = Render::effectFacts();
    context.frame = 199;
    context.time = 199;
    context.setObject(makeObject(100, 199, {30, 60}));
    EXPECT_EQ(context.section.index, 2);
    EXPECT_EQ(context.section.length, 39);
    EXPECT_DOUBLE_EQ(context.section.position, 1.0);
}

} // namespace
