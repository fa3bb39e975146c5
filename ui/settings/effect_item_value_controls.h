#pragma once
// The small rows of the object setting panel: a check box (a press anywhere on the row toggles
// it, linked check items follow), a check button and a push button that take a span of the line,
// and a one-line text. Each user action is one undo step. Main thread only.
#include "effect/effect_item_value.h"
#include "ui/settings/effect_item_base_control.h"
#include "ui/window/button_control.h"
#include "ui/window/edit_control.h"
#include "ui/window/text_control.h"

#include <memory>

namespace Component {

class EffectItemCheckControl : public EffectItemControl<Effect::EffectItemCheck> {
public:
    EffectItemCheckControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItem& item);
    ~EffectItemCheckControl() override;
    void setCheckState(bool state);
    void refreshValue() override;

    std::unique_ptr<Control::CheckButtonControl> box;
    std::unique_ptr<Control::TextControl> label;
};

class EffectItemCheckButtonControl : public EffectItemControl<Effect::EffectItemCheckButton> {
public:
    EffectItemCheckButtonControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItem& item);
    ~EffectItemCheckButtonControl() override;
    void refreshValue() override;

    std::unique_ptr<Control::CheckTextButtonControl> button;
};

class EffectItemButtonControl : public EffectItemControl<Effect::EffectItemButton> {
public:
    EffectItemButtonControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItem& item);
    ~EffectItemButtonControl() override;

    std::unique_ptr<Control::TextButtonControl> button;
};

class EffectItemStringControl : public EffectItemControl<Effect::EffectItemString> {
public:
    EffectItemStringControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItem& item);
    ~EffectItemStringControl() override;
    void refreshValue() override;

    std::unique_ptr<Control::TextControl> caption;
    std::unique_ptr<Control::EditControl> editor;
};

// The menus of the button rows and of the file rows (the effects' handlers, process-wide).
void installRowMenus();
void removeRowMenus();

} // namespace Component
