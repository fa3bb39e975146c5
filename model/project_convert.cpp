#include "model/project_convert.h"

#include "effect/effect_config.h"
#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/log.h"
#include "foundation/string_util.h"
#include "model/group_numbering.h"
#include "model/object.h"
#include "model/object_file.h"
#include "model/occupied_frames.h"
#include "model/scene.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Edit {

namespace {

using System::IniFile;

constexpr const char* convertPlace = "Edit::ProjectConvert::convertTrackValue";

// The older kinds whose effect was a script: the script's name, or a built-in one by number.
constexpr std::array<std::string_view, 3> oldScriptKinds = {"アニメーション効果", "カスタムオブジェクト", "カメラ効果"};

// Older movement numbers: the movement in the low four bits and these two switches.
constexpr int accelerateBit = 64;
constexpr int decelerateBit = 32;
// The flags of the current value text.
constexpr int accelerateFlag = 1;
constexpr int decelerateFlag = 2;
constexpr int ignoreMidpointsFlag = 4;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal integer as the older reader took it: an optional sign and digits, text behind them
// ignored. The older reader's own texts are kept, since they reach the log as they were.
int readMovementNumber(const std::string& text) {
    const char* begin = text.c_str();
    char* stop = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &stop, 10);
    if (stop == begin) throw System::buildMessageException(convertPlace, "invalid stoi argument", text);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        throw System::buildMessageException(convertPlace, "stoi argument out of range", text);
    return static_cast<int>(value);
}

// The file name without folder and extension.
std::string sceneNameOf(const std::string& path) {
    std::string name = System::FileName::expandPath(path);
    if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    return name;
}

} // namespace

void ProjectConvert::loadSceneFromPvo(Scene& scene, const std::string& path) {
    constexpr const char* place = "Edit::ProjectConvert::loadSceneFromPvo";
    IniFile document;
    document.loadFile(path, false, true);
    const auto head = document.getSection("pelvan");
    if (head.size() == 0) throw System::buildMessageException(place, "pelvan section not found", path);
    scene.loadPvoSceneSection(head, sceneNameOf(path));

    GroupNumbering numbering;
    OccupiedFrames occupied;
    // The object that a chained object continues; a failed object never becomes it.
    std::shared_ptr<Object> previous;
    bool failed = false;
    for (int n = 0;; ++n) {
        const std::string name = std::to_string(n);
        const auto section = document.getSection(name);
        if (section.size() == 0) break;
        try {
            const bool chained = section.findValue("chain").toInt(0) != 0;
            auto object = scene.loadObjectPvoFile(document, name, numbering);
            // A part that joins lies right behind its previous part, so claiming it alone is the
            // same as claiming the grown object.
            if (!occupied.claim(&scene, object->layer, object->start, object->end)) {
                scene.removeNewObject(object);
                throw System::buildFormattedException(place, "object overlaps another object on its layer.",
                                                      "section=%s layer=%d frame=%d-%d", name, object->layer + 1,
                                                      object->start + 1, object->end + 1);
            }
            if (chained && previous && object->joinTo(*previous)) {
                // Its frames and values live on in the previous object.
                scene.unsetObjectLayer(*object);
            } else {
                previous = std::move(object);
            }
        } catch (const std::exception& error) {
            failed = true;
            System::Log::warn(place, "object dropped. [%s] %s", name, System::exceptionText(error));
        }
    }
    scene.flushLayers();
    if (failed) postReadError(objectsFailedMessage);
}

std::string ProjectConvert::getEffectName(const IniFile::SectionRef& section) {
    std::string name = section.getValue("_name").toString();
    if (std::find(oldScriptKinds.begin(), oldScriptKinds.end(), name) == oldScriptKinds.end()) return name;
    std::string script = section.findValue("name").toString("");
    if (!script.empty()) return script;
    const std::string& type = section.getValue("type").text;
    return Effect::getEffectConfigSection("OldScript." + name).getValue(type).toString();
}

std::string ProjectConvert::convertTrackValue(std::string_view text) {
    const auto parts = System::split(text, ',');
    if (parts.size() < 3) return std::string(text);

    const std::string& movement = parts[2];
    std::size_t first = 0;
    while (first < movement.size() && isBlank(movement[first])) ++first;
    std::size_t last = first;
    while (last < movement.size() && static_cast<unsigned char>(movement[last]) >= 0x20 && movement[last] != '@')
        ++last;
    std::string number = movement.substr(first, last - first);
    while (!number.empty() && isBlank(number.back())) number.pop_back();
    const int m = readMovementNumber(number);

    const auto modes = Effect::getEffectConfigSection("OldScript.trackmode");
    const std::string key = std::to_string(m & 15);
    std::string movementName;
    if (modes.hasKey(key)) {
        movementName = modes.findValue(key).toString("");
    } else if (const auto at = movement.find('@'); at != std::string::npos) {
        movementName = movement.substr(at + 1);
    }

    int flags = 0;
    if (m & accelerateBit) flags |= accelerateFlag;
    if (m & decelerateBit) flags |= decelerateFlag;
    if ((m & 15) == modes.findValue("SingleSection").toInt(-1)) flags |= ignoreMidpointsFlag;

    std::string result = parts[0] + "," + parts[1] + "," + movementName + "," + std::to_string(flags);
    if (parts.size() >= 4) result += "|" + parts[3];
    return result;
}

} // namespace Edit
