// The items of the output stages and the control objects, in order, against their tables.
#include "effects/camera_control.h"
#include "effects/object_controls.h"
#include "effects/simple_outputs.h"
#include "effects/standard_outputs.h"
#include "tests/effects/builtin_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using BuiltinTest::optionsOf;
using Lines = std::vector<std::string>;

// Adds nothing to the registry set-up. Just the prototype test reads service; the others build
// their effects directly.
class OutputControlItems : public BuiltinTest::Registry {};

// In a numeric line the starting value comes third, followed by the lower and upper bounds: 拡大率
// starts at 100 within 0 to 10000. The lists are compared as whole vectors, so a moved, missing or
// extra item fails too.
const Lines placementLines{
    "X|1|0|-100000|100000|0.01",   "Y|1|0|-100000|100000|0.01",   "Z|1|0|-100000|100000|0.01",
    "中心X|1|0|-5000|5000|0.01",   "中心Y|1|0|-5000|5000|0.01",   "中心Z|1|0|-5000|5000|0.01",
    "X軸回転|1|0|-3600|3600|0.01", "Y軸回転|1|0|-3600|3600|0.01", "Z軸回転|1|0|-3600|3600|0.01",
    "拡大率|1|100|0|10000|0.001",  "縦横比|1|0|-100|100|0.001",   "透明度|1|0|0|100|0.01",
    "合成モード|8|通常",
};

TEST_F(OutputControlItems, StandardOutputStages) {
    VideoOutput video;
    EXPECT_EQ(describeItems(video), placementLines);
    ASSERT_NE(video.positionItems, nullptr);
    EXPECT_EQ(*video.positionItems, (EffectItemNumber::LinkedItems{&video.x, &video.y, &video.z}));
    // Compares addresses: X must lead to the very list the effect publishes, not to an equal copy.
    EXPECT_EQ(video.x.linkedItems(), video.positionItems);
    // Every instance finds its own group, not the first one's.
    VideoOutput other;
    // The linked list holds addresses of the effect's own items, so sharing it between instances
    // would tie this Z to the X and Y of video.
    EXPECT_EQ(other.z.linkedItems(), &other.positionList);
    EXPECT_EQ(video.zoomItem, &video.zoom);
    EXPECT_EQ(video.blendMode.list, &blendModeList());

    MovieOutput movie;
    // The movie stage has the same placement items in the same order, with its volume after them,
    // so a change to placementLines is a change for both stages.
    Lines movieLines = placementLines;
    movieLines.push_back("音量|1|100|0|1000|0.01");
    EXPECT_EQ(describeItems(movie), movieLines);

    AudioOutput audio;
    EXPECT_EQ(describeItems(audio), (Lines{"音量|1|100|0|1000|0.01", "左右|1|0|-100|100|0.01"}));

    // Each option pairs a number with its text. The pairs are compared in order, so renumbering or
    // moving one fails even if the texts stay the same.
    EXPECT_EQ(optionsOf(blendModeList()), (BuiltinTest::Options{{0, "通常"},
                                                                {1, "加算"},
                                                                {2, "減算"},
                                                                {3, "乗算"},
                                                                {4, "スクリーン"},
                                                                {5, "オーバーレイ"},
                                                                {6, "比較(明)"},
                                                                {7, "比較(暗)"},
                                                                {8, "輝度"},
                                                                {9, "色差"},
                                                                {10, "陰影"},
                                                                {11, "明暗"},
                                                                {12, "差分"}}));
}

TEST_F(OutputControlItems, GroupTimeAndPartialFilterControls) {
    // Compared with the placement items a group has no centre, aspect, transparency or blend mode;
    // it ends with the number of layers it governs.
    GroupControl group;
    EXPECT_EQ(describeItems(group), (Lines{
                                        "X|1|0|-100000|100000|0.01",
                                        "Y|1|0|-100000|100000|0.01",
                                        "Z|1|0|-100000|100000|0.01",
                                        "X軸回転|1|0|-3600|3600|0.01",
                                        "Y軸回転|1|0|-3600|3600|0.01",
                                        "Z軸回転|1|0|-3600|3600|0.01",
                                        "拡大率|1|100|0|10000|0.001",
                                        "対象レイヤー数|12|0|0|1000",
                                    }));
    EXPECT_EQ(group.zoomItem, nullptr); // the group gives its anchors no zoom
    // getLayerRange must return the item itself, so that a change made in the item is seen through
    // it.
    EXPECT_EQ(&group.getLayerRange(), &group.layerRange);

    GroupAudioControl audio;
    EXPECT_EQ(describeItems(audio),
              (Lines{"音量|1|100|0|1000|0.01", "左右|1|0|-100|100|0.01", "対象レイヤー数|12|0|0|1000"}));

    // Both counts start at 1, their lower bound, so a control plays its span once and skips no
    // frame until they are raised.
    TimeControl time;
    EXPECT_EQ(describeItems(time), (Lines{
                                       "位置|1|0|0|100|0.001",
                                       "繰り返し|0|1|1|100",
                                       "コマ落ち|0|1|1|100",
                                       "対象レイヤー数|12|0|0|1000",
                                   }));

    PartEffect part;
    EXPECT_EQ(describeItems(part), (Lines{
                                       "X|1|0|-5000|5000|1",
                                       "Y|1|0|-5000|5000|1",
                                       "回転|1|0|-3600|3600|0.01",
                                       "サイズ|1|100|0|4000|1",
                                       "縦横比|1|0|-100|100|0.01",
                                       "ぼかし|1|0|0|1000|1",
                                       "マスクの種類|15|円",
                                       "シーンの長さを合わせる|2|0",
                                       "マスクの反転|2|0",
                                   }));
    // The mask points at the effect's own checkbox instead of keeping a second value, and the
    // pointer holds for as long as the effect lives.
    EXPECT_EQ(part.mask.fitScene, &part.fitScene);
    EXPECT_EQ(part.positionItems->size(), 2u);
}

