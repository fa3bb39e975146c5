// The number slider's steps, text, drag arithmetic, typing and layout, with input through the
// mouse service's records. No window: painting does nothing here.
#include "ui/window/slider_input_control.h"

#include "tests/test_support.h"
#include "tests/ui/window/widget_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Control::SliderInputControl;
using Window::InputKind;
namespace Key = Control::Key;

// Stands in for the real keyboard and pointer: a test sets the held keys and the pointer position,
// and warps are only recorded. A warp does not change the pointer field, so a test has to send the
// move that would follow it.
class KeyPlatform : public Window::InputPlatform {
public:
    bool isKeyDown(unsigned key) override { return down.count(key) != 0; }
    void associateInputMethod(bool associate) override { imeAssociated = associate; }
    Window::ScreenPoint pointerPosition() override { return pointer; }
    void warpPointer(Window::ScreenPoint point) override { warps.push_back(point); }
    std::set<unsigned> down;
    // Starts as true so that a test can see the editor switch the input method off.
    bool imeAssociated = true;
    Window::ScreenPoint pointer;
    std::vector<Window::ScreenPoint> warps;
};

// Puts a slider on a strip at (10, 20) that is 300 wide and 20 high, and records its callbacks:
// changed values go to values, and the start and end of an interaction go to log.
class Slider : public TestSupport::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The mouse service outlives the test and keeps a pointer to this member, so TearDown has
        // to take it out again.
        Window::WindowMouseService::get().setPlatform(&platform);
        strip = std::make_unique<TestSupport::WidgetHost>(*host, 10, 20, 300, 20);
        slider = std::make_unique<SliderInputControl>(*strip, 0, 0, 20);
        // Records the whole number of steps, not the scaled number that getValue returns.
        slider->changeCallback = [this](SliderInputControl& s) { values.push_back(s.value); };
        slider->beginCallback = [this](SliderInputControl&) { log.push_back("begin"); };
        slider->endCallback = [this](SliderInputControl&) { log.push_back("end"); };
    }
    void TearDown() override {
        // The slider goes before the strip it was built on, and both go while the platform is
        // still installed.
        slider.reset();
        strip.reset();
        Window::WindowMouseService::get().setPlatform(nullptr);
        // The provider is shared by all sliders, so it is cleared here to keep one test's drag
        // settings out of the next.
        Control::setSliderMoveSettingsProvider({});
    }
    // The middle of the value button.
    int buttonX() const { return slider->button->controlRect.x + slider->button->controlRect.width / 2; }
    // The strip starts at 20 and is 20 high, so 30 is its middle.
    static constexpr int buttonY = 30;
    void typeText(const std::u16string& text) {
        for (const char16_t unit : text) character(unit);
    }

    KeyPlatform platform;
    std::unique_ptr<TestSupport::WidgetHost> strip;
    std::unique_ptr<SliderInputControl> slider;
    std::vector<int> values;
    std::vector<std::string> log;
};

TEST_F(Slider, TheRangeIsHeldInWholeStepsWithTheStepsDecimals) {
    // A step of 0.01 gives a scale of 100 and two decimals. The fields hold counts of steps: 0.5
    // becomes 50 and the limits become -1000 and 1000.
    slider->setRange(0.5, -10, 10, 0.01);
    EXPECT_EQ(slider->defaultValue, 50);
    EXPECT_EQ(slider->minimum, -1000);
    EXPECT_EQ(slider->maximum, 1000);
    EXPECT_EQ(slider->scale, 100);
    EXPECT_EQ(slider->decimals, 2);
    EXPECT_EQ(slider->value, 50);
    EXPECT_EQ(slider->valueText, "0.50");
    EXPECT_EQ(slider->edit->text, "0.50");
    EXPECT_TRUE(values.empty()); // showing a value calls nothing
    // setValue takes the scaled number, so 99 means 9900 steps and is held to the maximum of 1000.
    slider->setValue(99);
    EXPECT_EQ(slider->value, 1000);
    EXPECT_DOUBLE_EQ(slider->getValue(), 10.0);
}

