// The clipping and mask filters against their item tables.
#include "effects/clip_filters.h"
#include "tests/effects/filter_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;

class ClipFilters : public BuiltinTest::Registry {};

TEST_F(ClipFilters, HeadersAndItems) {
    ClipFilter clip;
    EXPECT_EQ(describeHeader(clip), "クリッピング|3|1|1|クリッピング");
    EXPECT_EQ(describeItems(clip), (Lines{
                                       "上|1|0|0|4000|1",
                                       "下|1|0|0|4000|1",
                                       "左|1|0|0|4000|1",
                                       "右|1|0|0|4000|1",
                                       "中心の位置を変更|2|0",
                                   }));

    LineClipFilter line;
    EXPECT_EQ(describeHeader(line), "斜めクリッピング|3|1|1|クリッピング");
    EXPECT_EQ(describeItems(line), (Lines{
                                       "中心X|1|0|-5000|5000|0.1",
                                       "中心Y|1|0|-5000|5000|0.1",
                                       "角度|1|0|-3600|3600|0.01",
                                       "ぼかし|1|1|0|2000|1",
                                       "幅|1|0|-2000|2000|1",
                                   }));
    EXPECT_EQ(*line.positionItems, (EffectItemNumber::LinkedItems{&line.centerX, &line.centerY}));

    AngleClipFilter fan;
    EXPECT_EQ(describeHeader(fan), "扇クリッピング|3|1|1|クリッピング");
    EXPECT_EQ(describeItems(fan), (Lines{
                                      "中心X|1|0|-5000|5000|0.1",
                                      "中心Y|1|0|-5000|5000|0.1",
                                      "基準角|1|0|-3600|3600|0.01",
                                      "範囲角|1|90|-360|360|0.01",
                                      "ぼかし|1|1|0|2000|1",
                                      "基準角を中央にする|2|0",
                                  }));
    EXPECT_EQ(*fan.positionItems, (EffectItemNumber::LinkedItems{&fan.centerX, &fan.centerY}));

    MaskFilter mask;
    EXPECT_EQ(describeHeader(mask), "マスク|3|1|1|クリッピング");
    EXPECT_EQ(describeItems(mask), (Lines{
                                       "X|1|0|-5000|5000|0.1",
                                       "Y|1|0|-5000|5000|0.1",
                                       "回転|1|0|-3600|3600|0.01",
                                       "サイズ|1|100|0|4000|1",
                                       "縦横比|1|0|-100|100|0.01",
                                       "ぼかし|1|0|0|1000|1",
                                       "マスクの種類|15|円",
                                       "シーンの長さを合わせる|2|0",
                                       "マスクの反転|2|0",
                                       "元のサイズに合わせる|2|0",
                                   }));
    EXPECT_EQ(*mask.positionItems, (EffectItemNumber::LinkedItems{&mask.x, &mask.y}));
    EXPECT_EQ(mask.mask.figure, 1);
    EXPECT_EQ(mask.mask.scene, -1);
    EXPECT_EQ(mask.mask.fitScene, &mask.fitScene);
}

TEST_F(ClipFilters, EveryItemSurvivesASection) {
    ClipFilter clip;
    LineClipFilter line;
    AngleClipFilter fan;
    MaskFilter mask;
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&clip, &line, &fan, &mask})
        FilterTest::expectRoundTrip(*effect);
}

} // namespace
