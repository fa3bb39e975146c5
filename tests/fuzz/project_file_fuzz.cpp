// The project file reader with the built-in effects, so that objects and their effect parameters
// are really parsed; then every numeric item of every object read is evaluated across its object,
// as the render will do with whatever the file held.
#include "effect/effect_base.h"
#include "effect/effect_context.h"
#include "effect/effect_item_number.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/fuzz/builtin_registry.h"
#include "tests/fuzz/fuzz_support.h"

#include <exception>

namespace {

// What the timeline and the render take for granted of every object the reader accepted.
void checkFrames(const Edit::Object& object, int layer) {
    FuzzSupport::check(object.layer == layer, "an object stands on the layer that lists it");
    FuzzSupport::check(0 <= object.start && object.start <= object.end,
                       "an object starts at 0 or later and ends after");
    long long previous = 0;
    for (int offset : object.midpoints) {
        FuzzSupport::check(previous < offset && offset < 1LL * object.end - object.start,
                           "midpoints rise strictly inside the object");
        previous = offset;
    }
}

void evaluate(const std::shared_ptr<Edit::Object>& object) {
    Effect::EffectContext context;
    context.object = object;
    std::vector<double> times = {static_cast<double>(object->start), static_cast<double>(object->end),
                                 object->start + (static_cast<double>(object->end) - object->start) / 3.0};
    for (int midpoint : object->midpoints) {
        times.push_back(static_cast<double>(object->start) + midpoint);
        times.push_back(static_cast<double>(object->start) + midpoint - 0.5);
    }
    for (const auto& effect : object->effects)
        for (auto* item : effect->items)
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item)) {
                FuzzSupport::check(!number->values.empty(), "every numeric item read keeps a value");
                // The render asks at any frame of the object; no answer may fail.
                for (double time : times) {
                    context.frame = static_cast<int>(time);
                    context.time = time;
                    number->getValueAtFrame(context, time);
                }
            }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::builtinRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::MemoryFile file(FuzzSupport::asText(data, size));
    Edit::Project project;
    try {
        project.loadProjectFile(file.path());
    } catch (const std::exception&) {
        // A refused file is the expected answer to most inputs.
        return 0;
    }
    for (const auto& [number, scene] : project.scenes)
        for (int layer = 0; layer < scene->getLayerCount(); ++layer)
            for (const auto& object : scene->getLayerEntry(layer).objects) {
                checkFrames(*object, layer);
                evaluate(object);
            }
    return 0;
}
