// The animation filters with fixed items against their item tables.
#include "effects/animation_filters.h"
#include "tests/effects/filter_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;

class AnimationFilters : public BuiltinTest::Registry {};

TEST_F(AnimationFilters, HeadersAndItems) {
    QuakeFilter quake;
    EXPECT_EQ(describeHeader(quake), "振動|3|1|1|アニメーション効果");
    EXPECT_EQ(describeItems(quake), (Lines{
                                        "X|1|10|-500|500|1",
                                        "Y|1|10|-500|500|1",
                                        "Z|1|0|-500|500|1",
                                        "周期|1|1|1|100|1",
                                        "ランダムに強さを変える|2|1",
                                        "複雑に振動|2|0",
                                    }));

    ScriptEdit script;
    EXPECT_EQ(describeHeader(script), "スクリプト制御|3|1|1|アニメーション効果");
    EXPECT_EQ(describeItems(script), (Lines{"スクリプト|4|"}));
}

TEST_F(AnimationFilters, EveryItemSurvivesASection) {
    QuakeFilter quake;
    ScriptEdit script;
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&quake, &script}) FilterTest::expectRoundTrip(*effect);
}

} // namespace
