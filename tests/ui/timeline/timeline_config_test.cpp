/*
 * Checks that the timeline's settings are read from the Edit section of an ini document and
 * written back when the config object is destroyed, without disturbing keys that another config
 * keeps in the same section.
 */
#include "ui/timeline/timeline_config.h"

#include <gtest/gtest.h>

#include "model/edit_config.h"

namespace Component {
namespace {

TEST(TimelineConfig, ReadsItsKeysAndWritesBackOnlyItsOwn) {
    System::IniFile ini;
    ini.getOrCreateValue("Edit", "TempoGrid").text = "1";
    ini.getOrCreateValue("Edit", "TempoBeatPerMinute").text = "90.5";
    ini.getOrCreateValue("Edit", "LayerWheelMode").text = "x";
    ini.getOrCreateValue("Edit", "LayerObjectMoveSnap").text = "0";
    {
        // The inner scope matters: the changed values reach the document only when config goes out
        // of scope, so they are checked after the brace.
        TimelineConfig config;
        config.load(ini);
        EXPECT_EQ(config.tempoGrid, 1);
        EXPECT_FLOAT_EQ(config.tempoBeatPerMinute, 90.5f);
        EXPECT_EQ(config.layerWheelMode, 0); // unreadable: the default
        EXPECT_EQ(config.displayWaveform, 1);
        EXPECT_EQ(config.tempoBeatTime, 4);
        config.displayWaveform = 0;
        config.tempoOffsetTime = -2.5f;
    }
    // The edit service's key in the same section is left as it was.
    EXPECT_EQ(ini.getSection("Edit").getValue("LayerObjectMoveSnap").text, "0");
    EXPECT_EQ(ini.getSection("Edit").getValue("DisplayWaveform").text, "0");
    // Only the start is compared, since the float may be written with more decimals.
    EXPECT_EQ(ini.getSection("Edit").getValue("TempoOffsetTime").text.substr(0, 4), "-2.5");
    Edit::EditConfig edit;
    edit.load(ini);
    EXPECT_EQ(edit.layerObjectMoveSnap, 0);
    edit.group.destroySection();
    EXPECT_EQ(ini.getSection("Edit").getValue("DisplayWaveform").text, "0");
}

} // namespace
} // namespace Component
