// The arrangement filters against their item tables.
#include "effects/arrangement_filters.h"
#include "tests/effects/filter_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;

class ArrangementFilters : public BuiltinTest::Registry {};

TEST_F(ArrangementFilters, HeadersAndItems) {
    TempDraw offscreen;
    EXPECT_EQ(describeHeader(offscreen), "オフスクリーン描画|3|1|1|");
    EXPECT_TRUE(offscreen.items.empty());

    ImageLoop loop;
    EXPECT_EQ(describeHeader(loop), "画像ループ|3|1|1|配置");
    EXPECT_EQ(describeItems(loop), (Lines{
                                       "横回数|1|1|1|100|1",
                                       "縦回数|1|1|1|100|1",
                                       "オフセットX|1|0|-10000|10000|0.001",
                                       "オフセットY|1|0|-10000|10000|0.001",
                                       "個別オブジェクト|2|0",
                                   }));

    ObjectDivide divide;
    EXPECT_EQ(describeHeader(divide), "オブジェクト分割|3|1|1|配置");
    EXPECT_EQ(describeItems(divide), (Lines{"横分割数|1|10|1|100|1", "縦分割数|1|10|1|100|1"}));
}

TEST_F(ArrangementFilters, EveryItemSurvivesASection) {
    TempDraw offscreen;
    ImageLoop loop;
    ObjectDivide divide;
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&offscreen, &loop, &divide})
        FilterTest::expectRoundTrip(*effect);
}

} // namespace
