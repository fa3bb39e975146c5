// The colour adjustment filters against their item tables.
#include "effects/color_filters.h"
#include "tests/effects/filter_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using BuiltinTest::optionsOf;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;

// Checks the headers, items, defaults and option lists of the four colour adjustment filters, and
// that their items survive being written and read back. The filters are built directly and nothing
// is drawn.
class ColorFilters : public BuiltinTest::Registry {};

// The item lines are compared in order and in number, so a new item or a changed place has to be
// entered here as well.
TEST_F(ColorFilters, HeadersItemsAndOptions) {
    ColorFilter correction;
    EXPECT_EQ(describeHeader(correction), "色調補正|3|1|1|色調整");
    EXPECT_EQ(describeItems(correction), (Lines{
                                             "明るさ|1|100|0|200|0.01",
                                             "コントラスト|1|100|0|200|0.01",
                                             "色相|1|0|-3600|3600|0.01",
                                             "輝度|1|100|0|200|0.01",
                                             "彩度|1|100|0|200|0.01",
                                             "飽和する|2|1",
                                         }));
    EXPECT_TRUE(correction.saturate.visible);

    GradationFilter gradation;
    EXPECT_EQ(describeHeader(gradation), "グラデーション|3|1|1|色調整");
    EXPECT_EQ(describeItems(gradation), (Lines{
                                            "強さ|1|100|0|100|0.1",
                                            "中心X|1|0|-5000|5000|0.1",
                                            "中心Y|1|0|-5000|5000|0.1",
                                            "角度|1|0|-3600|3600|0.01",
                                            "幅|1|100|0|2000|1",
                                            "合成モード|8|通常",
                                            "形状|8|線形",
                                            "開始色|14|ffffff",
                                            "終了色|14|",
                                        }));
    // Compared by address: the linked items must be this instance's own centre, X before Y.
    EXPECT_EQ(*gradation.positionItems, (EffectItemNumber::LinkedItems{&gradation.centerX, &gradation.centerY}));
    // The item must refer to the shared list of blend modes itself, not to a list with equal
    // entries.
    EXPECT_EQ(gradation.blendMode.list, &blendModeList());
    // Pins the number behind each shape as well as its name. Code that sets the shape by its raw
    // value depends on these numbers.
    EXPECT_EQ(optionsOf(GradationFilter::shapeList()),
              (BuiltinTest::Options{{0, "線形"}, {1, "円形"}, {2, "矩形"}, {3, "凸形"}}));
    // The end colour's line above stops after the kind; the flag confirms that this means no
    // colour.
    EXPECT_TRUE(gradation.endColor.none);

    MonochromeFilter monochrome;
    EXPECT_EQ(describeHeader(monochrome), "単色化|3|1|1|色調整");
    EXPECT_EQ(describeItems(monochrome), (Lines{"強さ|1|100|0|100|0.1", "色|7|ffffff", "輝度を保持する|2|1"}));

    ColorChangeFilter change;
    EXPECT_EQ(describeHeader(change), "特定色域変換|3|1|1|色調整");
    // The colour before is likewise empty at first, while the colour after starts as white.
    EXPECT_EQ(describeItems(change), (Lines{
                                         "色相範囲|1|16|0|256|1",
                                         "彩度範囲|1|96|0|256|1",
                                         "境界補正|1|1|0|8|1",
                                         "変換前の色|14|",
                                         "変換後の色|14|ffffff",
                                         "色彩補正|2|0",
                                     }));
}

TEST_F(ColorFilters, EveryItemSurvivesASection) {
    ColorFilter correction;
    GradationFilter gradation;
    MonochromeFilter monochrome;
    ColorChangeFilter change;
    // One loop serves the four classes through their base. The list type is written out because
    // the pointer types differ.
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&correction, &gradation, &monochrome, &change})
        FilterTest::expectRoundTrip(*effect);
}

} // namespace
