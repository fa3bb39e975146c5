#pragma once
// The object sections of project and alias files.
#include "foundation/ini_file.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

} // namespace Edit
