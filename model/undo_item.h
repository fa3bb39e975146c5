#pragma once
// The items of an undo step. An item watches one thing (an object, a layer, an effect, the colour
// setting panel) through a shared handle and keeps two snapshots of the watched part: one taken
// before the change, one when the step is committed. Undo writes back the first, redo the second.
#include <memory>

namespace Edit {
class UpdateSection;
}

namespace Undo {

class UndoItem {
public:
    virtual ~UndoItem() = default;
    // Takes the after snapshot; true when the item records a real change. It may drop the parts of
    // its snapshots that did not change.
    virtual bool commit() = 0;
    virtual void captureBefore() = 0;
    virtual void captureAfter() = 0;
    // Write a snapshot back and set the flags the section needs to announce it.
    virtual void restoreBefore(Edit::UpdateSection& section) = 0;
    virtual void restoreAfter(Edit::UpdateSection& section) = 0;
};

// The one implementation of every item kind. A Change type provides
//   void capture(const Model&);
//   void restore(const std::shared_ptr<Model>&, Edit::UpdateSection&) const;
//   static bool commit(Change& before, Change& after);  // true when they differ
template <typename Model, typename Change>
class UndoItemTemplate final : public UndoItem {
public:
    explicit UndoItemTemplate(std::shared_ptr<Model> model) : model(std::move(model)) {}

    bool commit() override {
        after.capture(*model);
        return Change::commit(before, after);
    }
    void captureBefore() override { before.capture(*model); }
    void captureAfter() override { after.capture(*model); }
    void restoreBefore(Edit::UpdateSection& section) override { before.restore(model, section); }
    void restoreAfter(Edit::UpdateSection& section) override { after.restore(model, section); }

    std::shared_ptr<Model> model;
    Change before;
    Change after;
};

} // namespace Undo
