/*
 * Tests three small parsers with tables of cases. A typed step becomes a frame count, a frame rate
 * becomes a rate and scale pair, and the command line yields the project to open. The preset test
 * needs a settings scope, because setFrameRateValue looks in the settings before it works out a
 * fraction.
 */
#include "foundation/setting_service.h"
#include "model/command_line.h"
#include "model/frame_step.h"
#include "model/model_settings.h"
#include "tests/foundation/data_folder.h"
#include "tests/foundation/setting_scope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// An empty frames value means that the text is refused, which differs from a step of 0.
struct StepCase {
    const char* text;
    std::optional<int> frames;
};

TEST(FrameStepTest, StepsTypedAsFramesOrSeconds) {
    // With an f the number counts frames and must be whole; without it the number is seconds, so
    // "1.5" at 30 frames per second gives 45. Signs, spaces, exponents and a point without digits
    // on both sides are refused.
    const StepCase cases[] = {
        {"5f", 5},          {"0f", 0},   {"1", 30},   {"1.5", 45},
        {"30", 900},        {"0.5", 15}, {"15", 450}, {"2.5f", {}},
        {"f", {}},          {"", {}},    {"-1", {}},  {"1.", {}},
        {".5", {}},         {"1e3", {}}, {" 1", {}},  {"99999999999f", {}},
        {"99999999999", 0}, // frames beyond int count as no step
    };
    for (const auto& c : cases) EXPECT_EQ(Edit::parseFrameStep(c.text, 30, 1), c.frames) << c.text;
}

TEST(FrameStepTest, SecondsRoundHalfAwayFromZeroAtTheScenesRate) {
    EXPECT_EQ(Edit::parseFrameStep("1", 30000, 1001), 30); // 29.97 frames
    EXPECT_EQ(Edit::parseFrameStep("0.05", 30, 1), 2); // 1.5 frames
    // 13 and not 12, so a half is not rounded to the even number.
    EXPECT_EQ(Edit::parseFrameStep("0.5", 25, 1), 13); // 12.5 frames
}

struct RateCase {
    double framesPerSecond;
    int rate;
    int scale;
};

TEST(FrameStepTest, FrameRatesWithoutPresets) {
    // The scale is the power of ten that makes the rate whole, and the fraction is not reduced:
    // 59.94 stays 5994/100.
    const RateCase cases[] = {
        {29.97, 2997, 100}, {30, 30, 1}, {23.976, 23976, 1000}, {0, 0, 1}, {59.94, 5994, 100}, {0.001, 1, 1000},
    };
    for (const auto& c : cases) {
        // No case expects -1, so an output left unset fails the check.
        int rate = -1;
        int scale = -1;
        Edit::setFrameRateValue(rate, scale, c.framesPerSecond);
        EXPECT_EQ(rate, c.rate) << c.framesPerSecond;
        EXPECT_EQ(scale, c.scale) << c.framesPerSecond;
    }
}

// The presets of system.conf: the user's document first, then the program's own lines.
TEST(FrameStepTest, FrameRatePresetsWinAndUnreadableLinesAreSkipped) {
    // The key "bad" is no number and "x" is no rate, so neither line counts. 50/2 is used as
    // written, not reduced to 25/1.
    TestSupport::SettingScope settings("[FrameRate]\r\nbad=1/1\r\n30=x\r\n24=24\r\n25=50/2\r\n");
    struct Case {
        double framesPerSecond;
        int rate;
        int scale;
    };
    const Case cases[] = {
        {29.97, 30000, 1001}, // the program's document
        {25, 50, 2}, // the user's own line
        {24, 24, 1}, // a rate alone
        {30, 30, 1}, // an unreadable preset is skipped
        {12.5, 125, 10}, // no preset
    };
    for (const auto& c : cases) {
        int rate = 0;
        int scale = 0;
        Edit::setFrameRateValue(rate, scale, c.framesPerSecond);
        EXPECT_EQ(std::make_pair(rate, scale), std::make_pair(c.rate, c.scale)) << c.framesPerSecond;
    }
}

struct ArgumentCase {
    std::vector<std::string> arguments;
    std::string expected;
};

TEST(CommandLineTest, TheLastProjectArgumentThatIsNoOption) {
    // The ending .lmp2 counts in either case, and the last match wins. A leading dash rules an
    // argument out even with that ending, while a leading slash may start a path.
    const ArgumentCase cases[] = {
        {{"-x", "a.LMP2", "b.txt", "c.lmp2"}, "c.lmp2"},
        {{"a.LMP2"}, "a.LMP2"},
        {{"/tmp/x/demo.lmp2"}, "/tmp/x/demo.lmp2"},
        {{"-x", "/y", "a.LMP2", "b.txt", "c.lmp2"}, "c.lmp2"},
        {{"c.lmp2", "-d.lmp2", "--e=f.lmp2"}, "c.lmp2"},
        {{"b.txt", "lmp2", ".lmp2x"}, ""},
        {{}, ""},
        {{"%AppData%/resume.lmp2"}, "%AppData%/resume.lmp2"}, // kept unexpanded
    };
    for (const auto& c : cases) EXPECT_EQ(Edit::findProjectArgument(c.arguments), c.expected);
}

TEST(CommandLineTest, TheProcessArgumentsLeaveOutTheProgram) {
    const auto arguments = Edit::readProcessArguments();
    const auto& all = ::testing::internal::GetArgvs();
    // Needed before begin() + 1, which is invalid on an empty list.
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(arguments, std::vector<std::string>(all.begin() + 1, all.end()));
}

} // namespace
