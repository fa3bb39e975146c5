#pragma once
// The effect configuration document ("effect.conf") as the framework reads it: the sections
// "OldScript" (older effect names) and "OldScript.<effect name>" (older parameter names). The
// setting service owns the document and installs it at start-up; without one every look-up finds
// nothing.
#include "foundation/ini_file.h"

#include <string_view>

namespace Effect {

// Installed on the main thread before the registry is built; the document must outlive its use.
void setEffectConfig(const System::IniFile* document);
bool hasEffectConfig();
// The section of the installed document, or the empty section.
System::IniFile::SectionRef getEffectConfigSection(std::string_view name);

} // namespace Effect