TEST_F(Slider, AStepThatGivesNoScaleCountsAsOne) {
    // Zero, a negative number and NaN give no usable scale, and 3.0 would give one below 1. In
    // each case the range is held in whole units.
    for (const double step : {0.0, -1.0, 3.0, std::nan("")}) {
        slider->setRange(5, 0, 10, step);
        EXPECT_EQ(slider->scale, 1) << step;
        EXPECT_EQ(slider->decimals, 0) << step;
        EXPECT_EQ(slider->maximum, 10) << step;
        EXPECT_EQ(slider->valueText, "5") << step;
    }
}

TEST_F(Slider, ValueTextsShowTheDecimalsAndTheZeroTextStandsForZero) {
    struct Case {
        int steps, decimals;
        const char* text;
    };
    // The sign has to survive a whole part of zero, as in -7 with two decimals giving -0.07.
    // INT_MIN is included because its positive counterpart does not fit an int.
    for (const Case c :
         {Case{5, 2, "0.05"}, Case{1234, 2, "12.34"}, Case{-7, 2, "-0.07"}, Case{42, 0, "42"}, Case{-5, 3, "-0.005"},
          Case{0, 2, "0.00"}, Case{100, 2, "1.00"}, Case{INT_MIN, 0, "-2147483648"}, Case{INT_MIN, 3, "-2147483.648"}})
        EXPECT_EQ(SliderInputControl::formatSteps(c.steps, c.decimals), c.text) << c.steps << " " << c.decimals;
    slider->zeroText = "---";
    slider->setRange(0, -5, 5, 1);
    // With a zero text set, valueText is empty at zero rather than holding the dashes. The number
    // comes back as soon as the value leaves zero.
    EXPECT_EQ(slider->valueText, "");
    slider->stepValue(1);
    EXPECT_EQ(slider->valueText, "1");
}

TEST_F(Slider, DragStepsFollowTheReductionSeriesEndingAtOne) {
    // A series starts at the given step and falls to 1 without repeating an entry, so a start of 1
    // yields a single entry.
    EXPECT_EQ(Control::dragStepSeries(1000), (std::vector<int>{1000, 500, 250, 125, 50, 25, 10, 5, 2, 1}));
    EXPECT_EQ(Control::dragStepSeries(1), (std::vector<int>{1}));
    EXPECT_EQ(Control::dragStepSeries(3), (std::vector<int>{3, 1}));
    // A range of 0..1000 at scale 1000 over a 1920-pixel screen: 0.52 units a pixel.
    Setting::SettingService::get().system.screenWidth = 1920;
    // The range is 1,000,000 steps, which over 1920 pixels makes about 520.8 steps a pixel. The
    // snap settles on 500, just below that rate, and the fine step on a tenth of the snap.
    slider->setRange(0, 0, 1000, 0.001);
    EXPECT_FLOAT_EQ(slider->dragRate, 1000000.0f / 1920.0f);
    EXPECT_EQ(slider->dragSnap, 500);
    EXPECT_EQ(slider->fineStep, 50);
    // The fixed mode counts one unit a pixel; the ratio scales the rate, never below 0.05.
    Control::setSliderMoveSettingsProvider([] { return Control::SliderMoveSettings{0, 50}; });
    // A new provider has no effect until the step is worked out again. One unit is 1000 steps
    // here, and a ratio of 50 halves that to 500.
    slider->updateDragStep();
    EXPECT_FLOAT_EQ(slider->dragRate, 500.0f);
    EXPECT_EQ(slider->dragSnap, 500);
    EXPECT_EQ(slider->fineStep, 50);
    Control::setSliderMoveSettingsProvider([] { return Control::SliderMoveSettings{1, 1}; });
    // setRange works the drag step out itself, so no updateDragStep is needed. Ten steps at a
    // ratio of 1 fall below the floor, which gives 0.05, and the snap stays at 1.
    slider->setRange(0, 0, 10, 1);
    EXPECT_FLOAT_EQ(slider->dragRate, 0.05f);
    EXPECT_EQ(slider->dragSnap, 1);
}

