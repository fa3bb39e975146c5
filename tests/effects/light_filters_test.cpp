// The light filters against their item tables.
#include "effects/light_filters.h"
#include "tests/effects/filter_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using BuiltinTest::optionsOf;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;
using Options = BuiltinTest::Options;

// Pins the names, categories, items and option lists of the six light filters by comparing their
// string descriptions with literal tables. No picture is drawn here; the render tests depend on
// the same starting values and option numbers, so a change to a table usually has to be carried
// over to them. A second test runs the six filters through the shared round trip check.
class LightFilters : public BuiltinTest::Registry {};

TEST_F(LightFilters, HeadersItemsAndOptions) {
    GlowFilter glow;
    EXPECT_EQ(describeHeader(glow), "グロー|3|1|1|光効果");
    // The render tests count on these starting values when they leave an item alone: strength 40,
    // angle 25 and threshold 80 enter their references as 40 * 0.01, 25 degrees and 0.8.
    EXPECT_EQ(describeItems(glow), (Lines{
                                       "強さ|1|40|0|500|0.01",
                                       "拡散|1|50|0|500|1",
                                       "角度|1|25|-3600|3600|0.01",
                                       "しきい値|1|80|0|200|0.1",
                                       "比率|1|100|0|100|0.1",
                                       "ぼかし|1|1|0|50|1",
                                       "形状|8|クロス(4本)",
                                       "光色|14|",
                                       "光成分のみ|2|0",
                                       "サイズ固定|2|0",
                                   }));
    // The shape item starts on option 1, not 0, as its label in the table above shows. The render
    // tests write these numbers straight into shape.value: 0 for the halo, 2 for the six-ray
    // cross, 6 for the line.
    EXPECT_EQ(optionsOf(GlowFilter::shapeList()), (Options{{0, "通常"},
                                                           {1, "クロス(4本)"},
                                                           {2, "クロス(6本)"},
                                                           {3, "クロス(8本)"},
                                                           {4, "クロス(10本)"},
                                                           {5, "クロス(12本)"},
                                                           {6, "ライン"}}));

    BloomFilter bloom;
    EXPECT_EQ(describeHeader(bloom), "発光|3|1|1|光効果");
    // The spread starts at 250 and cannot go below 10, unlike the glow's, which reaches 0. There
    // is thus no setting in range that leaves the bloom without growth, unless the size is fixed.
    EXPECT_EQ(describeItems(bloom), (Lines{
                                        "強さ|1|100|0|500|0.1",
                                        "拡散|1|250|10|1000|1",
                                        "しきい値|1|80|0|200|0.1",
                                        "拡散速度|1|0|0|60|1",
                                        "光色|14|",
                                        "サイズ固定|2|0",
                                    }));

    FlashFilter flash;
    EXPECT_EQ(describeHeader(flash), "閃光|3|1|1|光効果");
    EXPECT_EQ(describeItems(flash), (Lines{
                                        "強さ|1|100|0|100|0.1",
                                        "X|1|0|-2000|2000|0.1",
                                        "Y|1|0|-2000|2000|0.1",
                                        "合成モード|8|前方に合成",
                                        "光色|14|",
                                        "サイズ固定|2|0",
                                    }));
    // The render tests select the composition by these numbers, and use option 2, the light alone,
    // as the reference for the other two.
    EXPECT_EQ(optionsOf(FlashFilter::compositionList()),
              (Options{{0, "前方に合成"}, {1, "後方に合成"}, {2, "光成分のみ"}}));

    DiffusionFilter diffusion;
    EXPECT_EQ(describeHeader(diffusion), "拡散光|3|1|1|光効果");
    EXPECT_EQ(describeItems(diffusion), (Lines{"強さ|1|50|0|100|0.1", "拡散|1|12|0|500|1", "サイズ固定|2|0"}));

    LightFilter light;
    EXPECT_EQ(describeHeader(light), "ライト|3|1|1|光効果");
    // The ratio is the one signed share among these filters: it runs from -100 to 100 and starts
    // at 0, where the inner and the outer light both have full weight.
    EXPECT_EQ(describeItems(light), (Lines{
                                        "強さ|1|100|0|300|0.1",
                                        "拡散|1|25|0|500|1",
                                        "比率|1|0|-100|100|0.1",
                                        "逆光|2|0",
                                        "色|7|ffffff",
                                    }));

    ColorShiftFilter shift;
    EXPECT_EQ(describeHeader(shift), "色ずれ|3|1|1|光効果");
    // The angle starts at 90, which moves the channels sideways. With the starting angle a shift
    // therefore widens the picture and leaves its height alone.
    EXPECT_EQ(describeItems(shift), (Lines{
                                        "ずれ幅|1|5|0|2000|0.1",
                                        "角度|1|90|-3600|3600|0.01",
                                        "強さ|1|100|0|100|1",
                                        "色ずれの種類|8|赤緑A",
                                    }));
    // The order carries meaning: value modulo 3 gives the pair of channels and values below 3 are
    // the A kinds. The colour shift's render tests compute with both, so an option inserted in the
    // middle would break them.
    EXPECT_EQ(optionsOf(ColorShiftFilter::kindList()),
              (Options{{0, "赤緑A"}, {1, "赤青A"}, {2, "緑青A"}, {3, "赤緑B"}, {4, "赤青B"}, {5, "緑青B"}}));
}

TEST_F(LightFilters, EveryItemSurvivesASection) {
    GlowFilter glow;
    BloomFilter bloom;
    FlashFilter flash;
    DiffusionFilter diffusion;
    LightFilter light;
    ColorShiftFilter shift;
    // A filter added to this group has to be added to this list by hand, or its items go without
    // the round trip check. The explicit element type lets pointers to different filters share one
    // list.
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&glow, &bloom, &flash, &diffusion, &light, &shift})
        FilterTest::expectRoundTrip(*effect);
}

} // namespace
