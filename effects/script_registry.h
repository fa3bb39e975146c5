#pragma once
// The script phase of the effect registry: every script file beside the program, in the script
// folder and in its sub-folders becomes a registered effect or movement named by its script. Run
// again after start-up (the cache discard), it only replaces the texts of the registered scripts.
#include "effect/effect_service.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace Effect {

// The registry's phase: the five built-in files beside the program, then "%Script%/", then each of
// its sub-folders (one level, names beginning with "." left out), each listing in name order.
void registerScripts(EffectService& service);
// The script files of "%Script%/", or of its sub-folder of that name, in the order of the ten
// extensions; older extensions are read in the local code page with the engine "lua" by default.
void registerScriptFolder(EffectService& service, const std::optional<std::string>& subFolder);

// What kind of script effect a file holds.
enum class ScriptFileKind { Object, Filter, Camera, SceneChange };

// Registers every script of one file as an effect of the kind, or, once the registry is built,
// replaces the texts of those already registered. A script whose name cannot be a file name or
// holds "]" is refused with a WARN line; one whose set-up fails is reported like a failed
// registration; the others go on.
void registerScriptEffect(EffectService& service, ScriptFileKind kind, const std::string& path,
                          const std::optional<std::string>& subFolder, bool several, bool ansi, const char* engine);
// The same for movement scripts.
void registerScriptMovement(EffectService& service, const std::string& path,
                            const std::optional<std::string>& subFolder, bool several, bool ansi, const char* engine);

// The rows of the script list: {information text or name, kind} for the script filters, custom
// objects, camera scripts and movement scripts kept in the script folder, group by group.
std::vector<std::array<std::string, 2>> getScriptFolderMenu(EffectService& service);

} // namespace Effect
