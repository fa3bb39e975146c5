// The preview's arithmetic without a display: where the frame lies in the area, the fit zoom, the
// zoom list of the system settings, the player bar's drags and button states, and the levels of a
// preview block.
#include "foundation/exception.h"
#include "foundation/ini_file.h"
#include "media/audio_buffer.h"
#include "ui/timeline/preview_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Component::PreviewImageRect;

// Zoom 0 asks for the fit zoom. The 1920x1080 frame in 400x300 is scaled by 400/1920 to a height
// of 225, and the 75 rows left over are split into 37.5 above and below. A positive zoom is a
// percentage: at 50, 640x360 becomes 320x180, centred at (400 − 320) / 2 = 40 and (300 − 180) / 2
// = 60.
TEST(PreviewImageRect, FitZoomAndScrollCases) {
    struct Case {
        const char* name;
        int areaWidth, areaHeight, imageWidth, imageHeight, zoom, scrollX, scrollY;
        // The rows that give only the four edges leave scrollBars and the content size at the
        // type's defaults, so the loop also checks that a frame that fits reports no bars. On an
        // axis that fits, the scroll value is ignored: with an area 700 wide, scrollX 5 still
        // gives left 30.
        PreviewImageRect expected;
    };
    const Case cases[] = {
        {"wide frame fits the width", 400, 300, 1920, 1080, 0, 0, 0, {0, 37.5f, 400, 262.5f}},
        {"same aspect takes the height branch and fills", 1600, 900, 1920, 1080, 0, 0, 0, {0, 0, 1600, 900}},
        {"tall frame fits the height", 400, 300, 300, 600, 0, 0, 0, {125, 0, 275, 300}},
        {"zoom 50 is centred without bars", 400, 300, 640, 360, 50, 0, 0, {40, 60, 360, 240}},
        {"zoom 100 larger than the area scrolls",
         400,
         300,
         640,
         360,
         100,
         120,
         30,
         {-120, -30, 520, 330, true, 640, 360}},
        {"only the overflowing axis scrolls", 700, 300, 640, 360, 100, 5, 30, {30, -30, 670, 330, true, 640, 360}},
        {"no frame", 400, 300, 0, 0, 100, 0, 0, {}},
        {"a frame with no height", 400, 300, 640, 0, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        const auto rect = Component::previewImageRect(c.areaWidth, c.areaHeight, c.imageWidth, c.imageHeight, c.zoom,
                                                      c.scrollX, c.scrollY);
        // The edges are compared with a float tolerance because a ratio such as 400/1920 has no
        // exact binary value; the content sizes are whole numbers and must match exactly.
        EXPECT_FLOAT_EQ(rect.left, c.expected.left) << c.name;
        EXPECT_FLOAT_EQ(rect.top, c.expected.top) << c.name;
        EXPECT_FLOAT_EQ(rect.right, c.expected.right) << c.name;
        EXPECT_FLOAT_EQ(rect.bottom, c.expected.bottom) << c.name;
        EXPECT_EQ(rect.scrollBars, c.expected.scrollBars) << c.name;
        EXPECT_EQ(rect.contentWidth, c.expected.contentWidth) << c.name;
        EXPECT_EQ(rect.contentHeight, c.expected.contentHeight) << c.name;
    }
}

// A missing frame gives 100 rather than a division by zero. For 1920x1080 in 960x600 the ratios
// are 50% and about 55.6%, so 50 wins. The fit may also enlarge, up to 150 here, and 100/1920,
// about 5.2%, comes out as the whole number 5.
TEST(PreviewImageRect, FitZoomIsTheSmallerRatio) {
    EXPECT_EQ(Component::previewFitZoom(960, 600, 0, 0), 100);
    EXPECT_EQ(Component::previewFitZoom(960, 600, 1920, 1080), 50);
    EXPECT_EQ(Component::previewFitZoom(960, 1000, 640, 360), 150);
    EXPECT_EQ(Component::previewFitZoom(100, 100, 1920, 1080), 5);
}

TEST(PreviewZoomList, SkipsNegativeAndEmptyEntriesAndRejectsMalformedOnes) {
    // Each call builds its own document in memory, so no case sees the value of the one before.
    const auto listOf = [](const std::string& value) {
        System::IniFile document;
        document.getOrCreateValue("Config", "PreviewZoom").text = value;
        return Component::previewZoomList(document);
    };
    // Two entries disappear here: the −5, and the empty one that the trailing comma leaves. The 0
    // stays, since only values below zero are dropped.
    EXPECT_EQ(listOf("0,-5,100,"), (std::vector<int>{0, 100}));
    EXPECT_EQ(listOf("0,10,25,33,50"), (std::vector<int>{0, 10, 25, 33, 50}));
    EXPECT_EQ(listOf(""), std::vector<int>{});
    // A try block is used instead of a throw assertion so that the message can be checked as well.
    // The failure in the middle is reached only if the call returns, which would mean that the bad
    // entry was skipped like an empty one.
    try {
        listOf("0,x");
        ADD_FAILURE() << "a malformed entry was read";
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("ini file parameter invalid format(int)"), std::string::npos)
            << error.what();
    }
}

