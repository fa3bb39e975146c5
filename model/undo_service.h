#pragma once
// The undo service: records the items of the step being made and commits them into the history of
// the current scene; undoes and redoes whole steps; knows whether the project differs from its
// last save. Main thread only: commits run inside the project lock (the close of an edit section)
// and restores inside edit sections, so render tasks never see a half-restored model.
#include "foundation/config.h"
#include "foundation/main_ini.h"
#include "foundation/service.h"
#include "model/undo_history.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace Component {
class ColorSetting;
}
namespace Effect {
class EffectBase;
class EffectItem;
} // namespace Effect

namespace Edit {
class Layer;
class Object;
class SectionOwner;
class UpdateSection;
} // namespace Edit

namespace Undo {

class UndoService {
public:
    static constexpr int defaultUndoMax = 100;

    // Loads "UndoMax" from the "Undo" section of the main ini, which gets it back at release.
    UndoService();
    ~UndoService();
    UndoService(const UndoService&) = delete;
    UndoService& operator=(const UndoService&) = delete;

    // The process-wide service.
    static UndoService& acquire() { return System::Service<UndoService>::acquire(); }
    static void release() { System::Service<UndoService>::release(); }
    static UndoService& get() { return System::Service<UndoService>::get(); }

    // "UndoMax": the most steps a history keeps; 0 or less keeps none.
    int undoMax = defaultUndoMax;

    // The edit service points the service at the current scene's history on every scene switch
    // (null while there is none), and at itself for the sections of undo and redo. A history must
    // outlive its time as the current one; the switch itself still reads the one it leaves.
    void setCurrentHistory(UndoHistory* history);
    UndoHistory* getCurrentHistory() const { return history_; }
    void setSectionOwner(Edit::SectionOwner* owner) { sections_ = owner; }

    // Begins a step in the section: sets its commitUndo and drops any pending items. Nothing when
    // the section already commits one, so that several operations of a section make one step.
    void beginStep(Edit::UpdateSection& section);
    // The same for a caller that records without a section and commits by itself.
    void beginStep();
    // A step has been begun and not yet committed.
    bool isRecording() const { return recording_; }

    // Each add takes the before snapshot at once, so it must come before the change it records.
    void addObjectUpdate(const std::shared_ptr<Edit::Object>& object);
    // For an object about to be placed (before: no layer).
    void addObjectCreate(const std::shared_ptr<Edit::Object>& object);
    // For an object about to be removed or moved off its layer.
    void addObjectCreateDelete(const std::shared_ptr<Edit::Object>& object);
    // The midpoints, and every effect of the chain with its per-point values.
    void addObjectSection(const std::shared_ptr<Edit::Object>& object);
    void addObjectGroup(const std::shared_ptr<Edit::Object>& object);
    void addObjectEffect(const std::shared_ptr<Edit::Object>& object);
    void addObjectFlag(const std::shared_ptr<Edit::Object>& object);
    void addObjectLayerRange(const std::shared_ptr<Edit::Object>& object);
    void addEffectUpdate(const std::shared_ptr<Effect::EffectBase>& effect);
    void addLayerUpdate(const std::shared_ptr<Edit::Layer>& layer);
    void addColorSettingUpdate(const std::shared_ptr<Component::ColorSetting>& panel);
    // An item made by the caller with its before snapshot taken (the layer header's moves,
    // insertions and deletions).
    void addItem(std::unique_ptr<UndoItem> item);

    // Stores the items that changed something as a new step. An item whose commit fails is
    // dropped and logged; the rest are stored, and the first failure is thrown afterwards.
    void commit();

    // Each opens its own edit section. A failing item does not stop the others; the first failure
    // is thrown once the section is closed.
    void undo();
    void redo();
    // Only for a step that changed nothing but the given text item; the text window keeps its editor.
    void undoText(const Effect::EffectItem& item);
    void redoText(const Effect::EffectItem& item);
    bool canUndo() const;
    bool canRedo() const;

    // Whether the project differs from its last save: a step committed since, or undo and redo
    // moved away from the saved state. Returning to it by undo or redo clears it again.
    bool isModified() const;
    // The project was saved or reset: its present state is the saved one.
    void clearModified();
    // A change that records no undo step (scene settings, names, scenes made or removed) still
    // leaves the project different from its save.
    void markModified() { modifiedWithoutHistory_ = true; }

private:
    template <typename Change, typename Model>
    void addNew(const std::shared_ptr<Model>& model);
    void store(UndoStep step);
    // Opens a section, moves the history past the step at index and restores the step's items:
    // the before snapshots backwards for undo, the after snapshots forwards for redo.
    void applyStep(std::size_t index, bool undoing, bool textOnly, const char* source, const char* format);
    bool qualifiesForText(const UndoStep& step, const Effect::EffectItem& item) const;
    bool isHistoryModified(const UndoHistory& history) const;

    UndoHistory* history_ = nullptr;
    Edit::SectionOwner* sections_ = nullptr;
    std::vector<std::unique_ptr<UndoItem>> pending_;
    bool recording_ = false;

    std::uint64_t lastState_ = 0; // the newest state handed to a step
    std::uint64_t saveNumber_ = 0; // counts the saves
    // Histories left with changes since the last save; they cannot change while not current.
    std::unordered_set<std::uint64_t> modifiedHistories_;
    // A change that no history can take back happened since the last save.
    bool modifiedWithoutHistory_ = false;

    Setting::MainIniReference mainIni_;
    System::Config config_{"Undo"}; // declared last: saves while the main ini is still held
};

} // namespace Undo
