/*
 * A number field that shows a draggable button at rest and a text editor during typing, with step
 * buttons beside them when there is room. The value is kept as a whole number of steps, and scale,
 * the steps in one unit, converts the units used by callers and typed text. User input is clamped
 * to the range and reported through changeCallback, whereas setValue reports nothing. Edits are
 * bracketed by begin and end. A callback may destroy the control; the methods that run one then
 * return false, and their callers must leave without touching a member. A separate button dragged
 * vertically closes the code.
 */
#include "ui/window/slider_input_control.h"

#include "foundation/config.h"
#include "foundation/hook.h"
#include "foundation/log.h"
#include "foundation/setting_service.h"
#include "ui/window/brush_set.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace Control {
namespace {

System::Hook<std::function<SliderMoveSettings()>> moveSettings{
    {"Control::setSliderMoveSettingsProvider", "object setting panel", "mode 1, ratio 100"}};

// Products of a step count and a pixel distance or a typed number stay inside 32 bits; the
// product is clamped first and rounded after.
double clampToIntRange(double value) {
    // std::clamp would let NaN through, and converting NaN to an integer is undefined.
    if (std::isnan(value)) return 0;
    return std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
}

// The cast drops the fraction, so callers that want the nearest step round first. The wide result
// leaves room to add an int without overflow.
long long clampToInt(double value) { return static_cast<long long>(clampToIntRange(value)); }

} // namespace

void setSliderMoveSettingsProvider(std::function<SliderMoveSettings()> settings) {
    moveSettings.set(std::move(settings));
}

SliderMoveSettings sliderMoveSettings() {
    const auto settings = moveSettings.get();
    return settings ? settings() : SliderMoveSettings{};
}

std::vector<int> dragStepSeries(int scale) {
    std::vector<int> series;
    // Walks down through round step sizes: 100 gives 100, 50, 25, 10, 5, 2, 1. An odd number goes
    // to two fifths of itself, which turns 25 into 10 and 5 into 2.
    for (int n = std::max(scale, 1);; n = n % 2 == 0 ? n / 2 : 2 * n / 5) {
        series.push_back(n);
        if (n <= 1) break; // 1 would become 0 and never end
    }
    return series;
}

// --- the control ------------------------------------------------------------------------------

SliderInputControl::SliderInputControl(Window::WindowControl& parent, int x, int y, int height)
    : WindowControlRenderTarget(parent, x, y, 0, height), textFormat(&controlTextFormat(0)) {
    decrement = std::make_unique<RepeatClickButtonControl>(*this, &Window::iconShape(Window::Icon::MinusWide));
    increment = std::make_unique<RepeatClickButtonControl>(*this, &Window::iconShape(Window::Icon::PlusWide));
    button = std::make_unique<SliderButton>(*this);
    edit = std::make_unique<SliderEdit>(*this);
    // A fixed sample decides the room the number needs, so the step buttons do not come and go as
    // the value changes.
    textWidth = static_cast<int>(textFormat->getTextSize("-999999.000"));
    // Typed text is applied at each change, but the editor's text is left as typed, so an
    // unfinished "1." is not rewritten under the user.
    edit->changeCallback = [this](EditControl& editor) { applyText(editor.text, 0); };
    decrement->clickHandler = [this](ButtonControl&) { stepValue(-1); };
    increment->clickHandler = [this](ButtonControl&) { stepValue(+1); };
    // Press and release bracket the clicks between them, so holding a step button down makes one
    // edit and not one for each step.
    for (RepeatClickButtonControl* step : {decrement.get(), increment.get()}) {
        step->pressHandler = [this](ButtonControl&) { begin(); };
        step->releaseHandler = [this](ButtonControl&) { end(); };
    }
    procMove();
}

// The flag is cleared before the children go: a call() still on the stack holds its own share of
// it and can report that the control is gone.
SliderInputControl::~SliderInputControl() {
    *alive_ = false;
    // The editor first: its focus loss must still find the button.
    edit.reset();
    button.reset();
    increment.reset();
    decrement.reset();
}

