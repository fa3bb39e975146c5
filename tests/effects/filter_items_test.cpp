// The items of the basic transform, transition, camera and scene-change effects, in order,
// against their tables.
#include "effects/basic_effects.h"
#include "effects/camera_effects.h"
#include "effects/fade_wipe_filters.h"
#include "effects/scene_change.h"
#include "tests/effects/builtin_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using BuiltinTest::optionsOf;
using Lines = std::vector<std::string>;

// Takes its setup from the registry fixture; the effects themselves are constructed directly in
// the tests, so the lines show the values a new instance starts with.
class FilterItems : public BuiltinTest::Registry {};

// A number item's line reads as name, kind, starting value, lowest value, highest value and step.
// The lists are compared whole, so a reordered, added or missing item fails as surely as a changed
// range.
TEST_F(FilterItems, BasicTransformEffects) {
    BasicMove move;
    EXPECT_EQ(describeItems(move),
              (Lines{"X|1|0|-100000|100000|0.01", "Y|1|0|-100000|100000|0.01", "Z|1|0|-100000|100000|0.01"}));
    // The three axes must also be reachable as one group, which the item lines alone would not
    // show.
    EXPECT_EQ(move.positionItems->size(), 3u);
    EXPECT_EQ(describeItems(BasicScale()), (Lines{
                                               "拡大率|1|100|0|10000|0.001",
                                               "X|1|100|0|10000|0.001",
                                               "Y|1|100|0|10000|0.001",
                                               "Z|1|100|0|10000|0.001",
                                           }));
    EXPECT_EQ(describeItems(BasicAlpha()), (Lines{"透明度|1|0|0|100|0.01"}));
    EXPECT_EQ(describeItems(BasicAngle()),
              (Lines{"X|1|0|-3600|3600|0.01", "Y|1|0|-3600|3600|0.01", "Z|1|0|-3600|3600|0.01"}));
    // The four margins step in whole units, unlike the finer steps of the other transforms here;
    // the last line is a check item, which shows just its kind and its state, 0 for off.
    EXPECT_EQ(describeItems(BasicExpand()), (Lines{
                                                "上|1|0|0|4000|1",
                                                "下|1|0|0|4000|1",
                                                "左|1|0|0|4000|1",
                                                "右|1|0|0|4000|1",
                                                "塗りつぶし|2|0",
                                            }));
    EXPECT_EQ(describeItems(BasicInvert()), (Lines{
                                                "上下反転|2|0",
                                                "左右反転|2|0",
                                                "輝度反転|2|0",
                                                "色相反転|2|0",
                                                "透明度反転|2|0",
                                            }));
}

// Covers the items, the choices of the transition list and the flags of the transition table,
// which must be kept in step when a transition is added.
TEST_F(FilterItems, SceneChange) {
    SceneChange change;
    EXPECT_EQ(describeItems(change), (Lines{
                                         "種類|8|クロスフェード",
                                         "角度|1|0|0|360|1",
                                         "分割数|1|5|2|1000|1",
                                         "ぼかし|1|2|0|100|1",
                                         "縦方向|2|0",
                                         "反転|2|0",
                                         "縦横比固定|2|1",
                                     }));
    // The transition item must have its change notification switched on; its description line does
    // not include this.
    EXPECT_TRUE(change.transition.notifyChange);
    // Each option is checked as a number with its label. An item stores the number, so renumbering
    // would change what an existing value selects even if the labels stayed the same.
    EXPECT_EQ(optionsOf(SceneChange::transitionList()),
              (BuiltinTest::Options{
                  {0, "クロスフェード"}, {1, "暗転"},        {2, "ホワイトアウト"}, {3, "スライス"},
                  {4, "ランダムライン"}, {5, "スライド"},    {6, "押し出し"},       {7, "スワップ"},
                  {8, "縮小回転"},       {9, "回転"},        {10, "キューブ回転"},  {11, "放射ブラー"},
                  {12, "ぼかし"},        {13, "ワイプ(円)"}, {14, "ワイプ(四角)"},  {15, "ワイプ(時計)"},
                  {16, "ワイプ(横)"},    {17, "ワイプ(縦)"}, {18, "ワイプ(星型)"},  {19, "ワイプ(ハート)"}}));
    // Gathers the flags first, so that one comparison covers their values, their order and the
    // number of rows. There are 13 rows against 20 options, whose last seven, 13 to 19, are the
    // wipes.
    std::vector<int> flags;
    for (const auto& row : SceneChange::transitions()) flags.push_back(row.flags);
    EXPECT_EQ(flags, (std::vector<int>{0, 0, 0, 37, 36, 3, 33, 33, 1, 33, 33, 0, 0}));
    // Checked on its own because no row of the table holds this value.
    EXPECT_EQ(SceneChange::WipeFlags, 17);
    // A second scene change shares the list of the first.
    EXPECT_EQ(SceneChange().transition.list, change.transition.list);
}

// The starting values differ between effects that share an item name or range, so each class is
// compared with its own table.
TEST_F(FilterItems, CameraLightsBloomAndOptions) {
    EXPECT_EQ(describeItems(CameraLight()), (Lines{
                                                "緯度|1|0|-3600|3600|0.01",
                                                "経度|1|0|-3600|3600|0.01",
                                                "傾き|1|0|-3600|3600|0.01",
                                                "明るさ|1|50|0|200|0.01",
                                                "色|7|ffffff",
                                            }));
    EXPECT_EQ(describeItems(CameraLightAmbient()), (Lines{"明るさ|1|50|0|200|0.01", "色|7|ffffff"}));
    EXPECT_EQ(describeItems(CameraLightBloom()), (Lines{"強さ|1|100|0|500|0.1", "拡散|1|400|0|2000|1"}));
    EXPECT_EQ(describeItems(MaterialSetting()), (Lines{"光沢度|1|70|0|100|1"}));
    EXPECT_EQ(describeItems(CameraOption()), (Lines{"オブジェクトの向き|8|標準", "裏面を表示しない|2|0"}));
    // The numbers are not row positions: the second entry is 3, so code that sets this item must
    // pass 3 and not 1.
    EXPECT_EQ(optionsOf(CameraOption::orientationList()), (BuiltinTest::Options{{0, "標準"}, {3, "カメラの方を向く"}}));
}

// The wipe repeats the fade's two time items with the same ranges and starting values, so a change
// to them in one effect needs checking in the other.
TEST_F(FilterItems, FadeAndWipe) {
    EXPECT_EQ(describeItems(FadeFilter()), (Lines{"イン|1|0.5|0|10|0.01", "アウト|1|0.5|0|10|0.01"}));
    WipeFilter wipe;
    EXPECT_EQ(describeItems(wipe), (Lines{
                                       "イン|1|0.5|0|10|0.01",
                                       "アウト|1|0.5|0|10|0.01",
                                       "ぼかし|1|2|0|100|1",
                                       "ワイプの種類|8|ワイプ(円)",
                                       "縦横比固定|2|1",
                                       "反転(イン)|2|0",
                                       "反転(アウト)|2|0",
                                   }));
    // Compares addresses, not contents: a separate list with the same labels would fail. The lines
    // above show just the selected label, so they could not tell the two apart.
    EXPECT_EQ(wipe.wipeType.list, &transitionChoiceList());
}

} // namespace
