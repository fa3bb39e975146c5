#pragma once
// The parameter rows that edit numbers with sliders: an animated number (the value at the start of
// the panel's current section, and in the two-slider mode also at its end, with the movement menu
// on its caption), a plain integer, and the layer range of a control object. A slider's value is
// the item's stored integer, so the slider steps exactly as the item stores. Main thread only.
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "ui/settings/effect_item_base_control.h"
#include "ui/window/button_control.h"
#include "ui/window/slider_input_control.h"
#include "ui/window/text_control.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Window {
class BaseMenu;
}

namespace Component {

// One row of the movement menu: a separator, or a text with its mark and command.
struct MovementMenuRow {
    std::string text;
    bool separator = false;
    bool checked = false;
    bool radio = false; // a movement kind; checked: the item's own
    std::function<void()> run;
};

class EffectItemNumberControl : public EffectItemControl<Effect::EffectItemNumber> {
public:
    EffectItemNumberControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItemNumber& item);
    ~EffectItemNumberControl() override;

    // Two sliders: mode 2 with at least two values, or mode 1 with exactly two.
    bool twoSliders() const;
    // The value index the first slider shows for the panel's current section.
    int getSectionIndex() const;
    // One value written inside its own section; the linked objects' same items with the same
    // movement and value count take it too, untold.
    void setValueAt(int index, double value);
    void captureUndo();
    // The caption's menu: movement kinds, the options the movement offers and its setting.
    std::vector<MovementMenuRow> movementMenuRows();
    void fillMovementMenu(Window::BaseMenu& menu);
    void showMovementMenu();
    void clickIcon();
    std::string captionToolTip() const;

    void refreshValue() override;
    void refreshSection() override;
    void procMove() override;

    int valueCount = 0;
    int sectionIndex = 0;
    std::unique_ptr<Control::TextIconButtonControl> caption;
    std::unique_ptr<Control::LayoutControl> valueArea;
    std::unique_ptr<Control::SliderInputControl> startSlider;
    std::unique_ptr<Control::SliderInputControl> endSlider;

private:
    void setupSlider(Control::SliderInputControl& slider, bool end);
};

// A plain integer or, with `layerRange`, the number of layers a control object governs ("---" at 0).
class EffectItemIntegerControl : public EffectItemControl<Effect::EffectItemInteger> {
public:
    EffectItemIntegerControl(Window::WindowControl& parent, EffectHandle* effect, Effect::EffectItemInteger& item,
                             bool layerRange);
    ~EffectItemIntegerControl() override;

    void writeValue(double units);
    void refreshValue() override;

    bool layerRange;
    std::unique_ptr<Control::TextControl> caption;
    std::unique_ptr<Control::SliderInputControl> slider;
};

} // namespace Component