TEST_F(OutputControlItems, TheTimeControlPrototypeRunsThroughTheWholeSpan) {
    auto& define = service->findEffect("時間制御(オブジェクト)");
    // static_cast checks nothing, so this holds only while the name is registered for a
    // TimeControl.
    auto& position = static_cast<TimeControl&>(*define.prototype).position;
    EXPECT_EQ(position.movement(), linearSpeedMovement);
    // The text gives the two point values and then the name of the movement: the position goes
    // from 0 to 100 across the object, which is why a control with the default setting maps each
    // frame to itself.
    EXPECT_EQ(position.toString(), "0.000,100.000,直線移動(時間制御),0");
    // A new instance starts from its constructor's defaults; the prototype's values reach new
    // objects through the default setting.
    auto fresh = define.createEffect();
    // One value and no movement: without the default setting the position would rest at 0 instead
    // of running through the span.
    EXPECT_EQ(static_cast<TimeControl&>(*fresh).position.toString(), "0.000");
}

TEST_F(OutputControlItems, SimpleAndParticleOutputs) {
    SimpleOutput simple;
    // This stage works in the plane: no Z and no rotation, and its X and Y bounds of 10000 are a
    // tenth of those of the standard stages.
    EXPECT_EQ(describeItems(simple), (Lines{
                                         "X|1|0|-10000|10000|1",
                                         "Y|1|0|-10000|10000|1",
                                         "拡大率|1|100|0|10000|0.001",
                                         "透明度|1|0|0|100|0.01",
                                         "合成モード|8|通常",
                                     }));
    EXPECT_EQ(simple.positionList.size(), 2u);

    ParticleOutput particle;
    EXPECT_EQ(describeItems(particle), (Lines{
                                           "X|1|0|-100000|100000|0.01",
                                           "Y|1|0|-100000|100000|0.01",
                                           "Z|1|0|-100000|100000|0.01",
                                           "出力頻度|1|20|0|500|0.1",
                                           "出力速度|1|400|0|20000|0.1",
                                           "加速度|1|0|-20000|20000|0.1",
                                           "出力方向|1|0|-3600|3600|0.01",
                                           "拡散角度|1|30|0|360|0.01",
                                           "透過率|1|0|0|100|0.01",
                                           "透過速度|1|0|-200|200|0.01",
                                           "拡大率|1|100|0|10000|0.001",
                                           "拡大速度|1|0|-1000|1000|0.001",
                                           "回転角|1|0|-3600|3600|0.01",
                                           "回転速度|1|0|-10|10|0.01",
                                           "重力|1|0|-2000|2000|0.01",
                                           "生存時間|1|0|0|600|0.1",
                                           "移動範囲の座標からランダムに出力|2|0",
                                           "出力方向の基準を移動方向にする|2|0",
                                           "回転角の基準を移動方向にする|2|0",
                                           "3Dランダム回転|2|0",
                                           "合成モード|8|通常",
                                       }));
    // Null although the list has a 拡大率 line: owning such an item does not set the pointer by
    // itself.
    EXPECT_EQ(particle.zoomItem, nullptr);
    const auto* figure = particle.getDefaultInputEffect();
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->getName(), "図形");
}

TEST_F(OutputControlItems, CameraControl) {
    CameraControl camera;
    EXPECT_EQ(describeItems(camera), (Lines{
                                         "X|1|0|-100000|100000|0.01",
                                         "Y|1|0|-100000|100000|0.01",
                                         "Z|1|-1024|-100000|100000|0.01",
                                         "目標X|1|0|-100000|100000|0.01",
                                         "目標Y|1|0|-100000|100000|0.01",
                                         "目標Z|1|0|-100000|100000|0.01",
                                         "目標レイヤー|1|0|0|1000|1",
                                         "傾き|1|0|-3600|3600|0.01",
                                         "視野角|1|0|0|120|0.01",
                                         "対象レイヤー数|12|0|0|1000",
                                     }));
    // For both items 0 is in range and has a text of its own, so the number 0 stands for a special
    // choice rather than an amount.
    EXPECT_STREQ(camera.targetLayer.zeroLabel(), "---");
    EXPECT_STREQ(camera.fieldOfView.zeroLabel(), "既定値");
    EXPECT_EQ(camera.targetList.size(), 3u);
    EXPECT_EQ(camera.targetX.linkedItems(), &camera.targetList);
    // The target layer's own position items stay out of the effect's list.
    EXPECT_EQ(describeItems(camera).size(), 10u);
    // The layer item keeps its own linked X, Y and Z next to targetX to targetZ, so the two sets
    // must not be mixed up.
    EXPECT_EQ(camera.targetLayer.ownItems.size(), 3u);
    EXPECT_FALSE(camera.targetLayer.x.visible);
    EXPECT_EQ(camera.targetLayer.z.linkedItems(), &camera.targetLayer.positionItems);
    // The camera holds usable values before any control call: the eye takes the starting Z of
    // -1024, and with the target at 0 the distance is 0 - (-1024) = 1024.
    EXPECT_FLOAT_EQ(camera.camera.get().eye[2], -1024.0f);
    EXPECT_FLOAT_EQ(camera.camera.get().distance, 1024.0f);
    EXPECT_EQ(camera.menuKind, EffectMedia::Camera);
}

} // namespace
