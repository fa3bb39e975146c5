// The blur filters against their item tables.
#include "effects/blur_filters.h"
#include "tests/effects/filter_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;

// Pins down what five blur filters declare, without filtering an image. One test turns the header
// and items of each freshly built filter into text and compares it with literals; the other sends
// the same five types through a round trip. Each test builds its own filters, so neither depends
// on the other having run.
class BlurFilters : public BuiltinTest::Registry {};

// Items are compared as ordered lists, so swapping two of them fails just as a changed default
// does. EXPECT lets the remaining filters be checked after a mismatch.
TEST_F(BlurFilters, HeadersAndItems) {
    BokashiFilter blur;
    EXPECT_EQ(describeHeader(blur), "ぼかし|3|1|1|ぼかし");
    EXPECT_EQ(describeItems(blur), (Lines{
                                       "範囲|1|5|0|1000|1",
                                       "縦横比|1|0|-100|100|0.01",
                                       "光の強さ|1|0|0|60|0.1",
                                       "サイズ固定|2|0",
                                   }));

    // The list check compares addresses: a separate list with equal entries would fail.
    BokehFilter bokeh;
    EXPECT_EQ(describeHeader(bokeh), "レンズブラー|3|1|1|ぼかし");
    EXPECT_EQ(describeItems(bokeh), (Lines{
                                        "範囲|1|5|0|1000|1",
                                        "光の強さ|1|32|0|60|0.1",
                                        "形状|8|円",
                                        "サイズ固定|2|0",
                                    }));
    // The shapes are the entries of the shared figure list.
    EXPECT_EQ(bokeh.shape.list, &figureChoiceList());

    // The range ends at 80 here: samples move up to range/100 towards the centre, and at 80 a
    // 100-pixel side already grows to 100 / (1 - 0.8) = 500.
    BlurFilter radial;
    EXPECT_EQ(describeHeader(radial), "放射ブラー|3|1|1|ぼかし");
    EXPECT_EQ(describeItems(radial), (Lines{
                                         "範囲|1|20|0|80|0.01",
                                         "X|1|0|-2000|2000|0.1",
                                         "Y|1|0|-2000|2000|0.1",
                                         "サイズ固定|2|0",
                                     }));

    BlurDirectionFilter direction;
    EXPECT_EQ(describeHeader(direction), "方向ブラー|3|1|1|ぼかし");
    EXPECT_EQ(describeItems(direction), (Lines{"範囲|1|20|0|1000|1", "角度|1|50|-3600|3600|0.01", "サイズ固定|2|0"}));

    // Unlike the four filters above, this one has no サイズ固定 item.
    BorderBlurFilter border;
    EXPECT_EQ(describeHeader(border), "境界ぼかし|3|1|1|ぼかし");
    EXPECT_EQ(describeItems(border),
              (Lines{"範囲|1|5|0|1000|1", "縦横比|1|0|-100|100|0.01", "透明度の境界をぼかす|2|0"}));
}

// The list's element type is spelled out because pointers to five different classes give the loop
// no common type to deduce.
TEST_F(BlurFilters, EveryItemSurvivesASection) {
    BokashiFilter blur;
    BokehFilter bokeh;
    BlurFilter radial;
    BlurDirectionFilter direction;
    BorderBlurFilter border;
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&blur, &bokeh, &radial, &direction, &border})
        FilterTest::expectRoundTrip(*effect);
}

} // namespace
