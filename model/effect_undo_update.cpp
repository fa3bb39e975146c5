/*
 * Copies an effect's parameters and two switches into a snapshot, writes them back, and shrinks a
 * before/after pair to what differs. Slots match the effect's items by position alone, so each
 * operation that pairs two lists checks their lengths first. commit leaves null slots, which
 * restore and hasOnlyEffectItem then step over.
 */
#include "model/effect_undo_update.h"

#include "effect/effect_base.h"
#include "effect/effect_item_text.h"
#include "foundation/exception.h"
#include "model/edit_section.h"

namespace Effect {

namespace {

void checkItemCount(std::size_t snapshotCount, std::size_t effectCount, const char* place) {
    if (snapshotCount != effectCount)
        throw System::buildFormattedException(place, "different number of items.", "snapshot=%d effect=%d",
                                              static_cast<int>(snapshotCount), static_cast<int>(effectCount));
}

} // namespace

void EffectUndoUpdate::capture(const EffectBase& effect) {
    items.clear();
    items.reserve(effect.items.size());
    for (const EffectItem* item : effect.items) items.push_back(item->clone());
    disable = effect.disable;
    displayLock = effect.displayLock;
}

void EffectUndoUpdate::restore(const std::shared_ptr<EffectBase>& effect, Edit::UpdateSection& section) const {
    // Checked before the change flags and the first copy, so a mismatch leaves the effect as it
    // was.
    checkItemCount(items.size(), effect->items.size(), "Effect::EffectUndoUpdate::restore");
    Edit::setEffectChangeFlags(section);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]) effect->items[i]->copyValue(*items[i]);
    effect->disable = disable;
    effect->displayLock = displayLock;
}

bool EffectUndoUpdate::commit(EffectUndoUpdate& before, EffectUndoUpdate& after) {
    checkItemCount(before.items.size(), after.items.size(), "Effect::EffectUndoUpdate::commit");
    bool changed = false;
    for (std::size_t i = 0; i < before.items.size(); ++i) {
        auto& a = before.items[i];
        auto& b = after.items[i];
        if (!a || !b) continue;
        if (b->equals(*a)) {
            // Both copies go together, so the slots stay aligned: if only the second of three
            // items changed, slots 0 and 2 become null in both snapshots.
            a.reset();
            b.reset();
            continue;
        }
        changed = true;
        auto* textBefore = dynamic_cast<EffectItemText*>(a.get());
        auto* textAfter = dynamic_cast<EffectItemText*>(b.get());
        if (textBefore && textAfter && a->typeCode == ItemType::Text)
            EffectItemText::makeUndoDiff(*textBefore, *textAfter);
    }
    // A flipped switch counts as a change even when all item copies were dropped.
    return changed || before.disable != after.disable || before.displayLock != after.displayLock;
}

bool EffectUndoUpdate::hasOnlyEffectItem(const EffectUndoUpdate& snapshot, const EffectBase& effect,
                                         const EffectItem& item) {
    checkItemCount(snapshot.items.size(), effect.items.size(), "Effect::EffectUndoUpdate::hasOnlyEffectItem");
    bool found = false;
    for (std::size_t i = 0; i < snapshot.items.size(); ++i) {
        if (!snapshot.items[i]) continue;
        // Compared by address, so an equal value in another item does not count. A snapshot with
        // no copies left answers false.
        if (effect.items[i] != &item) return false;
        found = true;
    }
    return found;
}

} // namespace Effect