// The callback may destroy this control together with the stored function, so a copy is run and
// the flag is held by a shared pointer. After the call only these locals may be used. An empty
// callback counts as success.
bool SliderInputControl::call(const Callback& callback) {
    if (!callback) return true;
    const Callback copy = callback;
    const std::shared_ptr<bool> alive = alive_;
    copy(*this);
    return *alive;
}

bool SliderInputControl::begin() {
    if (active) return true;
    // Set before the callback, so a begin() made from inside it returns at once and does not
    // announce the edit twice.
    active = true;
    return call(beginCallback);
}

bool SliderInputControl::end() {
    if (!active) return true;
    active = false;
    return call(endCallback);
}

// Each button is half the height wide: at height 24 and a text width of 80, the buttons appear
// from a width of 104. buttonsHidden outweighs buttonsForced.
bool SliderInputControl::buttonsFit(int width) const {
    const int w = controlRect.height / 2;
    return !buttonsHidden && (buttonsForced || width >= textWidth + 2 * w);
}

void SliderInputControl::procMove() {
    // A move that comes before the children are created has nothing to lay out.
    if (!decrement) return;
    const int w = controlRect.height / 2;
    const bool shown = buttonsFit(controlRect.width);
    decrement->visible = shown;
    increment->visible = shown;
    if (shown) {
        decrement->placement = {0, 0, w, 0};
        increment->placement = {-w, 0, w, 0};
        // Button and editor get the same place, because showEdit makes one visible and hides the
        // other.
        button->placement = {w, 0, -w, 0};
        edit->placement = {w, 0, -w, 0};
    } else {
        button->placement = {0, 0, 0, 0};
        edit->placement = {0, 0, 0, 0};
    }
    for (Window::WindowControl* child :
         std::initializer_list<Window::WindowControl*>{decrement.get(), increment.get(), button.get(), edit.get()}) {
        child->updatePosition();
        child->procMove();
    }
    // One drag mode depends on the visible width, so the rate is worked out again after a move.
    updateDragStep();
}

void SliderInputControl::procPaint() {
    if (!visible || visibleRect.width <= 0 || visibleRect.height <= 0) return;
    Window::paintChildren(*this);
}

void SliderInputControl::setRange(double valueUnits, double minimumValue, double maximumValue, double step) {
    const double inverse = step > 0 ? 1.0 / step : 0;
    // Written as a negation so that NaN is caught too. A step of 3 gives an inverse that rounds to
    // 0, which would leave a scale of 0, and a tiny step can give an infinite one.
    if (!(step > 0) || !std::isfinite(inverse) || std::lround(inverse) <= 0) {
        System::Log::warn("Control::SliderInputControl::setRange", "step %f taken as 1", step);
        step = 1;
    }
    // With step 0.01, a range of -1 to 1 and a value of 0.5, this yields default 50, minimum -100,
    // maximum 100, scale 100 and 2 decimals.
    defaultValue = static_cast<int>(clampToInt(std::round(valueUnits / step)));
    minimum = static_cast<int>(clampToInt(std::round(minimumValue / step)));
    maximum = static_cast<int>(clampToInt(std::round(maximumValue / step)));
    scale = static_cast<int>(clampToInt(std::round(1.0 / step)));
    decimals = static_cast<int>(std::log10(static_cast<double>(scale)));
    // Needs the new scale and limits, so it must follow them.
    setValue(valueUnits);
    updateDragStep();
}

void SliderInputControl::setValue(double units) {
    // std::clamp requires ordered limits. With a reversed range the top becomes the minimum and
    // the value is pinned there.
    const long long top = std::max(minimum, maximum);
    const long long v =
        std::clamp(clampToInt(std::round(static_cast<double>(scale) * units)), static_cast<long long>(minimum), top);
    if (v == value) return;
    value = static_cast<int>(v);
    updateText();
    showValueInEditor();
}

