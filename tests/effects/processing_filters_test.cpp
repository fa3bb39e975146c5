// The processing filters against their item tables.
#include "effects/processing_filters.h"
#include "tests/effects/filter_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using BuiltinTest::optionsOf;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;
using Options = BuiltinTest::Options;

class ProcessingFilters : public BuiltinTest::Registry {};

// Filters are built directly here, so the lines show a new filter's state. Items compare as whole
// strings in order, so moving an item fails as surely as changing one. The third field is the
// starting value: the render tests rely on 12 for the mosaic and 20 for the noise reduction's
// threshold.
TEST_F(ProcessingFilters, HeadersItemsAndOptions) {
    ShapeFilter sharpen;
    EXPECT_EQ(describeHeader(sharpen), "シャープ|3|1|1|加工");
    EXPECT_EQ(describeItems(sharpen), (Lines{"強さ|1|50|0|800|0.1", "範囲|1|5|0|100|1"}));

    NoiseReductionFilter reduction;
    EXPECT_EQ(describeHeader(reduction), "ノイズ除去|3|1|1|加工");
    EXPECT_EQ(describeItems(reduction), (Lines{"強さ|1|100|0|100|0.1", "範囲|1|2|1|8|1", "しきい値|1|20|0|200|1"}));

    DeinterlaceFilter deinterlace;
    EXPECT_EQ(describeHeader(deinterlace), "インターレース解除|3|1|1|加工");
    EXPECT_EQ(describeItems(deinterlace), (Lines{"解除方法|8|奇数"}));
    // The render tests write these numbers straight into `method.value`: 0 keeps the even rows and
    // rebuilds the odd ones, 1 does the reverse, 2 blends every row.
    EXPECT_EQ(optionsOf(DeinterlaceFilter::methodList()), (Options{{0, "奇数"}, {1, "偶数"}, {2, "二重化"}}));

    NoiseFilter noise;
    EXPECT_EQ(describeHeader(noise), "ノイズ|3|1|1|加工");
    EXPECT_EQ(describeItems(noise), (Lines{
                                        "強さ|1|100|0|200|0.1",
                                        "速度X|1|0|-800|800|0.1",
                                        "速度Y|1|0|-800|800|0.1",
                                        "変化速度|1|0|0|800|0.1",
                                        "周期X|1|1|0|100|0.01",
                                        "周期Y|1|1|0|100|0.01",
                                        "しきい値|1|0|0|100|0.1",
                                        "シード|0|0|0|100",
                                        "合成モード|8|アルファ値と乗算",
                                        "ノイズの種類|8|Type1",
                                    }));
    EXPECT_EQ(optionsOf(NoiseFilter::blendList()), (Options{{0, "アルファ値と乗算"}, {1, "明るさと乗算"}}));
    // Values count from 0 while the labels count from 1, so "Type4" is kind 3 in the render test's
    // NoiseReference. A type inserted in the middle would shift every number after it.
    EXPECT_EQ(optionsOf(NoiseFilter::kindList()),
              (Options{{0, "Type1"}, {1, "Type2"}, {2, "Type3"}, {3, "Type4"}, {4, "Type5"}, {5, "Type6"}}));

    MosaicFilter mosaic;
    EXPECT_EQ(describeHeader(mosaic), "モザイク|3|1|1|加工");
    EXPECT_EQ(describeItems(mosaic), (Lines{"サイズ|1|12|1|2000|1"}));
}

TEST_F(ProcessingFilters, EveryItemSurvivesASection) {
    ShapeFilter sharpen;
    NoiseReductionFilter reduction;
    DeinterlaceFilter deinterlace;
    NoiseFilter noise;
    MosaicFilter mosaic;
    // The list holds plain pointers to the locals above, which own the filters and outlive the
    // loop.
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&sharpen, &reduction, &deinterlace, &noise, &mosaic})
        FilterTest::expectRoundTrip(*effect);
}

} // namespace
