#include "effect/effect_context.h"

#include "foundation/exception.h"

namespace Effect {
namespace {

// Installed at start-up before any render thread runs; read-only afterwards.
SectionLookup sectionLookup = nullptr;

} // namespace

void setSectionLookup(SectionLookup lookup) { sectionLookup = lookup; }

bool hasSectionLookup() { return sectionLookup != nullptr; }

void findSection(SectionPosition& section, const Edit::Object& object, int frame, double time) {
    // Without the look-up every value would be read at the object's first point.
    if (!sectionLookup) throw System::buildMessageException("Effect::findSection", "section lookup is not installed.");
    sectionLookup(section, object, frame, time);
}

void EffectContextCommon::setObject(const std::shared_ptr<Edit::Object>& newObject) {
    if (object == newObject) return;
    object = newObject;
    if (object) findSection(section, *object, frame, time);
}

} // namespace Effect
