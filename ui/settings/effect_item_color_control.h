#pragma once
// The colour row of the object setting panel: the item's name (its icon binds the colour window to
// the item), a hexadecimal input, a screen pick button, a swatch and the values as text. Typing
// is one undo step from the first key to the input's end; a pick is its own step. Main thread only.
#include "effect/effect_item_color.h"
#include "foundation/color.h"
#include "ui/settings/effect_item_base_control.h"
#include "ui/window/button_control.h"
#include "ui/window/button_input_control.h"
#include "ui/window/text_control.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Window {
class BaseMenu;
}

namespace Component {

class EffectItemColorControl : public EffectItemControl<Effect::EffectItemColor> {
public:
    EffectItemColorControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItem& item);
    ~EffectItemColorControl() override;

    // One change of the typed text: six hex digits set the colour, an empty text clears an item
    // that may have none; other texts change nothing. Linked items follow.
    void applyHexText(const std::string& text);
    // One step: the bytes, or none to only refresh (a cancelled pick).
    void setColor(const std::optional<System::ColorRGB8>& color);
    void startPick();
    void refreshValue() override;
    void procColorPick(const Window::PickedColour* colour) override;
    // The label's text for the item's state.
    std::string labelText() const;

    std::unique_ptr<Control::TextIconButtonControl> caption;
    std::unique_ptr<Control::ButtonInputControl> input;
    std::unique_ptr<Control::BitmapButtonControl> pickButton;
    std::unique_ptr<Control::RectControl> swatch;
    std::unique_ptr<Control::TextControl> label;
    bool picking = false;

private:
    void paintSwatch(Control::RectControl& rect);
    std::vector<EffectHandle> linked_; // the linked effects of the running input
};

// The preset colours of the palettes as menu items, in their folders ("label") in list order;
// hidden ones are left out. A chosen one is passed to `chosen`.
void buildPresetColorMenu(Window::BaseMenu& menu, const std::function<void(const System::ColorRGBA&)>& chosen);

// The factory of the colour rows, for the effect items.

} // namespace Component
