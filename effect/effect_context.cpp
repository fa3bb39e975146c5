#include "effect/effect_context.h"

namespace Effect {
namespace {

// Installed at start-up before any render thread runs; read-only afterwards.
SectionLookup sectionLookup = nullptr;

} // namespace

void setSectionLookup(SectionLookup lookup) { sectionLookup = lookup; }

void findSection(SectionPosition& section, const Edit::Object& object, int frame, double time) {
    if (sectionLookup) sectionLookup(section, object, frame, time);
}

void EffectContextCommon::setObject(const std::shared_ptr<Edit::Object>& newObject) {
    if (object == newObject) return;
    object = newObject;
    if (object && sectionLookup) sectionLookup(section, *object, frame, time);
}

} // namespace Effect
