#pragma once
// The base of the effects that run a script: script files' effects, the text source and the
// script control. This part writes their header; the script side comes with the script host.
#include "effect/effect_base.h"

namespace Effect {

class ScriptEffect : public EffectBase {
protected:
    // The menu kind follows the media; no menu folder.
    ScriptEffect(const char* name, EffectRole role, EffectMedia media);
};

} // namespace Effect
