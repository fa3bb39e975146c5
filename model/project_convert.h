#pragma once
// Older object exchange files (.pvo): an ini document in the local code page of older files with
// [pelvan] for the scene, [N] per object and [N.E] per effect, where a run of chained objects
// stands for one object with midpoints. Older effect, parameter and movement names are mapped to
// the current ones through the "OldScript" tables of effect.conf.
#include "foundation/ini_file.h"

#include <string>
#include <string_view>

namespace Edit {

class Scene;

class ProjectConvert {
public:
    // Reads the file into an empty scene. A missing [pelvan] section or a bad scene value fails
    // the whole read; failing objects are dropped and the error box says so once.
    static void loadSceneFromPvo(Scene& scene, const std::string& path);
    // The current effect name of an older effect section ("_name", or for the older script kinds
    // "name" or the built-in script of "type").
    static std::string getEffectName(const System::IniFile::SectionRef& section);
    // An older numeric value "a,b,movement[@script][,param]" in the current form
    // "a,b,name,flags[|param]"; texts of fewer than three parts are returned as they are.
    static std::string convertTrackValue(std::string_view text);
};

} // namespace Edit
