#pragma once
// The multi-line text row of the object setting panel: four rows high, with its scroll bar. Every
// change of the text is one undo step, and the undo and redo keys undo only this item's text
// steps. It re-reads its item whenever the item's text differs from the editor's, so that edits
// made elsewhere (the text window, undo) show before the next keystroke. Main thread only.
#include "effect/effect_item_text.h"
#include "ui/settings/effect_item_base_control.h"
#include "ui/window/button_input_control.h"
#include "ui/window/edit_control.h"

#include <memory>

namespace Component {

class EffectItemTextControl : public EffectItemControl<Effect::EffectItemText> {
public:
    EffectItemTextControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItem& item);
    ~EffectItemTextControl() override;

    // The key with its modifier bits: the undo and redo commands' keys step this item's text.
    bool handleKey(unsigned key, unsigned modifiers);
    // The editor takes the item's text when they differ.
    void syncFromItem();
    void procPaint() override;

    std::unique_ptr<Control::EditControl> editor;
    std::unique_ptr<Control::EditScrollBarControl> scrollBar;
};

} // namespace Component
