#pragma once
// Sends an edit event to an object's source inside an edit section of the running program's edit
// service, as the editor does.
#include "effect/effect_base.h"
#include "effect/effect_context.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "render/placement.h"

#include <memory>
#include <utility>

namespace TestSupport {

// The source's answer: whether it changed something.
inline bool sendEditEvent(const std::shared_ptr<Edit::Object>& object, int kind, Effect::EditEvent::Detail detail) {
    auto& edit = System::Service<Edit::EditService>::get();
    Edit::UpdateSection section;
    edit.beginUpdateSection(section);
    Effect::EditEvent event;
    event.facts = Render::effectFacts();
    event.kind = kind;
    event.section = &section;
    event.object = object.get();
    event.effect = object->effects.front();
    event.detail = std::move(detail);
    const bool changed = object->effects.front()->editEvent(event);
    edit.endUpdateSection(section);
    return changed;
}

} // namespace TestSupport
