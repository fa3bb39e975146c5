// The wave deformation filters against their item tables.
#include "effects/deformation_filters.h"
#include "tests/effects/filter_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;

// Checks the ripple, raster and polar filters without drawing anything: each is built with its
// defaults, described as text and compared with a literal header and item table. A second test
// hands the same three types to a shared round-trip check through their base class. The tables are
// compared as ordered lists, so moving an item, or changing its name or one of its numbers, means
// changing the table here too.
class DeformationFilters : public BuiltinTest::Registry {};

TEST_F(DeformationFilters, HeadersAndItems) {
    RippleFilter ripple;
    EXPECT_EQ(describeHeader(ripple), "波紋|3|1|1|変形");
    EXPECT_EQ(describeItems(ripple), (Lines{
                                         "中心X|1|0|-5000|5000|0.1",
                                         "中心Y|1|0|-5000|5000|0.1",
                                         "幅|1|30|1|400|0.1",
                                         "高さ|1|15|-400|400|0.1",
                                         "速度|1|150|-2000|2000|0.1",
                                         "波紋数|0|0|0|100",
                                         "波紋間隔|0|0|0|100",
                                         "増幅減衰回数|0|0|-100|100",
                                     }));
    // The linked items are compared as pointers, so the list has to hold the addresses of this
    // very ripple's centre items, not those of another instance.
    EXPECT_EQ(*ripple.positionItems, (EffectItemNumber::LinkedItems{&ripple.centerX, &ripple.centerY}));

    RasterFilter raster;
    EXPECT_EQ(describeHeader(raster), "ラスター|3|1|1|変形");
    EXPECT_EQ(describeItems(raster), (Lines{
                                         "横幅|1|100|0|2000|1",
                                         "高さ|1|100|0|2000|1",
                                         "周期|1|1|-40|40|0.01",
                                         "縦ラスター|2|0",
                                         "ランダム振幅|2|0",
                                     }));

    PolarFilter polar;
    EXPECT_EQ(describeHeader(polar), "極座標変換|3|1|1|変形");
    EXPECT_EQ(describeItems(polar), (Lines{
                                        "中心幅|1|0|0|2000|1",
                                        "拡大率|1|100|100|800|0.01",
                                        "回転|1|0|-3600|3600|0.01",
                                        "渦巻|1|0|-8|8|0.001",
                                    }));
}

TEST_F(DeformationFilters, EveryItemSurvivesASection) {
    RippleFilter ripple;
    RasterFilter raster;
    PolarFilter polar;
    // The list type is spelled out because the three addresses have different types, from which a
    // plain braced list could not deduce one element type.
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&ripple, &raster, &polar})
        FilterTest::expectRoundTrip(*effect);
}

} // namespace