TEST_F(Slider, ADragMovesBySnappedStepsAndShiftRestartsWithoutAJump) {
    slider->setRange(0, -100000, 100000, 1);
    // These must follow setRange, which would overwrite them with values worked out from the
    // range.
    slider->dragRate = 3.0f;
    slider->dragSnap = 2;
    slider->fineStep = 1;
    const int x = buttonX();
    send(InputKind::MouseMove, x, buttonY);
    press(x, buttonY);
    EXPECT_EQ(log, std::vector<std::string>{"begin"});
    send(InputKind::MouseMove, x + 7, buttonY);
    EXPECT_EQ(slider->value, 20); // lround(21) less 21 mod 2
    send(InputKind::MouseMove, x - 7, buttonY);
    EXPECT_EQ(slider->value, -20); // truncated toward zero
    platform.down = {Key::shift};
    // The first move with Shift held makes x - 6 the new start, at the value reached so far. The
    // next move is 5 pixels further, and at a fine step of 1 it takes -20 to -15.
    send(InputKind::MouseMove, x - 6, buttonY);
    EXPECT_EQ(slider->value, -20); // Shift midway: no jump
    send(InputKind::MouseMove, x - 1, buttonY);
    EXPECT_EQ(slider->value, -15); // 5 fine steps
    platform.down.clear();
    // Letting go of Shift restarts the drag as well, so x - 1 becomes the start at -15.
    send(InputKind::MouseMove, x - 1, buttonY + 5); // the vertical way counts for nothing
    EXPECT_EQ(slider->value, -15);
    // An arrow key during the drag steps and moves the drag's start with it.
    key(Key::right);
    EXPECT_EQ(slider->value, -14);
    // One pixel from that start is 3 steps, snapped down to 2. Added to the -14 left by the arrow
    // key, this gives -12.
    send(InputKind::MouseMove, x, buttonY);
    EXPECT_EQ(slider->value, -14 + 3 - 3 % 2);
    release(x, buttonY);
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
    EXPECT_FALSE(slider->edit->visible); // a drag opens no editor
}

TEST_F(Slider, WithTheHiddenPointerOnlyTheHorizontalWayFromTheLockPointCounts) {
    slider->setRange(0, -1000, 1000, 1);
    slider->hidePointer = true;
    slider->dragRate = 1;
    slider->dragSnap = 1;
    const int x = buttonX();
    // The pointer's screen position at the press becomes the lock point.
    platform.pointer = {1000, 500};
    // Window and screen coordinates move together, with (1000, 500) on the screen matching the
    // middle of the button.
    const auto move = [&](int dx, int dy) {
        Window::InputMessage message;
        message.kind = InputKind::MouseMove;
        message.x = x + dx;
        message.y = buttonY + dy;
        message.screenX = 1000 + dx;
        message.screenY = 500 + dy;
        Window::WindowMouseService::get().dispatchMessage(message);
    };
    move(0, 0);
    press(x, buttonY);
    EXPECT_EQ(Window::WindowMouseService::get().currentCursor, &Window::MouseCursor::hidden);
    move(7, 0);
    EXPECT_EQ(slider->value, 7);
    // The pointer has gone 13 pixels further than the last move, which takes the value from 7 to
    // 20. The 9 pixels downwards add nothing.
    move(20, 9); // the pointer is put back on the lock point
    ASSERT_FALSE(platform.warps.empty());
    EXPECT_EQ(platform.warps.back(), (Window::ScreenPoint{1000, 500}));
    // This jump back comes from the warp, not from the user. Counted as a drag, it would take the
    // 20 steps away again.
    move(0, 0); // where the window reports it after the warp
    EXPECT_EQ(slider->value, 20);
    release(x, buttonY);
}

TEST_F(Slider, DragProductsAreClampedBeforeRounding) {
    slider->setRange(0, INT_MIN, INT_MAX, 1);
    // 100 pixels at this rate make 3e11 steps, far outside an int, so the product has to be
    // clamped before it is converted.
    slider->dragRate = 3.0e9f;
    const int x = buttonX();
    send(InputKind::MouseMove, x, buttonY);
    press(x, buttonY);
    send(InputKind::MouseMove, x + 100, buttonY);
    // The clamped result is still snapped, so it lands on the largest multiple of dragSnap that
    // fits.
    EXPECT_EQ(slider->value, INT_MAX - INT_MAX % slider->dragSnap);
    send(InputKind::MouseMove, x - 100, buttonY);
    EXPECT_LE(slider->value, INT_MIN / 2);
    release(x - 100, buttonY);
}

