// The displacement map and resize filters against their item tables, and the displacement's
// items shown by method.
#include "effects/displacement_filters.h"
#include "tests/effects/filter_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using BuiltinTest::optionsOf;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;

// Checks the displacement map and resize filters without drawing: each is built with its defaults,
// and its header and items are compared as text with literal tables. For the displacement filter
// the tests also follow its method item, whose value decides which of the deformation items
// updateItemState leaves visible. Both filters finally go through a shared round-trip check. The
// tables are ordered, so they have to change together with the filters' items.
class DisplacementFilters : public BuiltinTest::Registry {};

TEST_F(DisplacementFilters, HeadersItemsAndOptions) {
    DisplacementFilter displacement;
    EXPECT_EQ(describeHeader(displacement), "ディスプレイスメントマップ|3|1|1|変形");
    EXPECT_EQ(describeItems(displacement), (Lines{
                                               "X|1|0|-5000|5000|0.1",
                                               "Y|1|0|-5000|5000|0.1",
                                               "回転|1|0|-3600|3600|0.01",
                                               "サイズ|1|200|0|4000|1",
                                               "縦横比|1|0|-100|100|0.001",
                                               "ぼかし|1|5|0|1000|1",
                                               "変形X|1|0|-5000|5000|0.01",
                                               "変形Y|1|0|-5000|5000|0.01",
                                               "拡大変形|1|0|-5000|5000|0.01",
                                               "拡大縦横|1|0|-100|100|0.001",
                                               "回転変形|1|0|-5000|5000|0.01",
                                               "変形方法|8|移動変形",
                                               "マップの種類|15|円",
                                               "シーンの長さを合わせる|2|0",
                                               "元のサイズに合わせる|2|0",
                                           }));
    EXPECT_EQ(optionsOf(DisplacementFilter::methodList()),
              (BuiltinTest::Options{{0, "移動変形"}, {1, "拡大変形"}, {2, "回転変形"}}));
    EXPECT_TRUE(displacement.method.notifyChange);
    // The map item must point at this filter's own checkbox, since the comparison is by address.
    // An equal checkbox in another instance would not do.
    EXPECT_EQ(displacement.map.fitScene, &displacement.fitScene);
    EXPECT_EQ(*displacement.positionItems, (EffectItemNumber::LinkedItems{&displacement.x, &displacement.y}));

    ResizeFilter resize;
    EXPECT_EQ(describeHeader(resize), "リサイズ|3|1|1|変形");
    EXPECT_EQ(describeItems(resize), (Lines{
                                         "拡大率|1|100|0|10000|0.001",
                                         "X|1|100|0|10000|0.001",
                                         "Y|1|100|0|10000|0.001",
                                         "補間なし|2|0",
                                         "ピクセル数でサイズ指定|2|0",
                                     }));
}

TEST_F(DisplacementFilters, OnlyTheChosenMethodsItemsAreShown) {
    DisplacementFilter displacement;
    // Reads the flags afresh on each call, in the order move X, move Y, zoom, zoom aspect, turn,
    // so one helper serves before and after a change of method.
    auto shown = [&] {
        return std::vector<bool>{displacement.moveX.visible, displacement.moveY.visible, displacement.zoom.visible,
                                 displacement.zoomAspect.visible, displacement.turn.visible};
    };
    // Called for the default method too, so the first expectation tests the update itself and not
    // the flags a new filter starts with.
    displacement.updateItemState();
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, false, false, false}));
    // Writing the value directly is followed by an explicit update, after which the flags are
    // read. Method 1 shows the zoom pair and has to hide the two move items that method 0 had
    // shown.
    displacement.method.value = 1;
    displacement.updateItemState();
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, true, false}));
    // Going from 1 to 2 checks that the zoom items are hidden again, leaving turn as the one
    // deformation item shown.
    displacement.method.value = 2;
    displacement.updateItemState();
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, true}));
    // The other items stay shown whatever the method.
    EXPECT_TRUE(displacement.size.visible && displacement.blur.visible);
}

TEST_F(DisplacementFilters, EveryItemSurvivesASection) {
    DisplacementFilter displacement;
    ResizeFilter resize;
    // Both filters are locals that outlive the loop, so plain base pointers are enough. The
    // element type is named because the two addresses differ in type.
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&displacement, &resize})
        FilterTest::expectRoundTrip(*effect);
}

} // namespace
