#pragma once
// The base of the effects that run a script: script files' effects, the text source and the
// script control. It writes their header: name, role and media.
#include "effect/effect_base.h"

namespace Effect {

class ScriptEffect : public EffectBase {
protected:
    // The menu kind follows the media; no menu folder.
    ScriptEffect(const char* name, EffectRole role, EffectMedia media);
};

} // namespace Effect