TEST_F(Slider, AClickWithoutADragOpensTheEditorWithoutTheInputMethod) {
    slider->setRange(1.5, 0, 100, 0.01);
    click(buttonX(), buttonY);
    EXPECT_TRUE(slider->edit->visible);
    EXPECT_FALSE(slider->button->visible);
    EXPECT_TRUE(slider->edit->focused);
    EXPECT_FALSE(platform.imeAssociated);
    EXPECT_EQ(slider->edit->text, "1.50");
    // All four characters of "1.50" are selected, so the first typed character replaces the old
    // number.
    EXPECT_EQ(slider->edit->selectionStart, 0);
    EXPECT_EQ(slider->edit->selectionEnd, 4);
    // The press and release still frame an interaction, although the value did not change.
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(Slider, TypedTextIsAppliedAsTypedAndEnterOrEscapeCloseTheEditorKeepingIt) {
    slider->setRange(0.5, -10, 10, 0.01);
    struct Case {
        std::u16string typed;
        int value;
        std::string text; // the editor's
    };
    // 1.239 is 123.9 steps and rounds to 124. The comma is dropped, so "1,5" becomes 15, which is
    // held to the maximum of 1000. An empty text or a lone sign is no number and gives the default
    // of 50, not the -300 left by the case before.
    for (const Case& c : {Case{u"1.239", 124, "1.239"}, Case{u"1,5", 1000, "15"}, Case{u"-3", -300, "-3"},
                          Case{u"", 50, ""}, Case{u"+", 50, "+"}}) {
        slider->showEdit(true);
        character(8); // the selected text goes
        typeText(c.typed);
        EXPECT_EQ(slider->value, c.value) << slider->edit->text;
        EXPECT_EQ(slider->edit->text, c.text);
        // Odd lengths close with Escape and even ones with Enter, so both keys are covered and
        // neither takes the typed value back.
        key(c.typed.size() % 2 ? Key::escape : Key::enter);
        EXPECT_FALSE(slider->edit->visible);
        EXPECT_TRUE(slider->button->visible);
        EXPECT_EQ(slider->value, c.value);
        // Once closed, the slider shows the number in its own decimals: 1.239 was typed, but the
        // text is 1.24.
        EXPECT_EQ(slider->valueText, Control::SliderInputControl::formatSteps(c.value, 2));
    }
}

TEST_F(Slider, TheWheelOverTheEditorStepsAndRewritesTheText) {
    slider->setRange(2, 0, 10, 1);
    slider->showEdit(true);
    // Only the changes made by the wheel are to be compared below.
    values.clear();
    send(InputKind::MouseMove, buttonX(), buttonY);
    // A positive wheel delta lowers the value and a negative one raises it.
    send(InputKind::Wheel, buttonX(), buttonY, 120); // away from the user
    EXPECT_EQ(slider->value, 1);
    EXPECT_EQ(slider->edit->text, "1");
    send(InputKind::Wheel, buttonX(), buttonY, -120);
    send(InputKind::Wheel, buttonX(), buttonY, -120);
    EXPECT_EQ(slider->value, 3);
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
}

TEST_F(Slider, TheStepButtonsShowOnlyWhenTheTextFits) {
    slider->textWidth = 70; // 20 high: buttons of 10
    struct Case {
        int width;
        bool hidden, forced, shown;
    };
    // The text needs 70 and the two buttons 10 each, so 90 is just enough and 89 is not. Forcing
    // shows the buttons even at 40, while hiding wins over forcing at 200.
    for (const Case c : {Case{90, false, false, true}, Case{89, false, false, false}, Case{40, false, true, true},
                         Case{200, true, true, false}}) {
        // Writing these fields directly moves nothing, so the layout has to be run by hand.
        slider->placement.width = c.width;
        slider->buttonsHidden = c.hidden;
        slider->buttonsForced = c.forced;
        Window::relayoutChildren(frame);
        EXPECT_EQ(slider->decrement->visible, c.shown) << c.width;
        const int left = c.shown ? 10 : 0;
        EXPECT_EQ(slider->button->controlRect, (Media::PixelRect{10 + left, 20, c.width - 2 * left, 20})) << c.width;
        // The editor takes the button's exact place, since one is shown instead of the other.
        EXPECT_EQ(slider->edit->controlRect, slider->button->controlRect) << c.width;
        if (c.shown) {
            EXPECT_EQ(slider->increment->controlRect, (Media::PixelRect{10 + c.width - 10, 20, 10, 20})) << c.width;
        }
    }
}

TEST_F(Slider, TheStepButtonsStepAndFrameAnInteraction) {
    slider->setRange(5, 0, 10, 1);
    click(slider->increment->controlRect.x + 2, buttonY);
    click(slider->decrement->controlRect.x + 2, buttonY);
    click(slider->decrement->controlRect.x + 2, buttonY);
    EXPECT_EQ(values, (std::vector<int>{6, 5, 4}));
    // Each click is an interaction of its own, with its own begin and end.
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end", "begin", "end", "begin", "end"}));
}

// The panel may drop its blocks from inside any of the slider's callbacks (a write that gives a
// new focus object): the slider is then destroyed while its own code runs, which must touch
// nothing of it afterwards. An AddressSanitizer build names any such touch.
TEST_F(Slider, ACallbackMayDestroyTheSlider) {
    // Names the one callback that destroys the slider in a case; the other two stay unset.
    enum class Destroys { InBegin, InChange, InEnd };
    struct Case {
        const char* name;
        Destroys when;
        std::function<void()> input;
    };
    const auto pressButton = [this] {
        send(InputKind::MouseMove, buttonX(), buttonY);
        press(buttonX(), buttonY);
    };
    const auto openAndType = [this] {
        slider->showEdit(true);
        typeText(u"7");
    };
    const Case cases[] = {
        {"a press", Destroys::InBegin, pressButton},
        {"a drag step", Destroys::InChange,
         [&] {
             pressButton();
             send(InputKind::MouseMove, buttonX() + 9, buttonY);
         }},
        {"an arrow key in a drag", Destroys::InChange,
         [&] {
             pressButton();
             key(Key::right);
         }},
        {"the drag's end", Destroys::InEnd,
         [&] {
             pressButton();
             const int x = buttonX() + 9;
             send(InputKind::MouseMove, x, buttonY);
             release(x, buttonY);
         }},
        {"a step button", Destroys::InChange, [this] { click(slider->increment->controlRect.x + 2, buttonY); }},
        {"typing", Destroys::InChange, openAndType},
        {"the wheel over the editor", Destroys::InChange,
         [this] {
             slider->showEdit(true);
             send(InputKind::MouseMove, buttonX(), buttonY);
             send(InputKind::Wheel, buttonX(), buttonY, 120);
         }},
        {"Enter after typing", Destroys::InEnd,
         [&] {
             openAndType();
             key(Key::enter);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs a new slider, because the one before was destroyed by its own callback.
        slider = std::make_unique<SliderInputControl>(*strip, 0, 0, 20);
        slider->setRange(5, 0, 100, 1);
        // At one step a pixel without snapping, the 9-pixel drags below are sure to change the
        // value.
        slider->dragRate = 1;
        slider->dragSnap = 1;
        int calls = 0;
        const auto destroy = [&](SliderInputControl&) {
            // Counting comes first, because the reset may free the slider's copy of this very
            // lambda along with its captures.
            ++calls;
            slider.reset();
        };
        if (c.when == Destroys::InBegin) slider->beginCallback = destroy;
        if (c.when == Destroys::InChange) slider->changeCallback = destroy;
        if (c.when == Destroys::InEnd) slider->endCallback = destroy;
        c.input();
        EXPECT_EQ(slider, nullptr);
        // One call also shows that the slider did not run the callback again after it was
        // destroyed.
        EXPECT_EQ(calls, 1);
        // What the mouse service does next reaches nothing of it.
        release(5, 5);
        key(Key::escape);
        click(5, 5);
    }
}

TEST_F(Slider, TypedNumbersIgnoreTheUsersLocale) {
    TestSupport::CommaDecimalLocale locale;
    if (!locale.available()) GTEST_SKIP() << "no comma-decimal locale";
    slider->setRange(0, -10, 10, 0.01);
    // With a decimal comma in force, a parser that follows the locale would stop at the point and
    // read 1, giving 100 steps instead of 150.
    slider->applyText("1.5", 0);
    EXPECT_EQ(slider->value, 150);
}

} // namespace
