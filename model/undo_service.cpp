/*
 * Records edits as steps on the current history and walks them back and forth. A caller begins a
 * step, adds items that snapshot the model before it changes, then commits; the items that report
 * a change go to the front of the history as one step. Undo, redo and their text variants derive
 * an index from the history's undone count and hand it to applyStep, which restores the items
 * inside its own edit section. Steps carry state numbers, and comparing a history's state with its
 * saved one tells whether it differs from the last save.
 */
#include "model/undo_service.h"

#include "effect/effect_base.h"
#include "foundation/log.h"
#include "model/color_setting_undo.h"
#include "model/edit_section.h"
#include "model/effect_undo_update.h"
#include "model/first_failure.h"
#include "model/layer.h"
#include "model/layer_undo.h"
#include "model/object.h"
#include "model/object_undo.h"

#include <algorithm>

namespace Undo {

namespace {

using EffectUndoItem = UndoItemTemplate<Effect::EffectBase, Effect::EffectUndoUpdate>;

} // namespace

UndoService::UndoService() {
    config_.addInt("UndoMax", undoMax, defaultUndoMax);
    config_.attach(*mainIni_);
}

UndoService::~UndoService() = default;

void UndoService::setCurrentHistory(UndoHistory* history) {
    if (history == history_) return;
    if (history_) {
        // The current history is compared live by isModified. On leaving, the result is kept by
        // id, so the history still counts without a pointer to it.
        if (isHistoryModified(*history_))
            modifiedHistories_.insert(history_->id);
        else
            modifiedHistories_.erase(history_->id);
    }
    history_ = history;
    if (!history_) return;
    // A history that was not current at the last save could not change since it was left, so its
    // present state is the saved one.
    if (history_->saveNumber != saveNumber_) {
        history_->savedState = history_->state;
        history_->saveNumber = saveNumber_;
    }
    // From here on the history is compared directly; a leftover id would keep the project modified
    // even after undo had returned to the saved state.
    modifiedHistories_.erase(history_->id);
}

void UndoService::beginStep(Edit::UpdateSection& section) {
    if (section.commitUndo) return;
    section.commitUndo = true;
    beginStep();
}

void UndoService::beginStep() {
    recording_ = true;
    pending_.clear();
}

template <typename Change, typename Model>
void UndoService::addNew(const std::shared_ptr<Model>& model) {
    auto item = std::make_unique<UndoItemTemplate<Model, Change>>(model);
    item->captureBefore();
    pending_.push_back(std::move(item));
}

void UndoService::addObjectUpdate(const std::shared_ptr<Edit::Object>& object) {
    addNew<Edit::ObjectUndoUpdate>(object);
}

void UndoService::addObjectCreate(const std::shared_ptr<Edit::Object>& object) {
    auto item = std::make_unique<UndoItemTemplate<Edit::Object, Edit::ObjectUndoCreateDelete>>(object);
    // Set by hand instead of by captureBefore: whatever layer the object carries now, undoing this
    // step has to find none.
    item->before.layer = -1;
    pending_.push_back(std::move(item));
}

void UndoService::addObjectCreateDelete(const std::shared_ptr<Edit::Object>& object) {
    addNew<Edit::ObjectUndoCreateDelete>(object);
}

void UndoService::addObjectSection(const std::shared_ptr<Edit::Object>& object) {
    addNew<Edit::ObjectUndoSection>(object);
    // Each effect becomes an item of its own, so commit can drop the unchanged ones. Undo runs
    // backwards and therefore restores the effects before the object's midpoints.
    for (const auto& effect : object->effects) addEffectUpdate(effect);
}

void UndoService::addObjectGroup(const std::shared_ptr<Edit::Object>& object) { addNew<Edit::ObjectUndoGroup>(object); }

void UndoService::addObjectEffect(const std::shared_ptr<Edit::Object>& object) {
    addNew<Edit::ObjectUndoEffect>(object);
}

void UndoService::addObjectFlag(const std::shared_ptr<Edit::Object>& object) { addNew<Edit::ObjectUndoFlag>(object); }

void UndoService::addObjectLayerRange(const std::shared_ptr<Edit::Object>& object) {
    addNew<Edit::ObjectUndoLayerRange>(object);
}

void UndoService::addEffectUpdate(const std::shared_ptr<Effect::EffectBase>& effect) {
    addNew<Effect::EffectUndoUpdate>(effect);
}

void UndoService::addLayerUpdate(const std::shared_ptr<Edit::Layer>& layer) { addNew<Edit::LayerUndoUpdate>(layer); }

void UndoService::addColorSettingUpdate(const std::shared_ptr<Component::ColorSetting>& panel) {
    addNew<Component::ColorSettingUndoUpdate>(panel);
}

void UndoService::addItem(std::unique_ptr<UndoItem> item) {
    if (item) pending_.push_back(std::move(item));
}

void UndoService::commit() {
    recording_ = false;
    // Moving the list out first means that nothing stays pending, even if an item's commit throws.
    auto items = std::move(pending_);
    pending_.clear();
    // A failing item cannot be trusted to restore anything; the others still record the change.
    Edit::FirstFailure failures("Undo::UndoService::commit");
    UndoStep step;
    for (auto& item : items)
        failures.run([&] {
            // An item that reports no change stays in the local list and is destroyed by the clear
            // below. If the second of three does so, the step holds the first and third, in that
            // order.
            if (item->commit()) step.items.push_back(std::move(item));
        });
    items.clear();
    if (!step.items.empty()) store(std::move(step));
    failures.rethrow();
}

void UndoService::store(UndoStep step) {
    // Numbers are shared by all histories and not reused. After a save at state 5, an undo to 4
    // and a new step 6, no undo or redo leads back to 5, so the history stays modified until the
    // next save.
    step.state = ++lastState_;
    if (!history_) {
        // With no history to keep it, the step is discarded and undo cannot take the change back,
        // so the flag stays up until clearModified.
        modifiedWithoutHistory_ = true;
        return;
    }
    UndoHistory& history = *history_;
    step.previousState = history.state;
    history.state = step.state;
    // Steps are stored newest first, with the undone ones in front. With five steps and two
    // undone, those two are dropped because they can no longer be redone, and the new step makes
    // four.
    for (; history.undone > 0; --history.undone) history.steps.pop_front();
    history.steps.push_front(std::move(step));
    // Clamped before the cast, since a negative value would become a huge limit. At 0 the step
    // just pushed is removed again, yet the state has moved on and the history counts as modified.
    const std::size_t limit = static_cast<std::size_t>(std::max(undoMax, 0));
    while (history.steps.size() > limit) history.steps.pop_back();
}

// The undone count is also the index of the next step to undo; the next to redo is one before it.
// With three steps and one undone, undo takes index 1 and redo index 0.
bool UndoService::canUndo() const { return sections_ && history_ && history_->undone < history_->steps.size(); }

bool UndoService::canRedo() const { return sections_ && history_ && history_->undone > 0; }

void UndoService::undo() {
    if (!canUndo()) return;
    applyStep(history_->undone, true, false, "Undo::UndoService::undo", "Undo: %d");
}

void UndoService::redo() {
    if (!canRedo()) return;
    applyStep(history_->undone - 1, false, false, "Undo::UndoService::redo", "Redo: %d");
}

bool UndoService::qualifiesForText(const UndoStep& step, const Effect::EffectItem& item) const {
    if (step.items.size() != 1) return false;
    // The cast gives null for an item of another kind. Both snapshots are then tested, because
    // undo restores one and redo the other.
    const auto* effectItem = dynamic_cast<const EffectUndoItem*>(step.items.front().get());
    if (!effectItem) return false;
    return Effect::EffectUndoUpdate::hasOnlyEffectItem(effectItem->before, *effectItem->model, item) &&
           Effect::EffectUndoUpdate::hasOnlyEffectItem(effectItem->after, *effectItem->model, item);
}

void UndoService::undoText(const Effect::EffectItem& item) {
    if (!canUndo() || !qualifiesForText(history_->steps[history_->undone], item)) return;
    applyStep(history_->undone, true, true, "Undo::UndoService::undoText", "UndoText: %d");
}

void UndoService::redoText(const Effect::EffectItem& item) {
    if (!canRedo() || !qualifiesForText(history_->steps[history_->undone - 1], item)) return;
    applyStep(history_->undone - 1, false, true, "Undo::UndoService::redoText", "Redo: %d");
}

void UndoService::applyStep(std::size_t index, bool undoing, bool textOnly, const char* source, const char* format) {
    // The history moves only once the section is open, so a section that cannot open leaves it as it was.
    Edit::UpdateSection section;
    sections_->beginUpdateSection(section);
    UndoHistory& history = *history_;
    UndoStep& step = history.steps[index];
    // Undoing index 1 makes the count 2; redoing index 1 brings it back to 1. Count and state are
    // set before the items run, so a failing item does not hold the history back.
    history.undone = undoing ? index + 1 : index;
    history.state = undoing ? step.previousState : step.state;
    System::Log::info(source, format, static_cast<int>(step.items.size()));

    section.notifyObject = true;
    Edit::FirstFailure failures(source);
    if (undoing) {
        // Where two items recorded the same data, the earlier snapshot is the older one; going
        // backwards applies it last, so it wins.
        for (auto it = step.items.rbegin(); it != step.items.rend(); ++it)
            failures.run([&] { (*it)->restoreBefore(section); });
    } else {
        for (auto& item : step.items) failures.run([&] { item->restoreAfter(section); });
    }
    if (textOnly) {
        // Cleared after the restores, so that these flags are off at the close even if an item
        // raised them.
        section.rebuildSetting = false;
        section.updateTimeWindow = false;
        section.updateColorWindow = false;
    }
    // The step may be gone once the listeners of the close have run.
    sections_->endUpdateSection(section);
    failures.rethrow();
}

bool UndoService::isHistoryModified(const UndoHistory& history) const { return history.state != history.savedState; }

bool UndoService::isModified() const {
    return modifiedWithoutHistory_ || !modifiedHistories_.empty() || (history_ && isHistoryModified(*history_));
}

void UndoService::clearModified() {
    // Histories that are not current are not visited here. Their older save number makes
    // setCurrentHistory take their state as the saved one when they are next entered.
    ++saveNumber_;
    modifiedWithoutHistory_ = false;
    modifiedHistories_.clear();
    if (history_) {
        history_->savedState = history_->state;
        history_->saveNumber = saveNumber_;
    }
}

} // namespace Undo
