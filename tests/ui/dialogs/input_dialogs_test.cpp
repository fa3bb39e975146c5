// The length dialog's arithmetic: seconds and frames kept in step through rate / scale.
#include "ui/dialogs/input_dialogs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Step = Dialog::FrameLengthDialog::Step;

TEST(FrameLengthConversion, FramesAndSecondsConvertAtTheScenesRate) {
    struct Case {
        const char* name;
        int rate;
        int scale;
        const char* text;
        bool fromFrames;
        const char* expected;
    };
    const Case cases[] = {
        {"seconds 10 at 29.97 round to 300", 30000, 1001, "10", false, "300"},
        {"frames 300 at 29.97 are 10.01 s", 30000, 1001, "300", true, "10.01"},
        {"seconds 50 at 29.97 round to 1499", 30000, 1001, "50", false, "1499"},
        {"a whole second prints without a point", 30, 1, "60", true, "2"},
        {"half a frame rounds away from zero", 2, 1, "0.25", false, "1"},
        {"half a frame below zero rounds away from zero", 2, 1, "-0.25", false, "-1"},
        {"seconds beyond the int range are 0 frames", 30, 1, "1e300", false, "0"},
        {"a frames text that is no integer empties the seconds", 30, 1, "12a", true, ""},
        {"a seconds text that is no number empties the frames", 30, 1, "abc", false, ""},
        {"an empty frames text empties the seconds", 30, 1, "", true, ""},
    };
    for (const auto& c : cases) {
        const std::string result = c.fromFrames ? Dialog::secondsTextOfFrames(c.text, c.rate, c.scale)
                                                : Dialog::framesTextOfSeconds(c.text, c.rate, c.scale);
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

TEST(FrameLengthDialog, EachUpdateBringsTheOtherFieldInStepAndItsOwnEchoEndsThere) {
    Dialog::FrameLengthDialog dialog(30000, 1001);
    // Opening: the frames field's first text fills the seconds field.
    Step step = dialog.nextStep("300", "0");
    EXPECT_EQ(step.field, Step::Field::Seconds);
    EXPECT_EQ(step.text, "10.01");
    // The seconds control now shows that text: the nested update finds nothing changed.
    step = dialog.nextStep("300", "10.01");
    EXPECT_EQ(step.field, Step::Field::None);
    // Typing seconds (with spaces around) recomputes the frames.
    step = dialog.nextStep("300", " 10 ");
    EXPECT_EQ(step.field, Step::Field::Frames);
    EXPECT_EQ(step.text, "300");
    step = dialog.nextStep("300", "10");
    EXPECT_EQ(step.field, Step::Field::None);
    // Both changed in one update: the frames win and the seconds are recomputed.
    step = dialog.nextStep("600", "1");
    EXPECT_EQ(step.field, Step::Field::Seconds);
    EXPECT_EQ(step.text, "20.02");
    // No number in the seconds: the frames field empties.
    step = dialog.nextStep("600", "x");
    EXPECT_EQ(step.field, Step::Field::Frames);
    EXPECT_EQ(step.text, "");
}

TEST(AviFileSaveDialog, TheSaversFormatListsAreFixed) {
    EXPECT_EQ(Dialog::AviFileSaveDialog::videoFormats(), (std::vector<std::string>{"RGB24bit", "RGBA32bit", "YUY2"}));
    EXPECT_EQ(Dialog::AviFileSaveDialog::audioFormats(), (std::vector<std::string>{"PCM16bit", "PCM(float)32bit"}));
}

} // namespace
