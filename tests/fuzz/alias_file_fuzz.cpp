// The alias file readers with the built-in effects: the one object of an object alias, the objects
// of a several-object alias and the effects of an effect alias, each placed on a scene that
// already holds objects, at an ordinary frame and near the last one. Whatever they accept must
// be an object the timeline can hold.
#include "model/alias_file.h"
#include "model/frame_check.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/object_copy_list.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/fuzz/builtin_registry.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <string>

namespace {

void checkObject(const Edit::Object& object) {
    FuzzSupport::check(0 <= object.start && object.start <= object.end, "an alias object lies inside the frames");
    long long previous = 0;
    for (int offset : object.midpoints) {
        FuzzSupport::check(previous < offset && offset < 1LL * object.end - object.start,
                           "midpoints rise strictly inside the object");
        previous = offset;
    }
}

// Objects on one layer never overlap.
void checkLayer(const Edit::Scene& scene, int layer) {
    long long lastEnd = -1;
    for (const auto& object : scene.getLayerEntry(layer).objects) {
        FuzzSupport::check(object->start > lastEnd, "placed objects do not overlap");
        lastEnd = object->end;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::builtinRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::MemoryFile file(FuzzSupport::asText(data, size));
    System::IniFile document;
    try {
        document.loadFile(file.path());
    } catch (const std::exception&) {
        return 0;
    }
    Edit::Project project;
    auto scene = project.getScene(0);
    scene->extendLayers(1);
    scene->addObject(1, 90, 120);
    scene->flushLayers();
    for (int frame : {100, INT_MAX - 10}) {
        // The asked end stops at the largest frame, as the timeline's own callers keep it.
        const int end = static_cast<int>(std::min<long long>(static_cast<long long>(frame) + 80, INT_MAX));
        const auto place = [&](bool effect) {
            try {
                auto object = effect ? scene->loadObjectAliasFileEffect(document, 1, frame, end)
                                     : scene->loadObjectAliasFile(document, 1, frame, end);
                checkObject(*object);
                scene->flushLayers();
                checkLayer(*scene, 1);
            } catch (const std::exception&) {
                // A refused alias is the expected answer to most inputs.
            }
        };
        place(false);
        place(true);
    }
    Edit::ObjectCopyList list;
    try {
        for (int n = 0; document.getSection(std::to_string(n)).size() > 0; ++n)
            Edit::pushObjectAliasFileToObjectList(document, n, list);
        for (const auto& copy : list.objects) {
            checkObject(*copy);
            FuzzSupport::check(copy->layer >= 0 && copy->layer <= Edit::maxLayerIndex, "a copy names a layer");
        }
    } catch (const std::exception&) {}
    return 0;
}