TEST(PlayerBarDrags, ZoomDragStepsAndClamps) {
    struct Case {
        const char* name;
        int startZoom, fitZoom, dy, expected;
    };
    const Case cases[] = {
        {"1 px changes nothing", 100, 50, -1, 100},
        {"from fit 95, 2 px up", 0, 95, -2, 96},
        {"3990, 20 px up stops at 4000", 3990, 0, -20, 4000},
        {"10, 2 px up moves past the stall", 10, 0, -2, 11},
        {"10, 2 px down stays at the floor", 10, 0, 2, 10},
        {"200, 20 px down", 200, 0, 20, 181},
        {"fit 3 clamps to 10", 0, 3, 0, 10},
    };
    for (const auto& c : cases) EXPECT_EQ(Component::zoomDragValue(c.startZoom, c.fitZoom, c.dy), c.expected) << c.name;
}

TEST(PlayerBarDrags, VolumeStaysWithinZeroAndHundred) {
    EXPECT_EQ(Component::volumeDragValue(90, 30), 100);
    EXPECT_EQ(Component::volumeDragValue(10, -30), 0);
    EXPECT_EQ(Component::volumeDragValue(40, 5), 45);
    // 100 + 2147483647 does not fit into an int, so the limit has to hold without forming that sum
    // in plain int arithmetic.
    EXPECT_EQ(Component::volumeDragValue(100, 2147483647), 100);
}

// The four flags are, in order: a frame before the cursor, a frame after it, the focus object's
// start before the cursor, and its end after the cursor. No focus is given as the reversed range
// 1..0, which turns the last two off. At 90 with an object at 10..80, only the jump towards the
// end is off.
TEST(PlayerBarStates, FrameAndSectionButtons) {
    struct Case {
        const char* name;
        int cursor, last, focusStart, focusEnd;
        Component::PlayerButtonStates expected;
    };
    const Case cases[] = {
        {"frame 0, no focus", 0, 99, 1, 0, {false, true, false, false}},
        {"last frame, no focus", 99, 99, 1, 0, {true, false, false, false}},
        {"inside the focus object", 50, 99, 10, 80, {true, true, true, true}},
        {"on the object's start", 10, 99, 10, 80, {true, true, false, true}},
        {"after the object", 90, 99, 10, 80, {true, true, true, false}},
        {"an empty scene", 0, 0, 1, 0, {false, false, false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Component::playerButtonStates(c.cursor, c.last, c.focusStart, c.focusEnd), c.expected) << c.name;
}

// A constant signal has the same peak and RMS, so one expected number serves for both. With
// samples at 0 the block has its channels but no data, and the right value is ignored for mono.
Media::AudioBuffer filledBlock(int channels, float left, float right, int samples = 800) {
    Media::AudioBuffer block;
    block.resize(samples, channels);
    for (int i = 0; i < samples; ++i) {
        block.getChannelBuffer(0)[i] = left;
        // A mono block has no channel 1, so it must not be asked for one.
        if (channels == 2) block.getChannelBuffer(1)[i] = right;
    }
    return block;
}

// The expected values are 20 · log10 of the amplitude: 0.5 gives −6.0206 and 0.25 gives −12.0412,
// whatever the sign of the samples. Silence and an empty block have no logarithm to take and land
// on the floor of −60.
TEST(PreviewLevels, PeakAndRmsPerChannelInDecibels) {
    struct Case {
        const char* name;
        Media::AudioBuffer block;
        float left, leftRms, right, rightRms;
    };
    Case cases[] = {
        {"silence", filledBlock(2, 0, 0), -60, -60, -60, -60},
        {"all samples -0.5", filledBlock(2, -0.5f, -0.5f), -6.0206f, -6.0206f, -6.0206f, -6.0206f},
        {"full scale left, quarter right", filledBlock(2, 1.0f, 0.25f), 0, 0, -12.0412f, -12.0412f},
        {"mono goes to both bars", filledBlock(1, 0.5f, 0), -6.0206f, -6.0206f, -6.0206f, -6.0206f},
        {"an empty block", filledBlock(2, 0.5f, 0.5f, 0), -60, -60, -60, -60},
    };
    for (const auto& c : cases) {
        const auto levels = Component::previewLevels(c.block);
        // Slots 0 to 3 belong to the left channel and 4 to 7 to the right one, and within each
        // four the peak and RMS pair appears twice.
        EXPECT_NEAR(levels[0], c.left, 0.001f) << c.name;
        EXPECT_NEAR(levels[1], c.leftRms, 0.001f) << c.name;
        EXPECT_NEAR(levels[2], c.left, 0.001f) << c.name;
        EXPECT_NEAR(levels[3], c.leftRms, 0.001f) << c.name;
        EXPECT_NEAR(levels[4], c.right, 0.001f) << c.name;
        EXPECT_NEAR(levels[5], c.rightRms, 0.001f) << c.name;
        EXPECT_NEAR(levels[6], c.right, 0.001f) << c.name;
        EXPECT_NEAR(levels[7], c.rightRms, 0.001f) << c.name;
    }
    // An amplitude of 1e9 would be 180 dB and is cut to 60; a negative amplitude gets the floor
    // instead of a NaN.
    EXPECT_EQ(Component::levelDecibels(1e9), 60.0f);
    EXPECT_EQ(Component::levelDecibels(-1), -60.0f);
}

} // namespace
