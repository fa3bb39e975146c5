// The audio filters against their item tables.
#include "effects/audio_filters.h"
#include "tests/effects/filter_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;

class AudioFilters : public BuiltinTest::Registry {};

TEST_F(AudioFilters, HeadersAndItems) {
    AudioFadeFilter fade;
    EXPECT_EQ(describeHeader(fade), "音量フェード|3|2|2|音声効果");
    EXPECT_EQ(describeItems(fade), (Lines{"イン|1|0.5|0|10|0.01", "アウト|1|0.5|0|10|0.01"}));

    AudioMonoFilter mono;
    EXPECT_EQ(describeHeader(mono), "モノラル化|3|2|2|音声効果");
    EXPECT_EQ(describeItems(mono), (Lines{"比率|1|0|-100|100|0.01"}));

    AudioVolume volume;
    EXPECT_EQ(describeHeader(volume), "音量調整|3|2|2|音声効果");
    EXPECT_EQ(describeItems(volume), (Lines{"音量|1|100|0|1000|0.01", "左右|1|0|-100|100|0.01"}));
}

TEST_F(AudioFilters, EveryItemSurvivesASection) {
    AudioFadeFilter fade;
    AudioMonoFilter mono;
    AudioVolume volume;
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&fade, &mono, &volume})
        FilterTest::expectRoundTrip(*effect);
}

} // namespace
