// The YUV colour settings of "system.conf": reading the tables, the blocks built from the
// matrices and the choice of a setting by name or by picture height.
#include "foundation/exception.h"
#include "media/yuv_format.h"
#include "tests/media/draw_fixture.h"

#include <cmath>
#include <filesystem>

namespace MediaTest {
namespace {

using Media::YUVformat;

// Builds a document with one line per key in both sections. Each value has eleven fields: a name,
// a threshold and nine matrix numbers, so {"1", 720} gives "1=in1,720,1,0,1.402,..." for input and
// "out1" with the same numbers for output. The matrix is the same everywhere, as the callers look
// only at names, thresholds and table sizes.
std::string settings(const std::vector<std::pair<std::string, int>>& keys) {
    std::string text = "[YUV2RGB]\r\n";
    std::string output = "[RGB2YUV]\r\n";
    for (const auto& [key, threshold] : keys) {
        std::string fields = "," + std::to_string(threshold) + ",1,0,1.402,1,-0.344,-0.714,1,1.772,0\r\n";
        text += key + "=in" + key + fields;
        output += key + "=out" + key + fields;
    }
    return text + output;
}

// The heights sit on and beside the thresholds: 720 already takes the setting for 720, while 1079
// is one line short of 1080 and stays with it.
TEST(YuvFormat, AutomaticChoiceTakesTheLargestThresholdNotAboveTheHeight) {
    YUVformat::InitializeColorTable(*configDocument(settings({{"0", 0}, {"1", 720}, {"2", 1080}})));
    const auto& table = YUVformat::inputTable();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(YUVformat::findColorTableIndex(table, 480), 0u);
    EXPECT_EQ(YUVformat::findColorTableIndex(table, 720), 1u);
    EXPECT_EQ(YUVformat::findColorTableIndex(table, 1079), 1u);
    EXPECT_EQ(YUVformat::findColorTableIndex(table, 2160), 2u);
}

TEST(YuvFormat, EqualThresholdsTakeTheLaterSetting) {
    YUVformat::InitializeColorTable(*configDocument(settings({{"0", 0}, {"1", 720}, {"2", 720}})));
    // Both 720 settings fit a height of 1080, and the tie goes to the higher index, 2 and not 1,
    // in either table.
    EXPECT_EQ(YUVformat::findColorTableIndex(YUVformat::inputTable(), 1080), 2u);
    EXPECT_EQ(YUVformat::findColorTableIndex(YUVformat::outputTable(), 1080), 2u);
}

TEST(YuvFormat, ASingleSettingIsAlwaysChosen) {
    YUVformat::InitializeColorTable(*configDocument(settings({{"0", 4000}})));
    // The threshold of 4000 is far above 100, yet index 0 comes back, so callers get a valid index
    // into any table that is not empty.
    EXPECT_EQ(YUVformat::findColorTableIndex(YUVformat::inputTable(), 100), 0u);
    // Settings whose thresholds all lie above the height leave the first one.
    YUVformat::InitializeColorTable(*configDocument(settings({{"0", 4000}, {"1", 3000}})));
    // Position decides here, not closeness: 3000 is nearer to 100 than 4000 is, but the setting at
    // index 0 is taken.
    EXPECT_EQ(YUVformat::findColorTableIndex(YUVformat::inputTable(), 100), 0u);
}

TEST(YuvFormat, ReadingStopsAtTheFirstMissingKey) {
    // Key 2 is absent, so key 3 is never reached although it is well formed. Keys have to run from
    // 0 without a gap.
    YUVformat::InitializeColorTable(*configDocument(settings({{"0", 0}, {"1", 720}, {"3", 1080}})));
    EXPECT_EQ(YUVformat::inputTable().size(), 2u);
    EXPECT_EQ(YUVformat::outputTable().size(), 2u);
    // The "out" prefix shows that the output table was filled from its own section and not from
    // the input lines.
    EXPECT_EQ(YUVformat::outputTable()[1].name, "out1");
}

TEST(YuvFormat, AValueWithTenFieldsStopsStartUp) {
    // Puts two known settings in the tables, which stay in place between calls, so that the end of
    // the test can tell whether the failed reading touched them.
    useStandardYuvTables();
    // The input value has a name, a threshold and only eight matrix numbers, ten fields in place
    // of eleven. The output value is complete, so the error can only concern YUV2RGB.
    std::string text = "[YUV2RGB]\r\n0=BT.601,0,1,0,1.402,1,-0.344,-0.714,1,1.772\r\n"
                       "[RGB2YUV]\r\n0=BT.601,0,0.299,0.587,0.114,-0.169,-0.331,0.5,0.5,-0.419,-0.081\r\n";
    std::string message = thrownText([&] { YUVformat::InitializeColorTable(*configDocument(text)); });
    EXPECT_NE(message.find("yuv color setting invalid"), std::string::npos) << message;
    // The message has to name the section and key, so that the user can find the faulty line in
    // the document.
    EXPECT_NE(message.find("section=YUV2RGB key=0"), std::string::npos) << message;
    EXPECT_NE(message.find("Media::YUVformat::ColorValues::ColorValues"), std::string::npos) << message;
    // The tables of the failed start-up are not half replaced.
    EXPECT_EQ(YUVformat::inputTable().size(), 2u);
}

TEST(YuvFormat, BadNumbersAndEmptyTablesStopStartUp) {
    // The field count is right at eleven; the x stands where the threshold belongs.
    std::string badNumber = "[YUV2RGB]\r\n0=BT.601,x,1,0,1.402,1,-0.344,-0.714,1,1.772,0\r\n";
    EXPECT_THROW(YUVformat::InitializeColorTable(*configDocument(badNumber)), System::Exception);
    // Key 0 is missing, so reading stops before key 1 and the table would be empty. That is an
    // error, as choosing a setting needs at least one entry.
    std::string message =
        thrownText([] { YUVformat::InitializeColorTable(*configDocument("[YUV2RGB]\r\n1=skipped\r\n")); });
    EXPECT_NE(message.find("no yuv color setting"), std::string::npos) << message;
}

TEST(YuvFormat, OutputNamesGivePositionsPlusOneAndUnknownNamesAutomatic) {
    useStandardYuvTables();
    // BT.709 is at index 1 of the output table and gives 2. The shift by one keeps 0 free to mean
    // automatic.
    EXPECT_EQ(YUVformat::getColorSettingIndex("BT.709"), 2);
    EXPECT_EQ(YUVformat::getColorSettingIndex("BT.601"), 1);
    EXPECT_EQ(YUVformat::getColorSettingIndex(""), 0);
    EXPECT_EQ(YUVformat::getColorSettingIndex("BT.2020"), 0);
    // Unknown behaves as automatic: the height picks.
    const auto& table = YUVformat::outputTable();
    // Blocks are compared by address, so an equal copy or a neighbouring block would not pass. The
    // second argument picks limited (0) or full range (1).
    EXPECT_EQ(&YUVformat::outputBlock("BT.2020", 0, 1080, false), &table[1].limitedRange);
    EXPECT_EQ(&YUVformat::outputBlock("BT.2020", 0, 480, false), &table[0].limitedRange);
    // A known name overrides the height: 1080 alone would have picked table[1].
    EXPECT_EQ(&YUVformat::outputBlock("BT.601", 1, 1080, false), &table[0].fullRange);
    // The last argument asks for the YC48 block and outranks the range: full range is given here
    // and yc48 still comes back.
    EXPECT_EQ(&YUVformat::outputBlock("", 1, 1080, true), &table[1].yc48);
    // Input numbers are positions plus one, clamped to the table.
    const auto& inputs = YUVformat::inputTable();
    EXPECT_EQ(&YUVformat::inputBlock({1, 0}, 1080, false), &inputs[0].limitedRange);
    // 9 is past the two settings and becomes the last one, although a height of 480 would pick the
    // first. The second number in the braces is the range.
    EXPECT_EQ(&YUVformat::inputBlock({9, 1}, 480, false), &inputs[1].fullRange);
    // 0 is automatic for inputs too, and 720 lines are enough for the second setting.
    EXPECT_EQ(&YUVformat::inputBlock({0, 0}, 720, true), &inputs[1].yc48);
}

TEST(YuvFormat, BlocksScaleTheMatrixForEachRange) {
    useStandardYuvTables();
    const YUVformat::ColorSetting& input = YUVformat::inputTable()[0];
    // The texel is (U, Y, V): red takes Y from the second column and V from the third.
    EXPECT_FLOAT_EQ(input.limitedRange.transform[0][1], 255.0f / 219.0f);
    // Limited range chroma spans 224 steps (16 to 240) and Y 219 (16 to 235), so each is stretched
    // to 255 by its own factor: 1.402 x 255 / 224 is about 1.596.
    EXPECT_FLOAT_EQ(input.limitedRange.transform[0][2], static_cast<float>(1.402 * 255.0 / 224.0));
    EXPECT_FLOAT_EQ(input.limitedRange.transform[2][0], static_cast<float>(1.772 * 255.0 / 224.0));
    // The offsets are -128/255 for chroma and -16/255 for Y, which move neutral chroma and black
    // to 0 before the matrix applies.
    EXPECT_FLOAT_EQ(input.limitedRange.offset[0], -0.50196081f);
    EXPECT_FLOAT_EQ(input.limitedRange.offset[1], -0.0627451f);
    // Full range takes the matrix number unscaled, and Y needs no offset because black is already
    // 0.
    EXPECT_FLOAT_EQ(input.fullRange.transform[1][0], -0.344136f);
    EXPECT_FLOAT_EQ(input.fullRange.offset[1], 0.0f);
    EXPECT_FLOAT_EQ(input.yc48.transform[0][0], 32767.0f / 4096.0f);
    // The fourth channel keeps a factor of 1 and is left out of the YC48 scaling.
    EXPECT_FLOAT_EQ(input.yc48.transform[3][3], 1.0f);

    const YUVformat::ColorSetting& output = YUVformat::outputTable()[0];
    // Output runs the other way, so the factors are inverted: 0.299 x 219 / 255 is about 0.257.
    // Here row 0 produces Y, and the offsets are positive because they are added to the result.
    EXPECT_FLOAT_EQ(output.limitedRange.transform[0][0], static_cast<float>(0.299 * 219.0 / 255.0));
    EXPECT_FLOAT_EQ(output.limitedRange.transform[1][2], static_cast<float>(0.5 * 224.0 / 255.0));
    EXPECT_FLOAT_EQ(output.limitedRange.offset[0], 0.0627451f);
    EXPECT_FLOAT_EQ(output.fullRange.offset[2], 0.50196081f);
    // The inverse of the input's YC48 factor, 4096 / 32767 in place of 32767 / 4096.
    EXPECT_FLOAT_EQ(output.yc48.transform[0][1], static_cast<float>(0.587 * 4096.0 / 32767.0));
}

TEST(YuvFormat, TheShippedSystemConfHoldsThreeSettingsEachWay) {
    // The build puts the default documents beside the program.
    auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    System::IniFile document;
    document.loadFile((folder / "system.conf").string());
    YUVformat::InitializeColorTable(document);
    ASSERT_EQ(YUVformat::inputTable().size(), 3u);
    ASSERT_EQ(YUVformat::outputTable().size(), 3u);
    // The heights 480, 1080 and 4320 are meant to land on three different settings, which ties the
    // thresholds in the document to the names.
    EXPECT_EQ(YUVformat::inputTable()[YUVformat::findColorTableIndex(YUVformat::inputTable(), 480)].name, "BT.601");
    EXPECT_EQ(YUVformat::inputTable()[YUVformat::findColorTableIndex(YUVformat::inputTable(), 1080)].name, "BT.709");
    EXPECT_EQ(YUVformat::outputTable()[YUVformat::findColorTableIndex(YUVformat::outputTable(), 4320)].name, "BT.2020");
    // The last of three settings, index 2, plus one.
    EXPECT_EQ(YUVformat::getColorSettingIndex("BT.2020"), 3);
}

} // namespace
} // namespace MediaTest
