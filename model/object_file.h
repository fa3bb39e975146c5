#pragma once
// The object sections of project and alias files.
#include "foundation/exception.h"
#include "foundation/ini_file.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Effect {
class EffectBase;
}

namespace Edit {

class EffectRegistry;
class GroupNumbering;
class LayerObjectManager;
class Object;

// Writes the [<sectionName>] object section (keys "layer", "scene", "focus", "frame", "camera",
// "clipping", "group") followed by the object's effect sections.
void saveObjectSection(System::IniFile::Save& file, int sceneNumber, std::string_view sectionName, const Object& object,
                       GroupNumbering& numbering, const Object* focusObject);

// The effect chain of an object section read on its own: an object of no scene with the section's
// frames and midpoints, holding the effects of its effect sections. Touches nothing shared but the
// registry's definitions, so several sections can be read at once; throws what reading the
// section into a scene would throw for the same reasons. lastEffect: as Object::loadEffectIniFile's.
std::unique_ptr<Object> readEffectChain(const System::IniFile& document, std::string_view sectionName,
                                        EffectRegistry* registry, int lastEffect = -1);

// A chain read ahead by readEffectChain, or the error that reading it raised.
struct ReadChain {
    std::unique_ptr<Object> object;
    std::exception_ptr error;
};

// LayerObjectManager::loadObjectIniFile, with the effects taken from the chain read ahead when one
// is given (its error raised where reading the effects would have raised it).
std::shared_ptr<Object> loadObjectSection(LayerObjectManager& layers, const System::IniFile& document,
                                          std::string_view sectionName, GroupNumbering& numbering, ReadChain* chain,
                                          int lastEffect = -1);

// The "frame" list of an object section as frames: at least two ("not enough frame number
// list."), the last not before the first and none negative ("invalid frame number list."), each
// failure thrown with the place and the key.
std::vector<int> readFrameList(const System::IniFile::SectionRef& section, const char* place);

// A stored path written on Windows: when it begins with a path variable ("%Name%") or a drive
// letter, its backslashes become "/"; elsewhere a backslash is a file-name character and stays.
std::string normalizeStoredPath(std::string path);

// Gives the stored paths of the effect's file items, read from the section, "/" for "\\" where
// normalizeStoredPath does. With olderNames the keys may also be older parameter names.
void normalizeItemPaths(Effect::EffectBase& effect, const System::IniFile::SectionRef& section, bool olderNames);

// An effect section names an effect the registry lacks (a script file removed, a plug-in not
// installed): the object is dropped, and the user is told that name, which is what to restore.
class MissingEffect : public System::Exception {
public:
    MissingEffect(std::string name, const std::string& text) : System::Exception(text), effectName(std::move(name)) {}
    std::string effectName;
};

// Told once per file read that dropped some of its objects.
inline constexpr const char* objectsFailedMessage = "一部のオブジェクトの読み込みに失敗しました";

// Tells the user of a failed read through the event loop, or at once when none is running.
void postReadError(const std::string& message);

} // namespace Edit
