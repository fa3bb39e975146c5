/*
 * Finds script files, registers one effect or movement for each script in them, and lists the
 * registered ones for a menu. registerScripts walks the installed files and the script folders and
 * hands each file to registerScriptEffect or registerScriptMovement. These two register while the
 * service is not yet initialized, and afterwards only exchange the text of scripts already known.
 * The record made for each script carries its name, folder and text, and getScriptFolderMenu later
 * reads it back from the service's maps.
 */
#include "effects/script_registry.h"

#include "effect/script_effect.h"
#include "effect/script_effect_setup.h"
#include "effect/script_header.h"
#include "effects/animation_filters.h"
#include "effects/camera_script.h"
#include "effects/scene_change_script.h"
#include "effects/script_input.h"
#include "effects/script_movement.h"
#include "foundation/error_dialog.h"
#include "foundation/file.h"
#include "foundation/file_name.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/translate_service.h"

#include <algorithm>

namespace Effect {
namespace {

// A script name becomes a registry key, an "effect.name" value, an ini section name and the name
// of a default-setting file: it must be a file name, and "]" would end the section name early.
bool isUsableScriptName(const std::string& name) {
    // A name such as "a]b" is refused even where the file system would accept it.
    return System::FileName::isValidFileName(name) && name.find(']') == std::string::npos;
}

std::shared_ptr<ScriptEffect> registerOfKind(EffectService& service, ScriptFileKind kind,
                                             std::shared_ptr<const ScriptRecord> record) {
    switch (kind) {
    case ScriptFileKind::Object: return service.registerEffect<ScriptInput>(std::move(record));
    case ScriptFileKind::Filter: return service.registerEffect<ScriptFilter>(std::move(record));
    case ScriptFileKind::Camera: return service.registerEffect<CameraScript>(std::move(record));
    case ScriptFileKind::SceneChange: return service.registerEffect<SceneChangeScript>(std::move(record));
    }
    // Reached only by a value outside the four kinds; the caller skips the script.
    return nullptr;
}

// The label a script's set-up may write: the definition's own while the main ini keeps no menu
// settings for it (then a sub-folder's name is its first guess), else none.
std::string* firstLabel(Menu::MenuDefineBase& define, const std::optional<std::string>& subFolder) {
    // Existing settings for this key win: returning null keeps the set-up from writing over the
    // label. Without a menu store the label is open to the script.
    auto* store = Menu::menuSettingStore();
    if (store && store->hasSection(define.key)) return nullptr;
    // Written before the script is set up, so a label the script declares replaces it and the
    // folder name stays only when there is none.
    if (subFolder) define.label = *subFolder;
    return &define.label;
}

void refuseName(const char* place, const std::string& name) {
    System::Log::warn(place, "invalid script name. [%s]", name);
}

std::string folderOf(const std::string& path) { return System::FileName::getDirectory(path); }

} // namespace

void registerScriptEffect(EffectService& service, ScriptFileKind kind, const std::string& path,
                          const std::optional<std::string>& subFolder, bool several, bool ansi, const char* engine) {
    constexpr const char* place = "Effect::EffectService::registerScriptEffect";
    const std::string folder = folderOf(path);
    for (auto& script : ScriptFileParser::loadScriptFile(path, ansi, several)) {
        // Once the service is initialized, this is a reload. A script that is new in the file is
        // passed over, and one that has gone from the file keeps its old registration and text.
        if (service.initialized) {
            auto found = service.effectMap.find(script.name);
            if (found == service.effectMap.end()) continue;
            // The name may belong to an effect that is not a script; the cast then gives null and
            // that effect is left alone.
            if (auto prototype = std::dynamic_pointer_cast<ScriptEffect>(found->second.prototype))
                updateScript(*prototype, std::move(script.text));
            continue;
        }
        if (!isUsableScriptName(script.name)) {
            refuseName(place, script.name);
            continue;
        }
        // Kept non-const here because the set-up below still fills it in, while the effect's
        // constructor takes it as const. Both refer to the same record.
        auto record = std::make_shared<ScriptRecord>();
        record->name = script.name;
        record->folder = folder;
        record->text = std::move(script.text);
        std::shared_ptr<ScriptEffect> prototype;
        try {
            prototype = registerOfKind(service, kind, record);
            if (!prototype) continue;
            // The definition exists only after registration, and its label is what the set-up may
            // write, so it is looked up here and not earlier.
            auto found = service.effectMap.find(record->name);
            if (found == service.effectMap.end())
                throw System::buildMessageException(place, "not found script effect.");
            setScript(*prototype, *record, firstLabel(found->second, subFolder), engine);
        } catch (const std::exception& error) {
            // One script that cannot be set up costs its own registration only.
            if (prototype) service.effectMap.erase(record->name);
            System::showErrorDialog(
                System::format("Failed to register effect. [%s]\n\n%s", record->name, error.what()));
        }
    }
}

// The counterpart of registerScriptEffect for movements, with the same two phases. It works on
// movementMap, and the movement reads its own header instead of being set up from outside.
void registerScriptMovement(EffectService& service, const std::string& path,
                            const std::optional<std::string>& subFolder, bool several, bool ansi, const char* engine) {
    constexpr const char* place = "Effect::EffectService::registerScriptMovement";
    const std::string folder = folderOf(path);
    for (auto& script : ScriptFileParser::loadScriptFile(path, ansi, several)) {
        if (service.initialized) {
            auto found = service.movementMap.find(script.name);
            if (found == service.movementMap.end()) continue;
            // A movement of this name that is not a script fails the cast and keeps its behaviour.
            if (auto movement = std::dynamic_pointer_cast<ScriptMovement>(found->second.movement))
                movement->updateScript(std::move(script.text));
            continue;
        }
        if (!isUsableScriptName(script.name)) {
            refuseName(place, script.name);
            continue;
        }
        auto record = std::make_shared<ScriptRecord>();
        record->name = script.name;
        record->folder = folder;
        record->text = std::move(script.text);
        std::shared_ptr<ScriptMovement> movement;
        try {
            // The movement shares this record, so setScript can store the engine and the
            // information in it.
            movement = service.registerMovement<ScriptMovement>(record);
            if (!movement) continue;
            auto found = service.movementMap.find(record->name);
            if (found == service.movementMap.end())
                throw System::buildMessageException(place, "not found script movement.");
            movement->setScript(firstLabel(found->second, subFolder), engine);
        } catch (const std::exception& error) {
            // As with effects, the entry is erased only if this call registered it, and the loop
            // goes on with the next script.
            if (movement) service.movementMap.erase(record->name);
            System::showErrorDialog(
                System::format("Failed to register movement. [%s]\n\n%s", record->name, error.what()));
        }
    }
}

void registerScriptFolder(EffectService& service, const std::optional<std::string>& subFolder) {
    std::string folder = System::FileName::expandPath("%Script%/");
    // The trailing slash lets a pattern be appended directly. A sub-folder "Sub" gives the script
    // folder followed by "Sub/".
    if (subFolder) folder = System::FileName::expandPath(folder + *subFolder + "/");
    struct Pattern {
        const char* pattern;
        std::optional<ScriptFileKind> kind; // none: movements
        bool ansi;
    };
    // The flag in the last column decides both how the text is read and which engine is the
    // default, so a new extension needs only a row here.
    static constexpr Pattern patterns[] = {
        {"*.obj2", ScriptFileKind::Object, false},
        {"*.anm2", ScriptFileKind::Filter, false},
        {"*.cam2", ScriptFileKind::Camera, false},
        {"*.scn2", ScriptFileKind::SceneChange, false},
        {"*.tra2", std::nullopt, false},
        {"*.obj", ScriptFileKind::Object, true},
        {"*.anm", ScriptFileKind::Filter, true},
        {"*.cam", ScriptFileKind::Camera, true},
        {"*.scn", ScriptFileKind::SceneChange, true},
        {"*.tra", std::nullopt, true},
    };
    for (const auto& pattern : patterns) {
        std::vector<System::File::Entry> files;
        // The last argument is the same folder without its trailing slash.
        System::File::findFiles(files, folder + pattern.pattern, folder.substr(0, folder.size() - 1));
        // Older files default to the engine their scripts were written for.
        const char* engine = pattern.ansi ? "lua" : nullptr;
        for (const auto& file : files) {
            // An empty kind marks a movement, which has its own map and registration function.
            if (pattern.kind)
                registerScriptEffect(service, *pattern.kind, file.path, subFolder, false, pattern.ansi, engine);
            else
                registerScriptMovement(service, file.path, subFolder, false, pattern.ansi, engine);
        }
    }
}

// The installed files come first, then the script folder itself, then its direct sub-folders.
// registerScriptFolder does not descend, so scripts in deeper folders are not found. Only the
// installed files are loaded with `several` set.
void registerScripts(EffectService& service) {
    const std::optional<std::string> none;
    registerScriptEffect(service, ScriptFileKind::Object, System::FileName::expandPath("%AppInstall%/script.obj2"),
                         none, true, false, nullptr);
    registerScriptEffect(service, ScriptFileKind::Filter, System::FileName::expandPath("%AppInstall%/script.anm2"),
                         none, true, false, nullptr);
    registerScriptEffect(service, ScriptFileKind::Camera, System::FileName::expandPath("%AppInstall%/script.cam2"),
                         none, true, false, nullptr);
    registerScriptEffect(service, ScriptFileKind::SceneChange, System::FileName::expandPath("%AppInstall%/script.scn2"),
                         none, true, false, nullptr);
    registerScriptMovement(service, System::FileName::expandPath("%AppInstall%/script.tra2"), none, true, false,
                           nullptr);
    // Without a sub-folder there is no first guess for the label.
    registerScriptFolder(service, none);
    std::vector<System::File::Entry> folders;
    System::File::findDirectories(folders, System::FileName::expandPath("%Script%/*"));
    // folder.path serves twice: as the part added to the script folder's path and as the first
    // label of the scripts found there.
    for (const auto& folder : folders) registerScriptFolder(service, folder.path);
}

std::vector<std::array<std::string, 2>> getScriptFolderMenu(EffectService& service) {
    std::string scriptFolder = System::FileName::expandPath("%Script%/");
    // Drops the slash, so that the folder can be compared for equality and the slash added back
    // for the prefix test.
    scriptFolder.pop_back();
    auto kindText = [](const char* text) { return Translate::translate(Translate::Table::Dialog, text); };
    // Paths compare exactly; a folder beside the script folder whose name merely begins alike is
    // outside it.
    auto inScriptFolder = [&](const std::string& folder) {
        // With "C:/Data/Script" as the script folder, "C:/Data/Script/Sub" passes and
        // "C:/Data/Script2" does not, because the compared prefix ends in a slash.
        return folder == scriptFolder || folder.starts_with(scriptFolder + "/");
    };
    auto row = [&](const ScriptRecord& record, const char* kind) -> std::array<std::string, 2> {
        // The information comes from the script's header and may be empty; the row then shows the
        // script's name.
        return {record.information.empty() ? record.name : record.information, kindText(kind)};
    };
    std::vector<std::array<std::string, 2>> rows;
    auto addEffects = [&]<typename T>(const char* kind) {
        // Goes through all effects in menu order once per kind, so rows are grouped by kind and
        // ordered within it. The cast drops effects of other classes, and the folder test drops
        // scripts registered from elsewhere.
        for (auto* define : Menu::listByOrder(service.effectMap))
            if (auto* script = dynamic_cast<T*>(define->prototype.get());
                script && inScriptFolder(script->record->folder))
                rows.push_back(row(*script->record, kind));
    };
    // The type is given through operator() because the lambda has no argument from which it could
    // be deduced.
    addEffects.operator()<ScriptFilter>("フィルタ効果");
    addEffects.operator()<ScriptInput>("オブジェクト");
    addEffects.operator()<CameraScript>("カメラ効果");
    // Movements live in a map of their own and expose their record through a function, so the
    // lambda above cannot serve them.
    for (auto* define : Menu::listByOrder(service.movementMap))
        if (auto* script = dynamic_cast<ScriptMovement*>(define->movement.get());
            script && inScriptFolder(script->record().folder))
            rows.push_back(row(script->record(), "トラックバー"));
    return rows;
}

} // namespace Effect
