#pragma once
// The object sections of project and alias files.
#include "foundation/ini_file.h"

#include <memory>
#include <string>
#include <string_view>

namespace Edit {

class GroupNumbering;
class Object;

// Writes the [<sectionName>] object section (keys "layer", "scene", "focus", "frame", "camera",
// "clipping", "group") followed by the object's effect sections.
void saveObjectSection(System::IniFile::Save& file, int sceneNumber, std::string_view sectionName, const Object& object,
                       GroupNumbering& numbering, const Object* focusObject);

// A stored path written on Windows: when it begins with a path variable ("%Name%") or a drive
// letter, its backslashes become "/"; elsewhere a backslash is a file-name character and stays.
std::string normalizeStoredPath(std::string path);

} // namespace Edit
