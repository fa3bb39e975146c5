// One timeline object in a file: its section with frames, flags and group, and its effect sections.
#include "model/object_file.h"

#include "foundation/log.h"

#include "effect/effect_base.h"
#include "foundation/error_dialog.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "model/effect_registry.h"
#include "model/group.h"
#include "model/group_numbering.h"
#include "model/layer_object_manager.h"
#include "model/object.h"

#include <algorithm>
#include <cctype>

namespace Edit {

namespace {

constexpr const char* loadObjectPlace = "Edit::LayerObjectManager::loadObjectIniFile";

bool beginsWithPathVariable(std::string_view path) {
    return path.size() >= 3 && path.front() == '%' && path.find('%', 2) != std::string_view::npos;
}

bool beginsWithDriveLetter(std::string_view path) {
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/');
}

} // namespace

// File items expand a path variable as they read their text, so the stored text is what tells
// whether the path came from Windows.
void normalizeItemPaths(Effect::EffectBase& effect, const System::IniFile::SectionRef& section, bool olderNames) {
    for (const auto& [key, value] : section) {
        Effect::EffectItem* item = nullptr;
        for (auto* candidate : effect.items)
            if (candidate->name == key) {
                item = candidate;
                break;
            }
        if (!item && olderNames) item = Effect::EffectBase::findOldScriptItem(effect, key);
        if (!item || !item->getFilePath()) continue;
        std::string normalized = normalizeStoredPath(value.text);
        if (normalized == value.text) continue;
        try {
            item->setFilePath(normalized);
        } catch (const std::exception& error) {
            // One unusable path keeps the item's value, as any value that fails to read does.
            System::Log::warn("Edit::Object::loadEffectIniFile", "%s", System::exceptionText(error));
        }
    }
}

void postReadError(const std::string& message) {
    if (!Event::EventService::postError(message)) System::showErrorDialog(message);
}

std::string normalizeStoredPath(std::string path) {
    if (beginsWithPathVariable(path) || beginsWithDriveLetter(path)) std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

void Object::loadFlags(const System::IniFile::SectionRef& section) {
    camera = section.findValue("camera").toInt(1) != 0;
    clipping = section.findValue("clipping").toInt(0) != 0;
}

void Object::saveFlags(System::IniFile::Save& file) const {
    if (!camera) file.writeValue("camera", "0");
    if (clipping) file.writeValue("clipping", "1");
}

void Object::saveFrameList(System::IniFile::Save& file) const {
    std::string text = std::to_string(start);
    for (int offset : midpoints) {
        text += ',';
        text += std::to_string(static_cast<long long>(start) + offset);
    }
    text += ',';
    text += std::to_string(end);
    file.writeValue("frame", text);
}

void Object::loadEffectIniFile(const System::IniFile& document, std::string_view sectionName, int lastSection) {
    const std::string name(sectionName);
    int count = 0;
    bool sourceReplaced = false;
    for (int index = 0;; ++index) {
        const auto section = document.getIndexedSection(name, index);
        if (section.size() == 0) {
            if (index < lastSection) continue;
            break;
        }
        ++count;
        const std::string effectName = section.getValue("effect.name").toString();
        const Effect::EffectBase* head = effects.empty() ? nullptr : effects.front().get();
        std::shared_ptr<Effect::EffectBase> define;
        try {
            define = requireRegistry().findEffect(effectName);
        } catch (const std::exception& error) {
            throw MissingEffect(effectName, error.what()); // the lookup logged it
        }
        auto& effect = setEffectByDefine(define);
        sourceReplaced = sourceReplaced || (head && effect->role == Effect::EffectRole::Input && effect.get() != head);
        Effect::EffectBase::loadIniSectionParameter(*effect, section);
        normalizeItemPaths(*effect, section, false);
    }
    if (count == 0) throw System::buildMessageException("Edit::Object::loadEffectIniFile", "no effect defined.", name);
    // A later source section replaces the source but keeps what the first one brought (its
    // output, which may not fit the new one): settled as after any change of source, or the
    // chain saves into a file that no longer reads.
    if (sourceReplaced) updateEffectChain();
    // Also the outputs that a source brought along without a section of their own.
    for (const auto& effect : effects) setEffectValueCount(*effect, getSectionCount());
}

void Object::saveEffectSections(System::IniFile::Save& file, std::string_view sectionName) const {
    const std::string name(sectionName);
    for (std::size_t i = 0; i < effects.size(); ++i) {
        file.writeSection(System::format("%s.%d", name, static_cast<int>(i)));
        Effect::EffectBase::saveIniSectionParameter(*effects[i], file);
    }
}

namespace {

// The frames of a list of plain decimal numbers ("0,45,89"), as the writer makes them, read without
// the copies of a general split; false for anything else, which the general reading then takes
// with its messages.
bool readPlainFrames(std::string_view text, std::vector<int>& list) {
    if (text.empty()) return false;
    for (std::size_t start = 0;;) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        const bool negative = !piece.empty() && piece.front() == '-';
        if (negative) piece.remove_prefix(1);
        // Up to nine digits always fit an int.
        if (piece.empty() || piece.size() > 9) return false;
        int value = 0;
        for (char c : piece) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        list.push_back(negative ? -value : value);
        if (end == text.size()) return true;
        start = end + 1;
    }
}

} // namespace

std::vector<int> readFrameList(const System::IniFile::SectionRef& section, const char* place) {
    const auto& value = section.findValue("frame");
    std::vector<int> list;
    if (!readPlainFrames(value.text, list)) {
        list.clear();
        const auto frames = value.isEmpty() ? std::vector<System::IniFile::VALUE>{} : value.split(",");
        list.reserve(frames.size());
        for (const auto& piece : frames) list.push_back(piece.toInt());
    }
    if (list.size() < 2)
        throw System::buildMessageException(place, "not enough frame number list.", section.describeKey("frame"));
    // Negative frames lie before every scene's start and would be unreachable on the timeline.
    if (list.back() < list.front() || list.front() < 0)
        throw System::buildMessageException(place, "invalid frame number list.", section.describeKey("frame"));
    return list;
}

namespace {

// The midpoints of the frame list on an object that spans it; "invalid frame number list." for
// one that does not split a section.
void insertFrameListMidpoints(Object& object, const std::vector<int>& list,
                              const System::IniFile::SectionRef& section) {
    for (std::size_t i = 1; i + 1 < list.size(); ++i) {
        if (!object.canSplitSectionAt(list[i]))
            throw System::buildMessageException(loadObjectPlace, "invalid frame number list.",
                                                section.describeKey("frame"));
        object.insertMidpoint(list[i]);
    }
}

} // namespace

std::unique_ptr<Object> readEffectChain(const System::IniFile& document, std::string_view sectionName,
                                        EffectRegistry* registry, int lastEffect) {
    const auto section = document.getSection(sectionName);
    section.getValue("layer").toInt();
    const auto list = readFrameList(section, loadObjectPlace);
    auto chain = std::make_unique<Object>(registry);
    chain->start = list.front();
    chain->end = list.back();
    insertFrameListMidpoints(*chain, list, section);
    chain->loadEffectIniFile(document, sectionName, lastEffect);
    return chain;
}

std::shared_ptr<Object> loadObjectSection(LayerObjectManager& layers, const System::IniFile& document,
                                          std::string_view sectionName, GroupNumbering& numbering, ReadChain* chain,
                                          int lastEffect) {
    const auto section = document.getSection(sectionName);
    const int layer = section.getValue("layer").toInt();
    const auto list = readFrameList(section, loadObjectPlace);
    const int start = list.front();
    const int end = list.back();

    auto object = layers.addObject(layer, start, end);
    try {
        object->loadFlags(section);
        insertFrameListMidpoints(*object, list, section);
        if (const int group = section.findValue("group").toInt(0); group != 0)
            addObjectToGroup(*object, numbering.getGroup(group));
        if (!chain) {
            object->loadEffectIniFile(document, sectionName, lastEffect);
        } else {
            if (chain->error) std::rethrow_exception(chain->error);
            object->effects = std::move(chain->object->effects);
            object->hasLayerRange = chain->object->hasLayerRange;
        }
    } catch (...) {
        layers.removeNewObject(object);
        throw;
    }
    return object;
}

std::shared_ptr<Object> LayerObjectManager::loadObjectIniFile(const System::IniFile& document,
                                                              std::string_view sectionName, GroupNumbering& numbering) {
    return loadObjectSection(*this, document, sectionName, numbering, nullptr);
}

void saveObjectSection(System::IniFile::Save& file, int sceneNumber, std::string_view sectionName, const Object& object,
                       GroupNumbering& numbering, const Object* focusObject) {
    file.writeSection(sectionName);
    file.writeValue("layer", std::to_string(object.layer));
    if (sceneNumber != 0) file.writeValue("scene", std::to_string(sceneNumber));
    if (&object == focusObject) file.writeValue("focus", "1");
    object.saveFrameList(file);
    object.saveFlags(file);
    if (object.group) file.writeValue("group", std::to_string(numbering.getNumber(object.group.get())));
    object.saveEffectSections(file, sectionName);
}

} // namespace Edit
