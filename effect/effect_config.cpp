#include "effect/effect_config.h"

#include "foundation/hook.h"

namespace Effect {
namespace {

// Set at start-up; read by the main thread and, for older parameter names, by script workers.
System::Hook<const System::IniFile*> effectConfig{
    {"Effect::setEffectConfig", "setting service", "no older names are renamed"}};

} // namespace

void setEffectConfig(const System::IniFile* document) { effectConfig.set(document); }

bool hasEffectConfig() { return effectConfig.filled(); }

System::IniFile::SectionRef getEffectConfigSection(std::string_view name) {
    const auto* config = effectConfig.get();
    if (!config) return System::IniFile::SectionRef();
    return config->getSection(name);
}

} // namespace Effect
