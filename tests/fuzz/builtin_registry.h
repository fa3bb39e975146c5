#pragma once
// The registry of built-in movements and effects as the program builds it, for the targets that
// read effect parameters: every item then parses its text with its real movements and lists.
#include "effect/effect_service.h"

namespace FuzzSupport {

// Built on the first call and kept for the life of the process; installs what the program's
// wiring gives the effect framework (figure and transition choices, fonts, colour spaces, the mask
// scenes, the frame look-ups of timeline objects) and the model's view of the registry.
Effect::EffectService& builtinRegistry();

} // namespace FuzzSupport
