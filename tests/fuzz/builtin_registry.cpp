/*
 * Gives fuzz targets one process-wide registry of the built-in effects, and checks the objects
 * that were read with it. The lists and sources the effects draw on are installed first; then the
 * service is acquired and made the model's current registry. Facts about frames and sections are
 * computed here from the object alone, and the evaluation of numeric items runs on them in place
 * of a render engine.
 */
#include "tests/fuzz/builtin_registry.h"

#include "effect/effect_context.h"
#include "effect/effect_environment.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/object_frames.h"
#include "effects/builtin_effects.h"
#include "effects/choice_lists.h"
#include "model/mask_scene_source.h"
#include "model/object.h"
#include "model/service_effect_registry.h"
#include "tests/effect/test_facts.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdint>

namespace FuzzSupport {
namespace {

// The span views the object's own midpoints, so the object must outlive the result and keep its
// midpoints unchanged meanwhile.
Effect::ObjectFrames framesOf(const Edit::Object& object) {
    return {object.start, object.end, std::span<const int>(object.midpoints)};
}

// What the render engine will answer: the section around the frame, counted from its first point.
void sectionOf(Effect::SectionPosition& section, const Edit::Object& object, int frame, double time) {
    const auto frames = framesOf(object);
    section.index = Edit::findSectionIndex(object, frame);
    // Midpoints divide an object into one section more than their number, so an object without any
    // still has one.
    section.count = frames.midpointCount() + 1;
    const long long first = frames.pointFrame(section.index);
    const long long length = frames.pointFrame(section.index + 1) - first;
    section.offset = time - static_cast<double>(first);
    // The clamp keeps at least one frame, so a section of no length cannot reach a caller as 0.
    section.length = static_cast<int>(std::clamp<long long>(length, 1, INT32_MAX));
    // An object with start equal to end would divide by zero without the lower bound of 1. For
    // frames 10 to 50, time 30 gives 20 / 40 = 0.5.
    const long long span = std::max<long long>(1LL * object.end - object.start, 1);
    section.position = (time - object.start) / static_cast<double>(span);
}

} // namespace

Effect::EffectFacts builtinFacts() {
    // Static, so that facts handed out can go on using the model after the call returns.
    static const TestFacts::Model model(framesOf, sectionOf);
    return model.facts();
}

Effect::EffectService& builtinRegistry() {
    static Effect::EffectService* service = [] {
        // Installed by address below, so the lists must last as long as the process.
        static const auto choices =
            Effect::makeChoiceLists(Effect::builtinFigureNames(), Effect::builtinTransitionNames());
        Effect::installChoiceLists(&choices);
        // Fixed names keep runs independent of the fonts on the machine.
        Effect::setFontListSource({[] {
                                       return std::vector<std::string>{"Noto Sans", "Noto Serif CJK JP"};
                                   },
                                   [] { return std::string("Noto Sans"); }});
        // The names of the decoding table of the default system.conf.
        Effect::setColorSpaceNames([]() -> const std::vector<std::string>& {
            // Returned by reference, so the vector has to outlive the call.
            static const std::vector<std::string> names = {"BT.601", "BT.709", "BT.2020"};
            return names;
        });
        // No project is open: masks find only the scenes of the file being read.
        Effect::setMaskSceneSource(Edit::makeMaskSceneSource([]() -> const Edit::Project* { return nullptr; }));
        Effect::EffectService::Phases phases;
        Effect::setBuiltinPhases(phases);
        // Acquired and never released: the registry lives as long as the fuzzing process.
        auto* made = &Effect::EffectService::acquire(phases);
        static auto* model = new Edit::ServiceEffectRegistry(*made);
        Edit::EffectRegistry::setCurrent(model);
        return made;
    }();
    return *service;
}

void checkObjectFrames(const Edit::Object& object, int layer) {
    check(object.layer == layer, "an object stands on the layer that lists it");
    check(0 <= object.start && object.start <= object.end, "an object starts at 0 or later and ends after");
    // Starting from 0 refuses an offset of 0 as well as repeated ones. An object from 10 to 50 may
    // hold offsets 1 to 39; one with start equal to end may hold none.
    long long previous = 0;
    for (int offset : object.midpoints) {
        check(previous < offset && offset < 1LL * object.end - object.start,
              "midpoints rise strictly inside the object");
        previous = offset;
    }
}

void evaluateNumbers(const std::shared_ptr<Edit::Object>& object) {
    Effect::EffectContext context;
    context.facts = builtinFacts();
    context.object = object;
    // Besides both ends, a point a third of the way is tried, often between whole frames. The
    // subtraction is done in doubles, so it cannot overflow an int.
    std::vector<double> times = {static_cast<double>(object->start), static_cast<double>(object->end),
                                 object->start + (static_cast<double>(object->end) - object->start) / 3.0};
    for (int midpoint : object->midpoints) {
        times.push_back(static_cast<double>(object->start) + midpoint);
        // Half a frame before the midpoint, where time and frame differ: start 10 and offset 20
        // give time 29.5 and frame 29.
        times.push_back(static_cast<double>(object->start) + midpoint - 0.5);
    }
    for (const auto& effect : object->effects)
        for (auto* item : effect->items)
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item)) {
                check(!number->values.empty(), "every numeric item read keeps a value");
                for (double time : times) {
                    context.frame = static_cast<int>(time);
                    context.time = time;
                    // The result is not judged; the evaluation only has to get through for each of
                    // these times.
                    number->getValueAtFrame(context, time);
                }
            }
}

} // namespace FuzzSupport
