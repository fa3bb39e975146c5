#pragma once
// The object sections of project and alias files.
#include "foundation/ini_file.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Effect {
class EffectBase;
}

namespace Edit {

class GroupNumbering;
class Object;

// Writes the [<sectionName>] object section (keys "layer", "scene", "focus", "frame", "camera",
// "clipping", "group") followed by the object's effect sections.
void saveObjectSection(System::IniFile::Save& file, int sceneNumber, std::string_view sectionName, const Object& object,
                       GroupNumbering& numbering, const Object* focusObject);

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

// Told once per file read that dropped some of its objects.
inline constexpr const char* objectsFailedMessage = "一部のオブジェクトの読み込みに失敗しました";

// Tells the user of a failed read through the event loop, or at once when none is running.
void postReadError(const std::string& message);

} // namespace Edit
