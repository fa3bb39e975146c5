// The commands on the effects of objects: set effect, the enable and lock switches, the movements
// of numeric items, and the layer range of layer-range controls.
#include "model/edit_command.h"

#include "effect/effect_base.h"
#include "effect/effect_environment.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/effect_service.h"
#include "effect/movement_base.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "model/edit_service.h"
#include "model/layer_object_manager.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"

#include <algorithm>
#include <climits>

namespace Edit {

namespace {

// The item's linked group (X, Y and Z of a position), or the item alone.
std::vector<Effect::EffectItemNumber*> linkedGroup(Effect::EffectItemNumber& item) {
    // An empty group falls back to the item as a missing one does, so callers can loop over the
    // result without a special case.
    if (const auto* group = item.linkedItems(); group && !group->empty()) return {group->begin(), group->end()};
    return {&item};
}

// A value is kept for the start, for each midpoint and for the end: three midpoints make five
// points.
int pointCount(const Object& object) { return static_cast<int>(object.midpoints.size()) + 2; }

} // namespace

// Adds an effect by name to the command's object, next to the neighbour or in its place. A
// neighbour that is null or not in this object leaves the anchor null, and then nothing is removed
// even with replace set.
void EditCommand::setEffect(const std::string& effectName, Effect::EffectBase* neighbour, bool replace) {
    constexpr const char* place = "Edit::EditCommand::setEffect";
    if (!object) throw System::buildMessageException(place, "object not found.");
    System::Log::info(place, "set effect [%s] layer=%d frame=%d", effectName, object->layer, object->start);
    UpdateSection section;
    const auto anchor = beginChainChange(section, neighbour);
    object->addEffectByName(effectName, anchor);
    // The old effect is removed only after the new one is in, because it marks the position until
    // then. The chain is updated once, when both steps are done.
    if (replace && anchor) object->removeEffect(anchor);
    object->updateEffectChain();
    edit.endUpdateSection(section);
}

void EditCommand::setEnableEffect(const std::shared_ptr<Effect::EffectBase>& effect, bool enable) {
    if (!object || !effect) return;
    System::Log::info("Edit::EditCommand::setEnableEffect", "set enable effect [%s] layer=%d frame=%d enable=%d",
                      effect->name ? effect->name : "", object->layer, object->start, enable ? 1 : 0);
    UpdateSection section;
    begin(section);
    section.refreshSettingValues = true;
    section.updateColorWindow = true;
    section.notifyObject = true;
    section.object = object;
    undo().addEffectUpdate(effect);
    // The flag is stored the other way round: enabling clears disable.
    effect->disable = !enable;
    edit.endUpdateSection(section);
}

// Locks an effect, and for a source at the head also the second entry of the chain. Both get their
// undo record before either changes, so that undoing restores the pair together.
void EditCommand::setLockEffect(const std::shared_ptr<Effect::EffectBase>& effect, bool lock) {
    if (!object || !effect) return;
    System::Log::info("Edit::EditCommand::setLockEffect", "set lock effect [%s] layer=%d frame=%d lock=%d",
                      effect->name ? effect->name : "", object->layer, object->start, lock ? 1 : 0);
    UpdateSection section;
    begin(section);
    section.refreshSettingValues = true;
    section.updateColorWindow = true;
    section.notifyObject = true;
    section.object = object;
    // A source's output moves with it in the preview, so it locks with it.
    std::shared_ptr<Effect::EffectBase> output;
    // The size check covers a source that stands alone in its object; then there is no output to
    // lock with it.
    if (effect->role == Effect::EffectRole::Input && object->effects.size() > 1) output = object->effects[1];
    undo().addEffectUpdate(effect);
    if (output) undo().addEffectUpdate(output);
    effect->displayLock = lock;
    if (output) output->displayLock = lock;
    edit.endUpdateSection(section);
}

void EditCommand::setEnableClippingObject(bool enable) {
    if (!object) return;
    System::Log::info("Edit::EditCommand::setEnableClippingObject", "set enable clipping layer=%d frame=%d enable=%d",
                      object->layer, object->start, enable ? 1 : 0);
    UpdateSection section;
    begin(section);
    setEffectChangeFlags(section);
    section.notifyObject = true;
    section.object = object;
    undo().addObjectFlag(object);
    object->clipping = enable;
    // Clipping and camera exclude each other, so switching one on clears the other. Switching one
    // off leaves the other as it is. The flag record above is taken before both assignments.
    if (enable) object->camera = false;
    edit.endUpdateSection(section);
}

void EditCommand::setEnableCameraObject(bool enable) {
    if (!object) return;
    System::Log::info("Edit::EditCommand::setEnableCameraObject", "set enable camera layer=%d frame=%d enable=%d",
                      object->layer, object->start, enable ? 1 : 0);
    UpdateSection section;
    begin(section);
    setEffectChangeFlags(section);
    section.notifyObject = true;
    section.object = object;
    undo().addObjectFlag(object);
    object->camera = enable;
    // The counterpart of the rule in setEnableClippingObject; change the two together, or an
    // object could end up with both flags set.
    if (enable) object->clipping = false;
    edit.endUpdateSection(section);
}

void EditCommand::removeEffect(const std::shared_ptr<Effect::EffectBase>& effect) {
    if (!object || !effect) return;
    System::Log::info("Edit::EditCommand::removeEffect", "remove effect [%s] layer=%d frame=%d",
                      effect->name ? effect->name : "", object->layer, object->start);
    UpdateSection section;
    beginChainChange(section, effect.get());
    object->removeEffect(effect);
    edit.endUpdateSection(section);
}

// The common start of the commands that change the effect chain. It turns the plain pointer into
// the object's own shared handle, opens the section and records the chain for undo. The result is
// null if the effect is not in the chain. Callers must have checked that object is set, and must
// end the section themselves.
std::shared_ptr<Effect::EffectBase> EditCommand::beginChainChange(UpdateSection& section, Effect::EffectBase* effect) {
    // The shared handle keeps the effect alive even after it has been taken out of the chain,
    // which a plain pointer would not.
    std::shared_ptr<Effect::EffectBase> handle;
    for (const auto& entry : object->effects)
        if (entry.get() == effect) handle = entry;
    begin(section);
    setEffectChangeFlags(section);
    section.notifyObject = true;
    section.object = object;
    undo().addObjectEffect(object);
    return handle;
}

// Decides whether a click on a switch applies to one object or to many. All targets are returned
// only while Ctrl is held and the clicked object is among them. Otherwise, also when no key seam
// is set, the click affects just its own object.
EditCommand::ObjectList EditCommand::getSwitchTargets(const std::shared_ptr<Object>& clicked) const {
    const auto& ctrl = edit.seams.keyHolder.isCtrlDown;
    auto targets = getTargets();
    if (ctrl && ctrl() && std::find(targets.begin(), targets.end(), clicked) != targets.end()) return targets;
    return {clicked};
}

void EditCommand::setEnableSelectedObject(const std::shared_ptr<Object>& clicked, bool enable) {
    setEnableObject(getSwitchTargets(clicked), enable);
}

void EditCommand::setLockSelectedObject(const std::shared_ptr<Object>& clicked, bool lock) {
    setLockObject(getSwitchTargets(clicked), lock);
}

// The common loop behind enabling and locking whole objects. count says how many effects from the
// head on are changed, and change is applied to each after its undo record. Everything happens in
// one section, so one click on many objects is committed together.
void EditCommand::switchEffects(const ObjectList& objects, const std::function<std::size_t(const Object&)>& count,
                                const std::function<void(Effect::EffectBase&)>& change) {
    UpdateSection section;
    begin(section);
    section.refreshSettingValues = true;
    section.updateColorWindow = true;
    section.notifyObject = true;
    for (const auto& target : objects) {
        if (!target) continue;
        // Limits the answer of count to the effects that exist, so the index below stays within
        // the chain.
        const std::size_t n = std::min(count(*target), target->effects.size());
        for (std::size_t i = 0; i < n; ++i) {
            undo().addEffectUpdate(target->effects[i]);
            change(*target->effects[i]);
        }
    }
    edit.endUpdateSection(section);
}

void EditCommand::setEnableObject(const ObjectList& objects, bool enable) {
    if (objects.empty()) return;
    System::Log::info("Edit::EditCommand::setEnableObject", "set enable effect num=%d enable=%d",
                      static_cast<int>(objects.size()), enable ? 1 : 0);
    // A filter object is nothing but its filters, so all of them switch; any other object
    // switches its head and keeps the state of its filters.
    const auto count = [](const Object& target) -> std::size_t {
        if (target.effects.empty()) return 0;
        return target.effects.front()->role == Effect::EffectRole::Filter ? target.effects.size() : 1;
    };
    switchEffects(objects, count, [enable](Effect::EffectBase& effect) { effect.disable = !enable; });
}

// Unlike enabling, locking reaches every effect of each object, whatever the role of its head.
void EditCommand::setLockObject(const ObjectList& objects, bool lock) {
    if (objects.empty()) return;
    System::Log::info("Edit::EditCommand::setLockObject", "set lock effect num=%d lock=%d",
                      static_cast<int>(objects.size()), lock ? 1 : 0);
    switchEffects(
        objects, [](const Object& target) { return target.effects.size(); },
        [lock](Effect::EffectBase& effect) { effect.displayLock = lock; });
}

// The common start of the edits to numeric items. It records the sections of the object, the same
// kind of record that the midpoint commands use. Callers add further flags of their own and must
// end the section.
void EditCommand::beginItemChange(UpdateSection& section, const std::shared_ptr<Object>& target) {
    begin(section);
    section.updateTimeWindow = true;
    section.notifyObject = true;
    section.object = target;
    undo().addObjectSection(target);
}

// Switches an item and its linked items to another movement together, so that the axes of a
// position do not end up with different ones. Choosing the movement already in use returns before
// a section is opened, which avoids an undo step that changes nothing.
void EditCommand::setMovement(const std::shared_ptr<Object>& target, Effect::EffectItemNumber& item,
                              const std::string& name) {
    System::Log::info("Edit::EditCommand::setMovement", "set move type [%s] layer=%d frame=%d", name, target->layer,
                      target->start);
    // An unknown name fails here, before anything is opened.
    const auto movement = Effect::EffectService::get().findMovement(name).movement;
    if (item.movement() == movement.get()) return;
    UpdateSection section;
    beginItemChange(section, target);
    section.rebuildSetting = true;
    section.updateColorWindow = true;
    section.updateTextWindow = true;
    const auto group = linkedGroup(item);
    for (auto* member : group) {
        member->useMovement(movement.get());
        member->resizeValues(pointCount(*target));
    }
    // A second loop, so that by now the whole group has its new movement and its full number of
    // values. With two midpoints each member was resized to four values, while this call is given
    // the midpoint count, 2.
    for (auto* member : group) member->updateMovement(static_cast<int>(target->midpoints.size()));
    if (movement->usesTimeCurve && edit.seams.showTimeControl) edit.seams.showTimeControl(target, item);
    edit.endUpdateSection(section);
}

// Flips a flag for the whole linked group. The bit is a mask, not a bit number. The item that was
// clicked decides the direction, and the other members follow it.
void EditCommand::toggleMovementFlag(const std::shared_ptr<Object>& target, Effect::EffectItemNumber& item,
                                     std::uint32_t bit) {
    System::Log::info("Edit::EditCommand::toggleMovementFlag", "toggle move flag [%d] layer=%d frame=%d",
                      static_cast<int>(bit), target->layer, target->start);
    UpdateSection section;
    beginItemChange(section, target);
    section.rebuildSetting = true;
    section.updateColorWindow = true;
    section.updateTextWindow = true;
    // Compared before any change, so that the members end up alike.
    const bool set = (item.flags & bit) != 0;
    for (auto* member : linkedGroup(item)) {
        // Members that already have the wanted state are skipped. If the clicked item has the bit
        // and another member lacks it, only those with the bit are flipped and all end up without
        // it.
        if (((member->flags & bit) != 0) != set) continue;
        member->flags ^= bit;
        member->resizeValues(pointCount(*target));
    }
    edit.endUpdateSection(section);
}

void EditCommand::setMovementSettings(const std::shared_ptr<Object>& target, Effect::EffectItemNumber& item,
                                      const std::vector<double>& parameters) {
    System::Log::info("Edit::EditCommand::setMovementSettings", "set movement settings layer=%d frame=%d",
                      target->layer, target->start);
    UpdateSection section;
    beginItemChange(section, target);
    // The same parameter list goes to each linked item, so their settings stay alike.
    for (auto* member : linkedGroup(item)) member->setMovementParams(parameters);
    edit.endUpdateSection(section);
}

// Lets the user change the first parameter in a number dialog. The remaining parameters are passed
// on as they were, since setMovementSettings expects the whole list. Nothing happens without
// parameters, a movement or a dialog.
void EditCommand::editMovementSettings(const std::shared_ptr<Object>& target, Effect::EffectItemNumber& item) {
    auto parameters = item.getMovementParams().toVector();
    if (parameters.empty() || !item.movement() || !edit.seams.inputNumberDialog) return;
    // The value range is limited to that of an int, although the parameters are held as doubles.
    EditSeams::InputNumber number{"設定値", parameters.front(), static_cast<double>(INT_MIN),
                                  static_cast<double>(INT_MAX)};
    if (!edit.seams.inputNumberDialog(Effect::translateName(item.movement()->name), number)) return;
    parameters.front() = number.value;
    setMovementSettings(target, item, parameters);
}

// The common path of the view switches below, which differ only in the key. The change goes to the
// seam and not into the scene, and no undo record is added.
void EditCommand::setViewOption(const char* key, bool enable) {
    UpdateSection section;
    edit.beginUpdateSection(section);
    section.notifyObject = true;
    // Inside the section, so that no render task reads the setting while it changes.
    if (edit.seams.setViewOption) edit.seams.setViewOption(key, enable);
    edit.endUpdateSection(section);
}

void EditCommand::setCameraGrid(bool enable) {
    System::Log::info("Edit::EditCommand::setCameraGrid", "set camera grid enable=%d", enable ? 1 : 0);
    setViewOption("CameraGrid", enable);
}

void EditCommand::setCameraFreeView(bool enable) {
    System::Log::info("Edit::EditCommand::setCameraFreeView", "set camera free view enable=%d", enable ? 1 : 0);
    setViewOption("CameraFreeView", enable);
}

void EditCommand::setVisibleClippingObjectView(bool enable) {
    System::Log::info("Edit::EditCommand::setVisibleClippingObjectView", "set visible clipping object enable=%d",
                      enable ? 1 : 0);
    setViewOption("VisibleClippingObject", enable);
}

void EditCommand::setVisibleLevelMeter(bool enable) {
    System::Log::info("Edit::EditCommand::setVisibleLevelMeter", "set visible level meter enable=%d", enable ? 1 : 0);
    setViewOption("VisibleLevelMeter", enable);
}

// A range can only be adjusted to other selected objects, so one range control alone is not
// enough; at least two objects must be selected.
bool EditCommand::canAdjustLayerRange() const {
    const auto& selection = scene().selection;
    return selection.hasLayerRange && selection.objects.size() >= 2;
}

// Stretches each selected layer-range control so that it reaches the highest selected layer. The
// condition is tested again here, so a call without a suitable selection does nothing.
void EditCommand::adjustLayerRange() {
    if (!canAdjustLayerRange()) return;
    UpdateSection section;
    begin(section);
    Scene& current = getSectionScene(section);
    section.flushLayers = true;
    section.refreshSettingValues = true;
    section.updateColorWindow = true;
    section.notifyObject = true;
    const auto& selection = current.selection;
    const int highest = selection.highestLayer;
    for (const auto& selected : selection.objects) {
        // A control on the highest layer itself has nothing beyond it to reach and keeps its
        // value. The test for empty effects protects the front() call below.
        if (!selected->hasLayerRange || selected->layer >= highest || selected->effects.empty()) continue;
        undo().addObjectLayerRange(selected);
        // The value is a number of layers counted from the control's own: a control on layer 2
        // with the highest object on layer 7 gets 5.
        selected->effects.front()->getLayerRange().value = highest - selected->layer;
        // The layer's range index was built from the old value, so it is marked for renewal.
        current.layerEntryAt(selected->layer).rangeIndexStale = true;
    }
    edit.endUpdateSection(section);
}

} // namespace Edit
