#include "effect/script_effect.h"

namespace Effect {

ScriptEffect::ScriptEffect(const char* effectName, EffectRole effectRole, EffectMedia effectMedia) {
    name = effectName;
    role = effectRole;
    media = effectMedia;
    menuKind = effectMedia;
    label = "";
}

} // namespace Effect
