/*
 * Keeps a multi-line editor and a text item in step in both directions. Typing goes through the
 * change callback into the item as a discrete write, while syncFromItem carries the item's text
 * back at construction, before each paint and after an undo or redo key. Both directions compare
 * the texts first, so neither repeats work the other has just done.
 */
#include "ui/settings/effect_item_text_control.h"

#include "foundation/setting_service.h"
#include "model/edit_section.h"
#include "model/edit_service.h"
#include "model/undo_service.h"
#include "ui/window/brush_set.h"
#include "ui/window/shortcut_table.h"
#include "ui/window/virtual_keys.h"
#include "ui/window/window_mouse_service.h"

namespace Component {
namespace {

constexpr int undoCode = 0x405A;
constexpr int redoCode = 0x605A;

} // namespace

EffectItemTextControl::EffectItemTextControl(Window::WindowControl& parent, EffectHandle* effect,
                                             Effect::EffectItem& item)
    : EffectItemControl(parent, effect, item, 4 * rowHeight()) {
    const int bar = Setting::Style::scrollBarSize;
    editor = std::make_unique<Control::EditControl>(*inner, 0, -bar);
    editor->backgroundBrush = Window::BrushSet::grouping;
    editor->setInputFilter(L"[^\uFE00-\uFE0F]"); // variation selectors are dropped
    scrollBar = std::make_unique<Control::EditScrollBarControl>(*inner, *editor, -bar, bar);
    editor->changeCallback = [this](Control::EditControl& changed) {
        // Text equal to the item's writes nothing, so an editor just filled from the item cannot
        // add an empty undo step.
        if (!this->item || changed.text == this->item->text) return;
        const std::string text = changed.text;
        writeDiscrete(
            [&](Edit::UpdateSection& section) {
                section.updateTextWindow = true;
                this->item->text = text;
            },
            {}, true);
    };
    editor->keyCallback = [this](unsigned key) {
        unsigned modifiers = 0;
        if (Window::WindowMouseService::exists()) {
            auto& platform = Window::WindowMouseService::get().platform();
            if (platform.isKeyDown(Control::Key::control)) modifiers |= Window::ShortcutControl;
            if (platform.isKeyDown(Control::Key::shift)) modifiers |= Window::ShortcutShift;
        }
        return handleKey(key, modifiers);
    };
    syncFromItem();
}

EffectItemTextControl::~EffectItemTextControl() {
    // The scroll bar was built on a reference to the editor, so it goes first.
    scrollBar.reset();
    editor.reset();
}

bool EffectItemTextControl::handleKey(unsigned key, unsigned modifiers) {
    if (!item || !Window::ShortcutTable::exists()) return false;
    const int code = Window::ShortcutTable::get().getDefaultShortcutCode(key, modifiers);
    if (code != undoCode && code != redoCode) return false;
    if (auto* undo = edit().undoService) {
        if (code == undoCode)
            undo->undoText(*item);
        else
            undo->redoText(*item);
    }
    // The step changed the item under the editor: show it before the next key.
    syncFromItem();
    // Both keys count as handled even when there is no undo service or no step was taken.
    return true;
}

void EffectItemTextControl::syncFromItem() {
    // Equal texts leave the editor alone; as procPaint comes through here, an unconditional
    // setText would replace the text on every paint.
    if (!item || editor->text == item->text) return;
    editor->setText(item->text);
    editor->procPaint();
}

void EffectItemTextControl::procPaint() {
    syncFromItem();
    EffectItemControl::procPaint();
}

} // namespace Component
