// The values both sides of the host protocol derive from the older plug-ins' records.
#include "io/input_pipe32.h"
#include "io/pipe32_protocol.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

using namespace Plugin::Pipe32;

TEST(Pipe32Protocol, CapabilityWords) {
    struct Case {
        std::uint32_t tableFlag;
        bool config;
        std::uint32_t word;
    };
    // Bits 0 and 1 of the table flag pass through, bit 3 moves up to bit 16, and the config
    // argument adds 0x4, so 0xB with config gives 0x3 + 0x10000 + 0x4 = 0x10007. The 0xF0 case
    // checks that bits 4 to 7 are dropped.
    for (const Case& c : {Case{0x3, false, 0x3}, Case{0xB, false, 0x10003}, Case{0xB, true, 0x10007},
                          Case{0x1, false, 0x1}, Case{0xF0, false, 0x0}, Case{0x2, true, 0x6}})
        EXPECT_EQ(inputCapability(c.tableFlag, c.config), c.word) << c.tableFlag << " " << c.config;
    EXPECT_EQ(outputCapability(false), 3u);
    EXPECT_EQ(outputCapability(true), 7u);
}

TEST(Pipe32Protocol, InputPixelCodesFollowCompressionAndDepth) {
    struct Case {
        std::uint32_t compression, bits;
        PixelCode code;
    };
    // With compression 0 the depth decides, and 16 and 8 bits have no code. The H264 case also has
    // 24 bits, so it fails if depth alone were enough to select Rgb24.
    for (const Case& c :
         {Case{0, 24, PixelCode::Rgb24}, Case{0, 32, PixelCode::Rgb32}, Case{0, 16, PixelCode::None},
          Case{0, 8, PixelCode::None}, Case{fourCcYuy2, 16, PixelCode::Yuy2}, Case{fourCcYc48, 48, PixelCode::Yc48},
          Case{makeFourCc('H', '2', '6', '4'), 24, PixelCode::None}})
        EXPECT_EQ(inputPixelCode(c.compression, c.bits), c.code) << std::hex << c.compression << " " << c.bits;
}

TEST(Pipe32Protocol, OutputRequestCodesAndFrameSizes) {
    EXPECT_EQ(outputPixelCode(0), PixelCode::Rgb24);
    EXPECT_EQ(outputPixelCode(fourCcYuy2), PixelCode::Yuy2);
    EXPECT_EQ(outputPixelCode(fourCcYc48), PixelCode::Yc48);
    EXPECT_EQ(outputPixelCode(makeFourCc('R', 'G', 'B', 'A')), PixelCode::None);
    struct Case {
        int width, height;
        std::int64_t frameSize, emptyBuffer;
    };
    // A frame row is 3 bytes a pixel padded to a multiple of 4, so width 2 gives 6, then 8. The
    // empty buffer sizes fit (width * 6 + 8) * height, as in (4 * 6 + 8) * 2 = 64, which is more
    // than the 24-bit frame needs.
    for (const Case& c :
         {Case{2, 1, 8, 20}, Case{1, 1, 4, 14}, Case{4, 2, 24, 64}, Case{1920, 1080, 6220800, 12450240}}) {
        EXPECT_EQ(outputFrameSize(c.width, c.height), c.frameSize) << c.width << "x" << c.height;
        EXPECT_EQ(emptyFrameBufferSize(c.width, c.height), c.emptyBuffer) << c.width << "x" << c.height;
    }
}

TEST(Pipe32Protocol, WireFilterBecomesFilterEntries) {
    // The s suffix keeps the embedded nulls, which part labels from patterns; a plain literal
    // would be cut at the first one.
    auto one = Plugin::parseWireFilter(u"A\0*.x\0"s);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].description, "A");
    EXPECT_EQ(one[0].patterns, "*.x");
    auto two = Plugin::parseWireFilter(u"Movie (*.avi)\0*.avi\0Sound\0*.wav;*.aif\0"s);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].patterns, "*.wav;*.aif");
    EXPECT_TRUE(Plugin::parseWireFilter(u"").empty());
    EXPECT_TRUE(Plugin::parseWireFilter(u"\0"s).empty());
    // A label without its patterns is dropped.
    EXPECT_TRUE(Plugin::parseWireFilter(u"Lonely"s).empty());
}

} // namespace
