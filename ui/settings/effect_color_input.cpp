/*
 * Provides three labelled number sliders for editing the colour window's current colour, once as
 * R, G, B and once as H, S, V. The base class builds the rows and groups a slider's changes into
 * one undo step; the derived classes set the ranges and convert between slider numbers and the
 * owner's colour. Values flow from the owner to the sliders in refresh() and back in
 * changeValue(), which ends with the owner's applyColor().
 */
#include "ui/settings/effect_color_input.h"

#include "foundation/color.h"
#include "foundation/setting_service.h"
#include "media/resource/text_format.h"
#include "model/edit_service.h"
#include "model/undo_service.h"
#include "ui/settings/effect_color_setting_component.h"
#include "ui/settings/setting_panel_seams.h"
#include "ui/settings/setting_support.h"
#include "ui/window/brush_set.h"

#include <algorithm>
#include <cmath>

namespace Component {

EffectColorInputBase::EffectColorInputBase(EffectColorSettingComponent& owner, Window::LayoutFrame& frame,
                                           const std::array<const char*, 3>& names)
    : WindowControlRenderTarget(frame, 0, 0, 0, 0), window(owner) {
    rowHeight = Setting::Style::settingItemHeight;
    margin = settingLayoutValue("SettingItemMarginWidth");
    const int h = rowHeight;
    layout = std::make_unique<Control::LayoutControl>(*this, 0, 2, 0, 0);
    for (int i = 0; i < 3; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // Rows are two pixels apart: with a height of 20 they start at 0, 22 and 44.
        const int y = i * (h + 2);
        labels[index] = std::make_unique<Control::TextControl>(*layout, 0, y, h, h, names[index], 1);
        sliders[index] = std::make_unique<Control::SliderInputControl>(*layout, h, y, h);
        auto& slider = *sliders[index];
        slider.edit->joinGroup(focusGroup);
        // The row number is captured by value, as the loop variable is gone when the callback
        // runs.
        slider.changeCallback = [this, i](Control::SliderInputControl& changed) { changeValue(i, changed.getValue()); };
        // A drag (or a typed value) on a bound item is one undo step from its start to its end.
        slider.beginCallback = [this](Control::SliderInputControl&) {
            auto* undo = window.edit.undoService;
            // A step that is already being recorded belongs to someone else; the change then
            // simply becomes part of it.
            if (!window.target.item || !undo || undo->isRecording()) return;
            undo->beginStep();
            undo->addEffectUpdate(window.target.effect);
            stepOpen_ = true;
        };
        slider.endCallback = [this](Control::SliderInputControl&) {
            // Commits only a step that beginCallback opened here, never one begun elsewhere.
            if (!stepOpen_) return;
            stepOpen_ = false;
            if (auto* undo = window.edit.undoService) undo->commit();
        };
    }
    readSliderOptions();
}

EffectColorInputBase::~EffectColorInputBase() {
    // The sliders and labels were created on the layout, so they go before it.
    for (auto& slider : sliders) slider.reset();
    for (auto& label : labels) label.reset();
    layout.reset();
}

int EffectColorInputBase::minimumWidth() {
    const int h = Setting::Style::settingItemHeight;
    // Room for the text "-999.0" plus two row heights, one of which is the label's square.
    return static_cast<int>(Control::controlTextFormat(0).getTextSize("-999.0")) + h + h;
}

void EffectColorInputBase::readSliderOptions() {
    // Without the seam the default options apply.
    SettingOptions options;
    if (window.seams.sliderOptions) options = window.seams.sliderOptions();
    for (auto& slider : sliders) {
        slider->hidePointer = options.slideMouseHidden != 0;
        // The option says "hidden" and the slider wants "shown", so the test is reversed.
        slider->valueBar = options.sliderCursorHidden == 0;
    }
}

void EffectColorInputBase::procPaint() {
    if (!canPaintControl(*this)) return;
    {
        // The inner block ends the draw area before the children paint themselves.
        Media::DrawAreaScope scope;
        beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                      controlRect.y + controlRect.height, true);
        if (context())
            fillRectangle(0, 0, controlRect.width, controlRect.height, Window::styleBrush(Window::BrushSet::grouping));
    }
    Window::paintChildren(*this);
}

void EffectColorInputBase::procMove() {}

// --- R, G, B ---------------------------------------------------------------------------------

EffectColorInputRGBControl::EffectColorInputRGBControl(EffectColorSettingComponent& owner, Window::LayoutFrame& frame)
    : EffectColorInputBase(owner, frame, {"R", "G", "B"}) {
    // The ranges are in place before refresh() enters the first values.
    for (auto& slider : sliders) slider->setRange(0, 0, 255, 1);
    refresh();
}

void EffectColorInputRGBControl::refresh() {
    // Read again on each refresh, so changed slider options take effect without rebuilding the
    // controls.
    readSliderOptions();
    const auto& c = window.currentColor();
    const auto bytes = System::toRgb8(c[0], c[1], c[2]);
    sliders[0]->setValue(bytes.red);
    sliders[1]->setValue(bytes.green);
    sliders[2]->setValue(bytes.blue);
}

void EffectColorInputRGBControl::changeValue(int channel, double value) {
    auto color = window.currentColor();
    // The fraction is cut off first, so 127.9 is stored as 127 / 255. The other two channels keep
    // their exact values, since the colour starts as a copy of the current one and not from the
    // sliders' whole numbers.
    color[static_cast<std::size_t>(channel)] = static_cast<float>(std::trunc(value)) / 255.0f;
    window.setColor(color);
    window.applyColor();
}

// --- H, S, V ---------------------------------------------------------------------------------

EffectColorInputHSVControl::EffectColorInputHSVControl(EffectColorSettingComponent& owner, Window::LayoutFrame& frame)
    : EffectColorInputBase(owner, frame, {"H", "S", "V"}) {
    sliders[0]->setRange(0, 0, 360, 0.1);
    sliders[1]->setRange(0, 0, 100, 0.1);
    sliders[2]->setRange(0, 0, 100, 0.1);
    refresh();
}

void EffectColorInputHSVControl::refresh() {
    readSliderOptions();
    // The kept values are fractions of 1: a hue of 0.25 is shown as 90 degrees, a saturation of
    // 0.5 as 50.
    sliders[0]->setValue(window.keptHue * 360.0);
    sliders[1]->setValue(window.keptSaturation * 100.0);
    sliders[2]->setValue(window.keptValue * 100.0);
}

void EffectColorInputHSVControl::changeValue(int channel, double value) {
    const float scaled = static_cast<float>(channel == 0 ? value / 360.0 : value / 100.0);
    // Keeps the stored fraction within 0 to 1, whatever number arrives.
    const float kept = std::clamp(scaled, 0.0f, 1.0f);
    if (channel == 0)
        window.keptHue = kept;
    else if (channel == 1)
        window.keptSaturation = kept;
    else
        window.keptValue = kept;
    // The colour is derived from the kept values and these stay as entered. At saturation 0 the
    // RGB colour is a grey that holds no hue, yet keptHue still has it when the saturation is
    // raised again.
    const auto rgb = System::hsvToRgb(window.keptHue, window.keptSaturation, window.keptValue);
    window.state->kept[0] = {rgb.red, rgb.green, rgb.blue, 1.0f};
    window.applyColor();
}

} // namespace Component
