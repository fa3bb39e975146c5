/*
 * Supplies the answers a movement gives when it overrides nothing, and the registry entry that
 * shares ownership of a movement and takes its names from it.
 */
#include "effect/movement_base.h"

#include "effect/effect_environment.h"
#include "foundation/exception.h"

#include <utility>

namespace Effect {

MovementBase::~MovementBase() = default;

double MovementBase::getValue(const EffectItemNumber&, const SectionPosition&, const EffectContextCommon&) const {
    throw System::buildMessageException("Effect::MovementBase::getValue", "not implement.");
}

int MovementBase::getMovingSection(const EffectItemNumber&, const SectionPosition&) const { return -1; }

bool MovementBase::isOwnPoint(const EffectItemNumber&, int) const { return true; }

bool MovementBase::showsMotionPath() const { return true; }

// The base is initialised before the member, so the parameter still holds the movement when its
// name is read. It must not be null.
MovementDefine::MovementDefine(std::shared_ptr<MovementBase> movement, int order)
    : Menu::MenuDefineBase("Movement", movement->name, order, "", true), movement(std::move(movement)) {}

std::string MovementDefine::getName() const { return movement->name; }

std::string MovementDefine::getDisplayName() const { return translateName(movement->name); }

} // namespace Effect
