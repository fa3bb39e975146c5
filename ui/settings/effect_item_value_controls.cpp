/*
 * Builds the simple rows of the setting panel: a check box, a check button, a push button and a
 * one-line string, and installs the popup menus for button and file rows. In the value rows, a
 * user's change goes from the widget's callback through writeDiscrete into the item, and
 * refreshValue carries the item back to the widget. The menu handlers are registered with the
 * effect side by installRowMenus and stay in use until removeRowMenus clears them.
 */
#include "ui/settings/effect_item_value_controls.h"

#include "foundation/translate_service.h"
#include "model/edit_section.h"
#include "ui/settings/effect_item_list_control.h"
#include "ui/window/brush_set.h"
#include "ui/window/window_menu.h"

namespace Component {
namespace {

std::string itemCaption(const Effect::EffectItem* item) {
    return item ? Translate::translate(Translate::Table::Effect, item->name) : std::string{};
}

// A row that takes a span of its line: its inner layout keeps the left margin only as the line's first.
void placeSpan(EffectItemBaseControl& row, float start, float end) {
    row.layoutStart = start;
    row.layoutEnd = end;
    // Each span leaves a margin on its right, so a later one needs none on its left: with spans 0
    // to 0.5 and 0.5 to 1, the first starts at marginWidth and the second at 0, and the gap
    // between them is one margin, not two.
    row.inner->placement = {start > 0 ? 0 : row.marginWidth, 0, -row.marginWidth, -2};
}

} // namespace

// --- check -------------------------------------------------------------------------------------

EffectItemCheckControl::EffectItemCheckControl(Window::WindowControl& parent, EffectHandle* effect,
                                               Effect::EffectItem& item)
    : EffectItemControl(parent, effect, item, rowHeight()) {
    const int side = rowHeight();
    box = std::make_unique<Control::CheckButtonControl>(*inner, 0, 0, side, 0);
    box->backgroundBrush = Window::BrushSet::grouping;
    box->setChangeHandler([this](Control::CheckButtonControl& changed) { setCheckState(changed.checked); });
    label = std::make_unique<Control::TextControl>(*inner, side + marginWidth, 0, 0, 0, itemCaption(this->item), 0);
    // A press anywhere on the row is a click of the box.
    pressHandler = [this] {
        if (box->clickHandler) box->clickHandler(*box);
    };
    refreshValue();
}

EffectItemCheckControl::~EffectItemCheckControl() {
    label.reset();
    box.reset();
}

void EffectItemCheckControl::setCheckState(bool state) {
    if (!item) return;
    // The linked effects stay in a local until the write is done, because others holds plain
    // pointers to their items. All of the items take the state inside the same write, so they
    // change together.
    const auto linked = collectLinkedEffects();
    const auto others = linkedItems(linked);
    writeDiscrete(
        [&](Edit::UpdateSection&) {
            item->value = state;
            for (auto* other : others) other->value = state;
        },
        linked, true);
    refreshValue();
}

void EffectItemCheckControl::refreshValue() {
    if (!item) return;
    // Sets the state directly instead of going through a click, so showing the item's value does
    // not write it back.
    box->checked = item->value;
    box->procPaint();
}

// --- check button ------------------------------------------------------------------------------

EffectItemCheckButtonControl::EffectItemCheckButtonControl(Window::WindowControl& parent, EffectHandle* effect,
                                                           Effect::EffectItem& item)
    : EffectItemControl(parent, effect, item, rowHeight()) {
    if (this->item) placeSpan(*this, this->item->left, this->item->right);
    button = std::make_unique<Control::CheckTextButtonControl>(*inner, 0, 0, 0, 0);
    button->caption = itemCaption(this->item);
    button->setChangeHandler([this](Control::CheckButtonControl& changed) {
        if (!this->item) return;
        const bool state = changed.checked;
        // Writes this row's item alone; unlike the check row, it does not collect the linked
        // effects.
        writeDiscrete([&](Edit::UpdateSection&) { this->item->value = state; });
    });
    // The row's margins toggle too.
    pressHandler = [this] {
        if (button->clickHandler) button->clickHandler(*button);
    };
    refreshValue();
}

EffectItemCheckButtonControl::~EffectItemCheckButtonControl() { button.reset(); }

void EffectItemCheckButtonControl::refreshValue() {
    if (!item) return;
    button->checked = item->value;
    button->procPaint();
}

// --- button ------------------------------------------------------------------------------------

EffectItemButtonControl::EffectItemButtonControl(Window::WindowControl& parent, EffectHandle* effect,
                                                 Effect::EffectItem& item)
    : EffectItemControl(parent, effect, item, rowHeight()) {
    if (this->item) placeSpan(*this, this->item->left, this->item->right);
    button = std::make_unique<Control::TextButtonControl>(*inner, 0, 0, 0, 0, 0);
    button->caption = itemCaption(this->item);
    button->clickHandler = [this](Control::ButtonControl&) {
        // The action is looked up at the click, not at construction, and receives this row; an
        // item without one ignores the click.
        if (this->item && this->item->action) this->item->action(*this);
    };
}

EffectItemButtonControl::~EffectItemButtonControl() { button.reset(); }

// --- string ------------------------------------------------------------------------------------

EffectItemStringControl::EffectItemStringControl(Window::WindowControl& parent, EffectHandle* effect,
                                                 Effect::EffectItem& item)
    : EffectItemControl(parent, effect, item, rowHeight()) {
    caption = std::make_unique<Control::TextControl>(*inner, 0, 0, headerWidth, 0, itemCaption(this->item), 0);
    editor = std::make_unique<Control::EditControl>(*inner, headerWidth + marginWidth, 0);
    editor->backgroundBrush = Window::BrushSet::grouping;
    editor->setInputFilter(L"[^\r\n]"); // one line: line breaks are dropped
    editor->changeCallback = [this](Control::EditControl& changed) {
        if (!this->item) return;
        const std::string text = changed.text;
        writeDiscrete([&](Edit::UpdateSection&) { this->item->text = text; });
    };
    refreshValue();
}

EffectItemStringControl::~EffectItemStringControl() {
    editor.reset();
    caption.reset();
}

void EffectItemStringControl::refreshValue() {
    // An editor that already shows the item's text is left alone, so a refresh that follows the
    // user's own typing does not replace the text being edited.
    if (!item || editor->text == item->text) return;
    editor->setText(item->text);
    editor->procPaint();
}

// --- menus -----------------------------------------------------------------------------------

namespace {

// A button row's menu at the pointer; a choice runs with the object the panel shows.
void showButtonMenu(EffectItemBaseControl& row, Effect::SettingButtonMenu menu) {
    if (menu.entries.empty() || !menu.choose) return;
    // Taken once, before the menu opens, so a choice applies to the object the menu was opened for
    // even if the panel shows another by then.
    const auto shown = row.panelObject();
    // Moved out of the by-value menu and then copied into each entry's command, so the commands do
    // not refer to this function's locals. The third entry, for example, calls choose with index
    // 2.
    const auto choose = std::move(menu.choose);
    Window::PopupMenu popup;
    for (std::size_t i = 0; i < menu.entries.size(); ++i) {
        const int entry = static_cast<int>(i);
        popup.insertItem(menu.entries[i], [shown, choose, entry] { choose(shown, entry); });
    }
    popup.show();
}

} // namespace

void installRowMenus() {
    Effect::setSettingButtonMenuHandler(showButtonMenu);
    Effect::setSettingFileMenuHandler(installFileMenu);
}

// Empty handlers replace both registrations, so the effect side no longer holds functions of this
// component.
void removeRowMenus() {
    Effect::setSettingButtonMenuHandler({});
    Effect::setSettingFileMenuHandler({});
}

} // namespace Component
