// The extraction filters against their item tables, and the edge filter's exclusive switches.
#include "effects/key_filters.h"
#include "model/edit_section.h"
#include "tests/effects/filter_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using BuiltinTest::optionsOf;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;

// Holds the extraction filters to literal tables: each filter is built directly, turned into
// strings by the describe helpers and compared line by line, so a changed range, starting value,
// label or item order fails here. The edge filter's two switches are driven twice, first by
// handing editEvent a hand-made event and then through notifyItemChanged with an edit section,
// which also shows what the section is told to refresh. A last test passes the four filters to the
// shared round trip check.
class KeyFilters : public BuiltinTest::Registry {};

TEST_F(KeyFilters, HeadersItemsAndOptions) {
    ChromaKeyFilter chroma;
    EXPECT_EQ(describeHeader(chroma), "クロマキー|3|1|1|抽出");
    // The lists compare as vectors of strings, so order and count matter as much as the text:
    // moving an item or adding one fails the whole comparison.
    EXPECT_EQ(describeItems(chroma), (Lines{
                                         "色相範囲|1|16|0|256|1",
                                         "彩度範囲|1|96|0|256|1",
                                         "境界補正|1|1|0|8|1",
                                         "基準色|14|",
                                         "色彩補正|2|0",
                                         "透過補正|2|0",
                                     }));

    LuminanceKeyFilter luminance;
    EXPECT_EQ(describeHeader(luminance), "ルミナンスキー|3|1|1|抽出");
    // The mode item is described by the label of its selected option, here option 0 of the list
    // checked next, so renaming that option means changing both tables.
    EXPECT_EQ(describeItems(luminance),
              (Lines{"基準輝度|1|2048|-4096|8192|1", "輝度範囲|1|512|0|4096|1", "モード|8|暗い部分を透過"}));
    // The number in front is the value the item stores and the label is what is shown. Reordering
    // the options would change which mode a stored number selects.
    EXPECT_EQ(optionsOf(LuminanceKeyFilter::modeList()), (BuiltinTest::Options{{0, "暗い部分を透過"},
                                                                               {1, "明るい部分を透過"},
                                                                               {2, "明暗部分を透過"},
                                                                               {3, "明暗部分を透過(補間無し)"},
                                                                               {4, "基準部分を透過"},
                                                                               {5, "基準部分を透過(補間無し)"}}));

    ColorKeyFilter colorKey;
    EXPECT_EQ(describeHeader(colorKey), "カラーキー|3|1|1|抽出");
    // Not the chroma key's ranges: the two ranges here run to 4096 instead of 256, and the border
    // correction to 80 instead of 8.
    EXPECT_EQ(describeItems(colorKey), (Lines{
                                           "輝度範囲|1|400|0|4096|1",
                                           "色差範囲|1|400|0|4096|1",
                                           "境界補正|1|1|0|80|1",
                                           "基準色|14|",
                                       }));

    EdgeFilter edge;
    EXPECT_EQ(describeHeader(edge), "エッジ抽出|3|1|1|抽出");
    EXPECT_EQ(describeItems(edge), (Lines{
                                       "強さ|1|100|0|1000|0.1",
                                       "しきい値|1|0|-100|100|0.01",
                                       "色|7|ffffff",
                                       "輝度エッジを抽出|2|1",
                                       "透明度エッジを抽出|2|0",
                                   }));
    // Both switches carry the flag because either one can turn the other off; the next test relies
    // on the filter hearing of a change to either.
    EXPECT_TRUE(edge.luminanceEdges.notifyChange);
    EXPECT_TRUE(edge.alphaEdges.notifyChange);
}

TEST_F(KeyFilters, TheEdgeSwitchTurnedOnLastWins) {
    struct Case {
        bool luminance, alpha;
        bool changedAlpha; // else the luminance switch changed
        bool expectLuminance, expectAlpha;
    } const cases[] = {
        {true, true, true, false, true}, // transparency edges turned on: luminance edges go off
        {true, true, false, true, false}, // and the other way round
        {false, true, true, false, true}, // only one on: nothing changes
        {false, false, false, false, false},
    };
    // A fresh filter for each row, so a switch turned off by one row cannot leak into the next.
    for (const auto& entry : cases) {
        EdgeFilter edge;
        // Writing the values directly sends no notification. Both can therefore be on at once,
        // which is the state editEvent has to resolve.
        edge.luminanceEdges.value = entry.luminance;
        edge.alphaEdges.value = entry.alpha;
        EditEvent event;
        event.kind = EditEventKind::ItemChanged;
        // The event tells the filter which switch changed by the item's address. The cast gives
        // both branches the type EffectItem*, so detail holds a base pointer whichever switch is
        // picked.
        event.detail = entry.changedAlpha ? static_cast<EffectItem*>(&edge.alphaEdges) : &edge.luminanceEdges;
        // True means the event was the filter's to handle, not that something changed: the last
        // two rows alter no switch and still expect true.
        EXPECT_TRUE(edge.editEvent(event));
        EXPECT_EQ(edge.luminanceEdges.value, entry.expectLuminance);
        EXPECT_EQ(edge.alphaEdges.value, entry.expectAlpha);
    }
    // Through the framework's notification after the setting panel wrote the item, inside an edit
    // section: the switch turned off is marked for the panel and the colour window to show.
    auto edge = std::make_shared<EdgeFilter>();
    // The luminance switch starts on, as the item table above shows, so turning on alpha alone is
    // enough to have both on.
    edge->alphaEdges.value = true;
    Edit::UpdateSection section;
    edge->notifyItemChanged(&section, nullptr, edge, edge->alphaEdges, {});
    EXPECT_FALSE(edge->luminanceEdges.value);
    EXPECT_TRUE(section.refreshSettingValues);
    EXPECT_TRUE(section.updateColorWindow);
    // Only values changed, not the set of items, so the panel needs a refresh but no rebuild.
    EXPECT_FALSE(section.rebuildSetting);
    // A change that switches nothing off leaves the section as it was.
    Edit::UpdateSection untouched;
    // The first call already turned luminance off. The same change now finds nothing to switch
    // off, and a fresh section must stay unmarked.
    edge->notifyItemChanged(&untouched, nullptr, edge, edge->alphaEdges, {});
    EXPECT_FALSE(untouched.refreshSettingValues);
    EXPECT_FALSE(untouched.updateColorWindow);
    // Other events are not the edge filter's.
    EditEvent other;
    other.kind = EditEventKind::FramesChanged;
    EXPECT_FALSE(edge->editEvent(other));
}

TEST_F(KeyFilters, EveryItemSurvivesASection) {
    ChromaKeyFilter chroma;
    LuminanceKeyFilter luminance;
    ColorKeyFilter colorKey;
    EdgeFilter edge;
    // The list type is spelled out because the four pointers have different types, and a bare
    // braced list could not be deduced from them.
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&chroma, &luminance, &colorKey, &edge})
        FilterTest::expectRoundTrip(*effect);
}

} // namespace
