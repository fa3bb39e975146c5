#pragma once
// The two slider inputs of the colour window: R, G, B in 0..255 and H (degrees), S, V (percent).
// A slider drag is one undo step; a typed value makes its own step. Main thread only.
#include "ui/window/edit_control.h"
#include "ui/window/layout_control.h"
#include "ui/window/slider_input_control.h"
#include "ui/window/text_control.h"

#include <array>
#include <memory>

namespace Component {

class EffectColorSettingComponent;

class EffectColorInputBase : public Window::WindowControlRenderTarget {
public:
    EffectColorInputBase(EffectColorSettingComponent& window, Window::LayoutFrame& frame,
                         const std::array<const char*, 3>& labels);
    ~EffectColorInputBase() override;

    void procPaint() override;
    void procMove() override;
    // The sliders take the window's state; the slider options are read again.
    virtual void refresh() = 0;
    // The width an input needs at least: "-999.0", the slider's height and a label.
    static int minimumWidth();

    EffectColorSettingComponent& window;
    int rowHeight = 0;
    int margin = 0;
    std::unique_ptr<Control::LayoutControl> layout;
    std::array<std::unique_ptr<Control::TextControl>, 3> labels;
    std::array<std::unique_ptr<Control::SliderInputControl>, 3> sliders;
    std::shared_ptr<Control::EditFocusGroup::List> focusGroup = std::make_shared<Control::EditFocusGroup::List>();

protected:
    // Takes the slider's new value of channel i.
    virtual void changeValue(int channel, double value) = 0;
    void readSliderOptions();

private:
    bool stepOpen_ = false; // this input began the open undo step
};

class EffectColorInputRGBControl : public EffectColorInputBase {
public:
    EffectColorInputRGBControl(EffectColorSettingComponent& window, Window::LayoutFrame& frame);
    void refresh() override;

protected:
    void changeValue(int channel, double value) override;
};

class EffectColorInputHSVControl : public EffectColorInputBase {
public:
    EffectColorInputHSVControl(EffectColorSettingComponent& window, Window::LayoutFrame& frame);
    void refresh() override;

protected:
    void changeValue(int channel, double value) override;
};

} // namespace Component
