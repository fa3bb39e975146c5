#pragma once
// The registry of built-in movements and effects as the program builds it, for the targets that
// read effect parameters: every item then parses its text with its real movements and lists.
#include "effect/effect_facts.h"
#include "effect/effect_service.h"

#include <memory>

namespace Edit {
class Object;
}

namespace FuzzSupport {

// Built on the first call and kept for the life of the process; installs what the program's
// wiring gives the effect framework (figure and transition choices, fonts, colour spaces, the mask
// scenes) and the model's view of the registry.
Effect::EffectService& builtinRegistry();
// The facts a render hands to effects about timeline objects: their frames and sections.
Effect::EffectFacts builtinFacts();

// What the timeline and the render take for granted of every object a reader accepted: it stands
// on the layer that lists it, starts at 0 or later, ends after, and its midpoints rise inside it.
void checkObjectFrames(const Edit::Object& object, int layer);
// Evaluates every numeric item of the object across it, as the render will do with whatever the
// file held; no answer may fail.
void evaluateNumbers(const std::shared_ptr<Edit::Object>& object);

} // namespace FuzzSupport
