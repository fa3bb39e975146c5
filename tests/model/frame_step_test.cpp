#include "model/command_line.h"
#include "model/frame_step.h"
#include "model/model_settings.h"
#include "model/service_model_settings.h"
#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct StepCase {
    const char* text;
    std::optional<int> frames;
};

TEST(FrameStepTest, StepsTypedAsFramesOrSeconds) {
    const StepCase cases[] = {
        {"5f", 5},   {"0f", 0},    {"1", 30},         {"1.5", 45},           {"30", 900},
        {"0.5", 15}, {"15", 450},  {"2.5f", {}},      {"f", {}},             {"", {}},
        {"-1", {}},  {"1.", {}},   {".5", {}},        {"1e3", {}},           {" 1", {}},
        {"99999999999f", {}},      {"99999999999", 0}, // frames beyond int count as no step
    };
    for (const auto& c : cases) EXPECT_EQ(Edit::parseFrameStep(c.text, 30, 1), c.frames) << c.text;
}

TEST(FrameStepTest, SecondsRoundHalfAwayFromZeroAtTheScenesRate) {
    EXPECT_EQ(Edit::parseFrameStep("1", 30000, 1001), 30);    // 29.97 frames
    EXPECT_EQ(Edit::parseFrameStep("0.05", 30, 1), 2);        // 1.5 frames
    EXPECT_EQ(Edit::parseFrameStep("0.5", 25, 1), 13);        // 12.5 frames
}

struct RateCase {
    double framesPerSecond;
    int rate;
    int scale;
};

TEST(FrameStepTest, FrameRatesWithoutPresets) {
    const RateCase cases[] = {
        {29.97, 2997, 100}, {30, 30, 1}, {23.976, 23976, 1000}, {0, 0, 1}, {59.94, 5994, 100}, {0.001, 1, 1000},
    };
    for (const auto& c : cases) {
        int rate = -1;
        int scale = -1;
        Edit::setFrameRateValue(rate, scale, c.framesPerSecond);
        EXPECT_EQ(rate, c.rate) << c.framesPerSecond;
        EXPECT_EQ(scale, c.scale) << c.framesPerSecond;
    }
}

class PresetSettings : public Edit::ModelSettings {
public:
    std::vector<std::pair<std::string, std::string>> getFrameRateLines() const override {
        return {{"bad", "1/1"}, {"29.97", "x"}, {"29.97", "30000/1001"}, {"24", "24"}};
    }
};

TEST(FrameStepTest, FrameRatePresetsWinAndUnreadableLinesAreSkipped) {
    PresetSettings settings;
    Edit::ModelSettings::setCurrent(&settings);
    int rate = 0;
    int scale = 0;
    Edit::setFrameRateValue(rate, scale, 29.97);
    EXPECT_EQ(rate, 30000);
    EXPECT_EQ(scale, 1001);
    Edit::setFrameRateValue(rate, scale, 24);
    EXPECT_EQ(rate, 24);
    EXPECT_EQ(scale, 1);
    Edit::setFrameRateValue(rate, scale, 25);
    EXPECT_EQ(rate, 25);
    EXPECT_EQ(scale, 1);
    Edit::ModelSettings::setCurrent(nullptr);
}

TEST(FrameStepTest, PresetsOfTheSystemDocumentThroughTheSettingService) {
    TestSupport::DataFolder data;
    data.write("system.conf", "[FrameRate]\r\n25=50/2\r\n");
    Edit::ServiceModelSettings settings;
    EXPECT_TRUE(settings.getFrameRateLines().empty()); // no service yet
    Setting::SettingService::acquire(Setting::SettingService::SystemQuery([] { return Setting::SystemInfo{}; }));
    Edit::ModelSettings::setCurrent(&settings);
    int rate = 0;
    int scale = 0;
    Edit::setFrameRateValue(rate, scale, 25);
    EXPECT_EQ(std::make_pair(rate, scale), std::make_pair(50, 2)); // the user's own line
    Edit::setFrameRateValue(rate, scale, 29.97);
    EXPECT_EQ(std::make_pair(rate, scale), std::make_pair(30000, 1001)); // the installed document's
    Edit::ModelSettings::setCurrent(nullptr);
    Setting::SettingService::release();
}

struct ArgumentCase {
    std::vector<std::string> arguments;
    std::string expected;
};

TEST(CommandLineTest, TheLastProjectArgumentThatIsNoOption) {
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
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(arguments, std::vector<std::string>(all.begin() + 1, all.end()));
}

} // namespace