std::string SliderInputControl::formatSteps(int steps, int decimals) {
    const long long magnitude = std::llabs(static_cast<long long>(steps));
    std::string digits = std::to_string(magnitude);
    if (decimals > 0) {
        const auto places = static_cast<std::size_t>(decimals);
        // Pads with zeros until one digit stands before the point: 5 steps with 2 decimals become
        // "005", then "0.05". The sign is added last, so -5 gives "-0.05".
        if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
        digits.insert(digits.size() - places, 1, '.');
    }
    return steps < 0 ? "-" + digits : digits;
}

void SliderInputControl::updateText() {
    // At zero with a zeroText the stored text is empty: the editor opens blank, and the button
    // paints zeroText in its place.
    valueText = value == 0 && !zeroText.empty() ? std::string() : formatSteps(value, decimals);
}

void SliderInputControl::showValueInEditor() {
    edit->text = valueText;
    edit->updateLayout();
    edit->updateScroll();
}

// Takes a wide integer so that a sum beyond the int range is clamped and does not wrap. True means
// that the control still exists, not that the value changed.
bool SliderInputControl::moveTo(long long v) {
    const long long top = std::max(minimum, maximum);
    v = std::clamp(v, static_cast<long long>(minimum), top);
    if (v == value) return true;
    value = static_cast<int>(v);
    updateText();
    showValueInEditor();
    edit->procPaint();
    button->procPaint();
    // Comes last, after state and painting are complete, because the control may be gone when it
    // returns.
    return call(changeCallback);
}

bool SliderInputControl::stepValue(int delta) { return moveTo(static_cast<long long>(value) + delta); }

bool SliderInputControl::applyText(std::string_view typed, int step) {
    // The text is read before the callback that may take it away with the editor.
    const std::string text(typed);
    // Opens the edit but does not close it, so further typing and wheel turns join the same edit
    // until showEdit ends it.
    if (!begin()) return false;
    const long long top = std::max(minimum, maximum);
    double number = 0;
    long long v = 0;
    if (!System::parseDoublePrefix(text, number) || std::isnan(number)) {
        // Text without a number, such as a lone "-", leaves the value alone, while empty text
        // selects the default and ignores the step.
        if (!text.empty()) return true;
        v = std::clamp(static_cast<long long>(defaultValue), static_cast<long long>(minimum), top);
    } else {
        // At scale 100, "1.25" with step 1 gives 125, then 126, which is clamped to the range.
        v = std::llround(clampToIntRange(static_cast<double>(scale) * number));
        v = std::clamp(v + step, static_cast<long long>(minimum), top);
    }
    if (v == value) return true;
    value = static_cast<int>(v);
    updateText();
    return call(changeCallback);
}

void SliderInputControl::showEdit(bool open) {
    // Opening closes the edit begun by the button press, so typing starts one of its own; closing
    // ends the typing edit.
    if (!end()) return;
    if (open) {
        button->visible = false;
        edit->visible = true;
        showValueInEditor();
        edit->beginTyping();
        if (service) {
            service->takeFocus(*edit);
            // Numbers are typed without the input method.
            auto& ime = service->imeState();
            if (ime.associated) {
                service->platform().associateInputMethod(false);
                ime.associated = false;
            }
        }
    } else {
        button->visible = true;
        edit->visible = false;
        edit->dropFocus();
    }
    edit->procPaint();
    button->procPaint();
}

