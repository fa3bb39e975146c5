#pragma once
// The numeric field of the setting panels: a decrement repeat button, a button that shows the value
// and changes it by horizontal dragging, an increment repeat button, and a text editor that takes
// the button's place after a click without a drag. The value is a whole number of steps (12.34
// at step 0.01 is 1234), so that dragging, the buttons, the wheel and typing all move by whole
// steps and the text always shows the step's decimals. Typed numbers are read without the
// user's locale ("1.5" is one and a half on every desktop). Main thread only.
#include "ui/window/button_control.h"
#include "ui/window/edit_control.h"
#include "ui/window/in_place_edit_control.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Control {

// How a slider drag turns pixels into steps, as the setting panel keeps it ("SliderMoveMode":
// 0 a fixed amount, 1 the range over the screen width, 2 the range over the slider's width;
// "SliderMoveRatio" in percent).
struct SliderMoveSettings {
    int mode = 1;
    int ratio = 100;
};
// The setting panel installs its reader; none (or an empty function): the defaults.
void setSliderMoveSettingsProvider(std::function<SliderMoveSettings()> provider);
SliderMoveSettings sliderMoveSettings();

// The steps a drag snaps to, from the scale down: an even number halved, an odd one ⌊2n ÷ 5⌋,
// ending at 1.
std::vector<int> dragStepSeries(int scale);

class SliderInputControl : public Window::WindowControlRenderTarget {
public:
    using Callback = std::function<void(SliderInputControl&)>;

    class SliderButton : public ButtonControl {
    public:
        SliderButton(SliderInputControl& owner);
        void procHover(int x, int y) override;
        void procDrag(int x, int y) override;
        bool procDragKey(unsigned key) override;
        void procLeftDown(int x, int y) override;
        void procLeftUp(int x, int y) override;
        void procCaptureEnd() override;
        void procPaint() override;

        int dragStartValue = 0;
        int dragStartX = 0;
        bool dragShift = false;

    private:
        SliderInputControl& owner_;
    };

    // The in-place editor that also steps the typed number by the wheel.
    class SliderEdit : public InPlaceEditControl {
    public:
        SliderEdit(SliderInputControl& owner);
        void procWheel(int x, int y, int delta) override;

    private:
        SliderInputControl& owner_;
    };

    SliderInputControl(Window::WindowControl& parent, int x, int y, int height);
    ~SliderInputControl() override;

    void procPaint() override;
    void procMove() override;

    // The default, the bounds and the step (all in units); a step of 0 or less, or one whose
    // scale rounds to 0, counts as a step of 1.
    void setRange(double value, double minimumValue, double maximumValue, double step);
    // Shows the value (in units, rounded to a step and clamped); calls nothing.
    void setValue(double units);
    double getValue() const { return static_cast<double>(value) / scale; }
    void updateText();
    // One step down (−1) or up (+1), with the change callback when it moved. False when the
    // callback destroyed the control.
    bool stepValue(int delta);
    // Takes the typed text: the leading number, or the default for an empty text, then `step`
    // steps more; the text itself stays as typed. False when a callback destroyed the control.
    bool applyText(std::string_view typed, int step);
    void showEdit(bool open);
    void updateDragStep();
    // The value's text for a number of steps at the decimals.
    static std::string formatSteps(int steps, int decimals);
    // Whether the step buttons show in this full width.
    bool buttonsFit(int width) const;

    int textWidth = 0;
    int value = INT_MAX; // so that the first setValue counts as a change
    int defaultValue = 0;
    int minimum = 0;
    int maximum = 0;
    int scale = 1;
    int decimals = 0;
    float dragRate = 1;
    int dragSnap = 1;
    int fineStep = 1;
    bool hidePointer = false;
    bool buttonsHidden = false;
    bool buttonsForced = false;
    std::string valueText;
    std::string zeroText;
    Resource::TextFormat* textFormat;
    bool leftMark = false;
    bool rightMark = false;
    bool valueBar = false;
    bool active = false;
    Callback changeCallback;
    Callback beginCallback;
    Callback endCallback;
    std::unique_ptr<RepeatClickButtonControl> decrement;
    std::unique_ptr<RepeatClickButtonControl> increment;
    std::unique_ptr<SliderButton> button;
    std::unique_ptr<SliderEdit> edit;

private:
    // Each runs a callback that may destroy this control (its panel dropping its blocks); each
    // answers whether the control is still there, and nothing of it is touched after it went.
    bool begin();
    bool end();
    bool call(const Callback& callback);
    // The value moved to v (clamped): the text, the editor, the repaint and the callback.
    // False when the callback destroyed the control.
    bool moveTo(long long v);
    void showValueInEditor();

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // cleared by the destructor
};

} // namespace Control

namespace Component {

// The player bar's vertical value button: a press shows the value beside it, and a drag up raises
// the value half a step per pixel. What the value is belongs to the panel.
class SliderButtonControl : public Control::BitmapButtonControl {
public:
    using BitmapButtonControl::BitmapButtonControl;
    void procLeftDown(int x, int y) override;
    void procDrag(int x, int y) override;

    virtual int getValue() = 0;
    // Sets the value from the one at the press and the drag's offset.
    virtual void setValue(int startValue, int offset) = 0;
    virtual std::string valueText() = 0;

    int dragStartValue = 0;
};

} // namespace Component
