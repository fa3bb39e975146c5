// The project file reader with the built-in effects, so that objects and their effect parameters
// are really parsed; then every numeric item of every object read is evaluated across its object,
// as the render will do with whatever the file held.
#include "model/layer.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/fuzz/builtin_registry.h"
#include "tests/fuzz/fuzz_support.h"

#include <exception>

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
                FuzzSupport::checkObjectFrames(*object, layer);
                FuzzSupport::evaluateNumbers(object);
            }
    return 0;
}
