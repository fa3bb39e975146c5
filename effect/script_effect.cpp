#include "effect/script_effect.h"

namespace Effect {

ScriptEffect::ScriptEffect(const char* effectName, std::uint8_t effectRole, std::uint8_t effectMedia) {
    name = effectName;
    role = effectRole;
    media = effectMedia;
    menuKind = effectMedia;
    label = "";
}

} // namespace Effect
