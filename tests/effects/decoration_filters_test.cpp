// The decoration filters against their item tables.
#include "effects/decoration_filters.h"
#include "tests/effects/filter_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;

// The tests compare each filter's text description with literal strings and then round-trip its
// items, so renaming, reordering or changing the range of an item fails here.
class DecorationFilters : public BuiltinTest::Registry {};

TEST_F(DecorationFilters, HeadersAndItems) {
    BorderFilter border;
    EXPECT_EQ(describeHeader(border), "縁取り|3|1|1|装飾");
    // A numeric item reads name, kind, default, minimum, maximum, step: サイズ starts at 5 and runs
    // from 0 to 500 in steps of 1.
    EXPECT_EQ(describeItems(border), (Lines{"サイズ|1|5|0|500|1", "ぼかし|1|5|0|100|1", "縁色|7|ffffff"}));

    DropShadowFilter shadow;
    EXPECT_EQ(describeHeader(shadow), "ドロップシャドウ|3|1|1|装飾");
    EXPECT_EQ(describeItems(shadow), (Lines{
                                         "X|1|-40|-1000|1000|1",
                                         "Y|1|24|-1000|1000|1",
                                         "濃さ|1|40|0|100|0.1",
                                         "拡散|1|10|0|500|1",
                                         "影色|7|000000",
                                         "影を別オブジェクトで描画|2|0",
                                     }));

    BevelFilter bevel;
    EXPECT_EQ(describeHeader(bevel), "凸エッジ|3|1|1|装飾");
    EXPECT_EQ(describeItems(bevel), (Lines{"幅|1|4|0|100|1", "高さ|1|1|0|3|0.01", "角度|1|45|-3600|3600|0.01"}));
}

TEST_F(DecorationFilters, EveryItemSurvivesASection) {
    BorderFilter border;
    DropShadowFilter shadow;
    BevelFilter bevel;
    // The list's type is spelled out because the three pointers have different types, from which
    // no common element type could be deduced.
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&border, &shadow, &bevel})
        FilterTest::expectRoundTrip(*effect);
}

} // namespace
