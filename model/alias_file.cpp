// Reading object and effect alias files into the timeline: placement of one new object, the one
// object of an object alias, the objects of a several-object alias, the effects of an effect alias.
// Alias files come from outside the program, so every value is checked before it is used.
#include "model/alias_file.h"

#include "effect/effect_base.h"
#include "foundation/exception.h"
#include "foundation/format.h"
#include "model/frame_check.h"
#include "model/layer_object_manager.h"
#include "model/object.h"
#include "model/object_copy_list.h"
#include "model/object_file.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

namespace Edit {

namespace {

// A new object over a..b on the free space of the layer; nothing placed past the last frame.
std::shared_ptr<Object> placeAliasObject(LayerObjectManager& scene, int layer, std::int64_t a, std::int64_t b,
                                         const char* place) {
    checkLayerIndex(layer, place);
    scene.extendLayers(layer);
    std::tie(a, b) = fitIntoLayer(scene.getLayerEntry(layer), a, b);
    if (b < a) throw System::buildMessageException(place, "invalid frame number list.");
    checkFrameSpan(a, b, place);
    return scene.addObject(layer, static_cast<int>(a), static_cast<int>(b));
}

// The "frame" list of a section as 64-bit numbers; empty when the key is absent.
std::vector<std::int64_t> readOptionalFrames(const System::IniFile::SectionRef& section) {
    std::vector<std::int64_t> list;
    const auto& value = section.findValue("frame");
    if (value.isEmpty()) return list;
    for (const auto& piece : value.split(",")) list.push_back(piece.toInt());
    return list;
}

} // namespace

std::shared_ptr<Object> LayerObjectManager::loadObjectAliasFile(const System::IniFile& document, int layer, int a,
                                                                int b) {
    constexpr const char* place = "Edit::LayerObjectManager::loadObjectAliasFile";
    if (!isAliasObjectSection(document)) throw System::buildMessageException(place, "no object section.");
    const auto section = document.getSection("Object");
    const auto frames = readOptionalFrames(section);
    std::int64_t end = b;
    if (frames.size() >= 2)
        end = static_cast<std::int64_t>(a) + std::max<std::int64_t>(frames.back() - frames.front(), 1);
    auto object = placeAliasObject(*this, layer, a, end, place);
    try {
        object->loadFlags(section);
        for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
            const std::int64_t frame = static_cast<std::int64_t>(object->start) + (frames[i] - frames.front());
            if (frame < object->start || frame > object->end || !object->canSplitSectionAt(static_cast<int>(frame)))
                throw System::buildMessageException(place, "invalid frame number list.", section.describeKey("frame"));
            object->insertMidpoint(static_cast<int>(frame));
        }
        object->loadEffectIniFile(document, "Object");
    } catch (...) {
        removeNewObject(object);
        throw;
    }
    return object;
}

std::shared_ptr<Object> LayerObjectManager::loadObjectAliasFileEffect(const System::IniFile& document, int layer, int a,
                                                                      int b) {
    auto object = placeAliasObject(*this, layer, a, b, "Edit::LayerObjectManager::loadObjectAliasFileEffect");
    try {
        object->loadEffectAliasFile(document, nullptr);
    } catch (...) {
        removeNewObject(object);
        throw;
    }
    return object;
}

void pushObjectAliasFileToObjectList(const System::IniFile& document, int n, ObjectCopyList& list) {
    constexpr const char* place = "Edit::LayerObjectManager::pushObjectAliasFileToObjectList";
    const std::string name = std::to_string(n);
    const auto section = document.getSection(name);
    const int layer = section.getValue("layer").toInt();
    checkLayerIndex(layer, place);
    const auto frames = readFrameList(section, place);
    Object object;
    object.layer = layer;
    object.start = frames.front();
    object.end = frames.back();
    object.loadFlags(section);
    for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
        if (!object.canSplitSectionAt(frames[i]))
            throw System::buildMessageException(place, "invalid frame number list.", section.describeKey("frame"));
        object.insertMidpoint(frames[i]);
    }
    object.loadEffectIniFile(document, name);
    list.pushCopy(object);
}

void Object::loadEffectAliasFile(const System::IniFile& document, const std::shared_ptr<Effect::EffectBase>& anchor) {
    int n = 0;
    for (;; ++n) {
        const auto section = document.getIndexedSection("Effect", n);
        if (!section.exists() || section.size() == 0) break;
        addEffectFromSection(section.getValue("effect.name").toString(), section, anchor);
    }
    if (n == 0) throw System::buildMessageException("Edit::Object::loadEffectAliasFile", "no effect defined.");
}

bool isAliasObjectSection(const System::IniFile& document) {
    // An object saved without its frames, with the default flags, leaves [Object] without keys;
    // its first effect section still tells the kind.
    for (const char* name : {"Object", "Object.0"}) {
        const auto section = document.getSection(name);
        if (section.exists() && section.size() > 0) return true;
    }
    return false;
}

} // namespace Edit
