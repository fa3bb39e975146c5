#pragma once
// The base of every parameter row of the object setting panel: its row geometry (a caption and
// value widgets inside an inset layout, a horizontal span of the row), the press and tooltip
// hooks, and the two ways a row writes its item back (one step per action, or one step over a
// drag) that every concrete control goes through. Main thread only.
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "ui/window/edit_control.h"
#include "ui/window/layout_control.h"
#include "ui/window/window_control.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace Edit {
class EditService;
class Object;
class UpdateSection;
} // namespace Edit
namespace Component {

class SettingComponent;
struct SettingPanelSeams;

// The Tab order the rows' text fields join while they are made: each block starts its own list
// while it builds its rows and drops it afterwards, so Tab moves along one block.
std::shared_ptr<Control::EditFocusGroup::List>& settingFocusGroup();

class EffectItemBaseControl : public Window::WindowControlRenderTarget {
public:
    using EffectHandle = std::shared_ptr<Effect::EffectBase>;

    // In the block's container, `height` high; reads the row metrics from the style.
    EffectItemBaseControl(Window::WindowControl& parent, EffectHandle* effect, int height);
    ~EffectItemBaseControl() override;

    // The row height every control but the multi-line text passes: "SettingItemHeight" + 2.
    static int rowHeight();

    virtual const Effect::EffectItem* getItem() const { return nullptr; }
    // Base: throws "not implement.".
    virtual void updateFile(const std::string& path);
    // The panel's current section changed; base: nothing.
    virtual void refreshSection() {}
    // Re-reads the item into the widgets; base: nothing.
    virtual void refreshValue() {}

    // The same effect at the same chain position of every other selected object (with the same
    // registry name), while the scene's selection is not empty.
    std::vector<EffectHandle> collectLinkedEffects() const;
    // A press on the row sends the effect an edit event of kind 100, with the panel's facts.
    void setPressEvent();

    // One action, one undo step: opens a section announcing the panel's object, begins the step
    // once, records the effect (and the linked ones) before `write`, tells the effect when
    // `notify` (with the panel's facts), re-reads the value when `refresh`, and closes the section
    // also on a throw.
    void writeDiscrete(const std::function<void(Edit::UpdateSection&)>& write,
                       const std::vector<EffectHandle>& linked = {}, bool notify = false, bool refresh = false);
    // One drag, one undo step: begin records, each change writes in its own section without a
    // commit, end commits.
    void beginContinuous(const std::vector<EffectHandle>& linked = {});
    void changeContinuous(const std::function<void(Edit::UpdateSection&)>& write, bool notify = false);
    void endContinuous();

    void procLeftDown(int x, int y) override;
    void procEnter() override;
    void procLeave() override;
    void procToolTip() override;
    void procPaint() override;
    void procMove() override;
    void updatePosition() override;

    EffectHandle& effect() const { return *effect_; }
    SettingComponent* panel() const { return panel_; }
    Edit::EditService& edit() const;
    std::shared_ptr<Edit::Object> panelObject() const;
    // What the panel hands to the effects its rows tell; empty without a panel.
    const Effect::EffectFacts& facts() const;
    // What the panel asks of other subsystems; empty functions without a panel.
    const SettingPanelSeams& seams() const;
    // Tells the row's effect that its item changed inside the open section.
    void notifyItemChanged(Edit::UpdateSection& section);

    int headerWidth;
    int marginWidth;
    float layoutStart = 0.0f;
    float layoutEnd = 1.0f;
    std::function<void()> pressHandler;
    std::function<void()> toolTipHandler;
    std::unique_ptr<Control::LayoutControl> inner; // every widget of a concrete control goes here

private:
    void paintRow(bool over);
    EffectHandle* effect_;
    SettingComponent* panel_;
};

// The control of one item kind: `item` is the factory's item, down-cast (null on a mismatch).
template <typename T>
class EffectItemControl : public EffectItemBaseControl {
public:
    EffectItemControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItem& item, int height)
        : EffectItemBaseControl(parent, effect, height), item(dynamic_cast<T*>(&item)) {}
    const Effect::EffectItem* getItem() const override { return item; }

    // The item at the same place of each linked effect, when it has the same type code, name and kind.
    std::vector<T*> linkedItems(const std::vector<EffectHandle>& linked) const {
        std::vector<T*> found;
        if (!item) return found;
        const auto& own = effect()->items;
        const auto at = std::find(own.begin(), own.end(), static_cast<Effect::EffectItem*>(item));
        if (at == own.end()) return found;
        const auto index = static_cast<std::size_t>(at - own.begin());
        for (const auto& other : linked) {
            if (index >= other->items.size()) continue;
            Effect::EffectItem* candidate = other->items[index];
            if (candidate->typeCode != item->typeCode || candidate->name != item->name) continue;
            if (auto* typed = dynamic_cast<T*>(candidate)) found.push_back(typed);
        }
        return found;
    }

    T* item;
};

// The second base of the list-choice controls.
template <typename T>
class EffectItemSelectBase {
public:
    virtual ~EffectItemSelectBase() = default;
    virtual void select(int value) = 0;

    Window::WindowControl* valueButton = nullptr;
    T* item = nullptr;
};

} // namespace Component