void SliderInputControl::updateDragStep() {
    const SliderMoveSettings settings = sliderMoveSettings();
    // Widened before subtracting, since the distance between two int limits can exceed an int.
    double range = static_cast<double>(static_cast<long long>(maximum) - minimum);
    double pixels = 1;
    if (settings.mode == 1) {
        pixels = std::max(Setting::SettingService::get().system.screenWidth, 1);
    } else if (settings.mode == 0) {
        range = scale; // one unit per pixel
    } else {
        pixels = visibleRect.width < 2 ? 1 : visibleRect.width;
    }
    // Steps per pixel, at most ten units per pixel before the ratio applies as a percentage. In
    // mode 1, a range of 200 steps over a screen 2000 wide at ratio 100 gives 0.1.
    const float rate =
        static_cast<float>(std::min(10.0 * scale, range / pixels)) * static_cast<float>(settings.ratio) / 100.0f;
    // The floor of 0.05 keeps narrow ranges movable: one step takes 20 pixels at most.
    dragRate = std::max(rate, 0.05f);
    const std::vector<int> series = dragStepSeries(scale);
    dragSnap = 1;
    // The series descends, so the first match is the largest. At scale 100 and a rate of 30,
    // coarse drags snap to 25; the fine step below is the largest size within a tenth of the rate,
    // here 2.
    for (const int n : series)
        if (static_cast<float>(n) <= dragRate) {
            dragSnap = n;
            break;
        }
    fineStep = 1;
    for (const int n : series)
        if (10.0f * static_cast<float>(n) <= dragRate) {
            fineStep = n;
            break;
        }
}

// --- the value button -------------------------------------------------------------------------

SliderInputControl::SliderButton::SliderButton(SliderInputControl& owner)
    : ButtonControl(owner, 0, 0, 0, 0), owner_(owner) {}

void SliderInputControl::SliderButton::procHover(int, int) {
    if (service) service->currentCursor = &Window::MouseCursor::program129;
}

void SliderInputControl::SliderButton::procLeftDown(int x, int y) {
    if (!owner_.begin()) return;
    if (service)
        service->beginDrag(x, y, owner_.hidePointer ? &Window::MouseCursor::hidden : &Window::MouseCursor::program130);
    pressed = true;
    // The drag is measured from this starting value and not from the previous move, so rounding
    // errors do not add up.
    dragStartValue = owner_.value;
    dragStartX = 0; // moves arrive as distances from the press
    dragShift = service && service->platform().isKeyDown(Key::shift);
    procPaint();
}

void SliderInputControl::SliderButton::procDrag(int dx, int) {
    const bool shift = service && service->platform().isKeyDown(Key::shift);
    if (shift != dragShift) {
        // Fine or coarse from here on, without a jump: the drag counts again from this point.
        dragStartValue = owner_.value;
        dragStartX = dx;
        dragShift = shift;
    }
    const long long distance = static_cast<long long>(dx) - dragStartX;
    long long v = 0;
    if (shift) {
        v = dragStartValue + clampToInt(static_cast<double>(distance) * owner_.fineStep);
    } else {
        const long long r = clampToInt(std::round(static_cast<double>(distance) * owner_.dragRate));
        // Cuts the distance down to a multiple of the snap: 7 pixels at rate 30 make 210, and snap
        // 25 leaves 200. The multiples count from the starting value, so a start of 3 leads to
        // 203.
        v = dragStartValue + r - r % std::max(owner_.dragSnap, 1);
    }
    owner_.moveTo(v);
}

bool SliderInputControl::SliderButton::procDragKey(unsigned key) {
    if (key != Key::left && key != Key::right) return false;
    const int delta = key == Key::left ? -1 : 1;
    // The start moves along with the value, otherwise the next pointer move would undo the key's
    // step. It is skipped when the callback destroyed the control, this button included.
    if (owner_.stepValue(delta)) dragStartValue += delta;
    return true;
}

void SliderInputControl::SliderButton::procLeftUp(int, int) {
    // A release without a drag is a click and opens the editor.
    if (service && !service->dragStarted()) owner_.showEdit(true);
}

void SliderInputControl::SliderButton::procCaptureEnd() {
    // Has no edit to close if showEdit already ended it. False means this button went with its
    // owner and must not paint.
    if (owner_.end()) procPaint();
}

