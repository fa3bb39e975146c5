#include "effect/effect_config.h"

namespace Effect {
namespace {

// Set at start-up; read by the main thread and, for older parameter names, by script workers.
const System::IniFile* effectConfig = nullptr;

} // namespace

void setEffectConfig(const System::IniFile* document) { effectConfig = document; }

bool hasEffectConfig() { return effectConfig != nullptr; }

System::IniFile::SectionRef getEffectConfigSection(std::string_view name) {
    if (!effectConfig) return System::IniFile::SectionRef();
    return effectConfig->getSection(name);
}

} // namespace Effect