void SliderInputControl::SliderButton::procPaint() {
    Media::DrawAreaScope scope;
    if (!beginPaint(scope)) return;
    const int width = controlRect.width;
    const int height = controlRect.height;
    if (!enabled) {
        fillRectangle(0, 0, width, height, Window::styleBrush(Window::BrushSet::grouping));
        return;
    }
    const SliderInputControl& o = owner_;
    if (pressed || hovered) {
        fillRectangle(
            0, 0, width, height,
            Window::styleBrush(pressed ? Window::BrushSet::buttonBodySelect : Window::BrushSet::buttonBodyHover));
        // An empty range would divide by zero below. The bar is 4 wide and travels over the rest:
        // value 50 of 0 to 100 at width 104 is drawn from 50 to 54.
        if (o.valueBar && o.minimum < o.maximum && width > 8) {
            const int x = static_cast<int>(
                std::lround(static_cast<double>(static_cast<long long>(o.value) - o.minimum) * (width - 4) /
                            static_cast<double>(static_cast<long long>(o.maximum) - o.minimum)));
            fillRectangle(x, 0, x + 4, height, Window::styleBrush(Window::BrushSet::sliderCursor));
        }
    } else {
        fillRectangle(0, 0, width, height, Window::styleBrush(Window::BrushSet::buttonBody));
        if (width > 8) {
            if (o.leftMark) {
                fillRectangle(0, 0, 2, height, Window::styleBrush(Window::BrushSet::border));
                fillRectangle(3, 0, 4, height, Window::styleBrush(Window::BrushSet::border));
            }
            if (o.rightMark) {
                fillRectangle(width - 4, 0, width - 3, height, Window::styleBrush(Window::BrushSet::border));
                fillRectangle(width - 2, 0, width, height, Window::styleBrush(Window::BrushSet::border));
            }
        }
    }
    const std::string& shown = o.value == 0 && !o.zeroText.empty() ? o.zeroText : o.valueText;
    cairo_t* cr = context();
    cairo_pattern_t* ink = Window::styleBrush(Window::BrushSet::text);
    if (!cr || !ink) return;
    Resource::TextLayout text(owner_.textFormat->get(), shown);
    const Resource::TextSize size = text.getSize();
    // A number wider than its field keeps its leading digits: it starts at the field's start and
    // loses its last decimals, never its first digits.
    const int x = std::max((width - static_cast<int>(std::ceil(size.width))) / 2, 0);
    const int y = (height - static_cast<int>(std::ceil(size.height))) / 2;
    cairo_save(cr);
    cairo_set_source(cr, ink);
    // Cairo is used directly here, so the control's origin has to be added by hand.
    cairo_move_to(cr, originX_ + x, originY_ + y);
    pango_cairo_show_layout(cr, text.get());
    cairo_restore(cr);
}

// --- the editor -------------------------------------------------------------------------------

SliderInputControl::SliderEdit::SliderEdit(SliderInputControl& owner)
    : InPlaceEditControl(owner, *owner.textFormat, [&owner](bool open) { owner.showEdit(open); }), owner_(owner) {
    setInputFilter(L"[0-9.+-]");
    wheelTarget = true; // it takes the wheel itself
}

void SliderInputControl::SliderEdit::procWheel(int, int, int delta) {
    // Steps from the text in the editor: at scale 100, "1.5" becomes 151 steps, or 149 for a
    // positive delta.
    if (!owner_.applyText(text, delta > 0 ? -1 : 1)) return;
    // applyText leaves the editor's text alone, so the new number is put in here.
    setText(owner_.valueText);
    procPaint();
}

} // namespace Control

namespace Component {

void SliderButtonControl::procLeftDown(int x, int y) {
    if (service) service->beginDrag(x, y, &Window::MouseCursor::program143);
    pressed = true;
    procPaint();
    dragStartValue = getValue();
    showToolTip(valueText());
}

// The integer division drops the odd pixel: dy of -5 gives 2 steps up, and a single pixel gives
// none. Steps count from the value at the press, so moving back to the starting point restores it.
void SliderButtonControl::procDrag(int, int dy) {
    // Half a step a pixel; up raises the value.
    setValue(dragStartValue, -(dy / 2));
    showToolTip(valueText());
}

} // namespace Component
