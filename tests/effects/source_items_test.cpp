// The items of the source effects, in order, against their tables.
#include "effects/image_sources.h"
#include "effects/movie_sources.h"
#include "effects/scene_sources.h"
#include "effects/text_input.h"
#include "effects/wave_image_input.h"
#include "tests/effects/builtin_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using BuiltinTest::optionsOf;
using Lines = std::vector<std::string>;

// Builds source effects with their defaults, turns their items into one text line per item with
// describeItems, and compares the whole list with the expected one. The comparison is of ordered
// vectors, so an added, dropped, moved or reworded item fails. Facts the lines don't show, such as
// visibility, change notification and media kind, are then read from the members directly. Nothing
// is set on an effect before the checks, so the expected values are those its construction gives.
class SourceItems : public BuiltinTest::Registry {};

TEST_F(SourceItems, MovieAndAudioFileSources) {
    MovieLoad movie;
    EXPECT_EQ(describeItems(movie), (Lines{
                                        "再生位置|1|0|0|100000|0.001",
                                        "再生速度|1|100|-2000|2000|0.01",
                                        "ファイル|6|",
                                        "トラック|0|0|0|0",
                                        "ループ再生|2|0",
                                        "音声付き|200|0|0|1",
                                        "YUV|19|",
                                    }));
    // The play position starts with the play range: two values.
    EXPECT_EQ(movie.playPositionItem.movement(), movieRangeMovement);
    // The text form puts both values first, with three decimals, then the movement's name, then a
    // number.
    EXPECT_EQ(movie.playPositionItem.toString(), "0.000,0.000,再生範囲,0");
    // Hidden, yet its row stands in the list above: hiding an item does not take it out of what
    // describeItems reports.
    EXPECT_FALSE(movie.trackItem.visible);
    EXPECT_TRUE(movie.playSpeedItem.notifyChange && movie.fileItem.notifyChange && movie.trackItem.notifyChange);
    EXPECT_EQ(static_cast<int>(movie.mediaKind), 1);
    // Compares addresses: the pointer must lead to this effect's own track item, not to an equal
    // one elsewhere.
    EXPECT_EQ(movie.track, &movie.trackItem);

    AudioLoad audio;
    // These are the first five rows of the movie list in the same order, so a change to a row both
    // sources have needs an edit in both tables.
    EXPECT_EQ(describeItems(audio), (Lines{
                                        "再生位置|1|0|0|100000|0.001",
                                        "再生速度|1|100|-2000|2000|0.01",
                                        "ファイル|6|",
                                        "トラック|0|0|0|0",
                                        "ループ再生|2|0",
                                    }));
    EXPECT_EQ(static_cast<int>(audio.mediaKind), 2);
}

TEST_F(SourceItems, ImageAndFigureSources) {
    ImageLoad image;
    EXPECT_EQ(describeItems(image), (Lines{
                                        "ファイル|6|",
                                        "表示番号|1|0|0|10000|1",
                                        "連番ファイル|2|0",
                                    }));
    EXPECT_FALSE(image.displayNumber.visible);
    EXPECT_TRUE(image.numberedFiles.notifyChange);

    FigureLoad figure;
    EXPECT_EQ(describeItems(figure), (Lines{
                                         "図形の種類|13|円",
                                         "サイズ|1|100|0|4000|1",
                                         "縦横比|1|0|-100|100|0.01",
                                         "ライン幅|1|4000|0|4000|1",
                                         "色|7|ffffff",
                                         "角を丸くする|2|0",
                                     }));
    EXPECT_EQ(figure.figure.key, 1);
    // An ASSERT, as the next line reads element 0: with an empty filter list the test has to stop
    // here rather than index past the end.
    ASSERT_EQ(figure.figure.filter->size(), 1u);
    EXPECT_EQ((*figure.figure.filter)[0].description, "SvgFile (*.svg)");
}

TEST_F(SourceItems, SceneFrameBufferAndPreviousObjectSources) {
    SceneLoad scene;
    EXPECT_EQ(describeItems(scene), (Lines{
                                        "再生位置|1|0|0|100000|0.001",
                                        "再生速度|1|100|-2000|2000|0.01",
                                        "シーン|11|0|0|1000000",
                                        "ループ再生|2|0",
                                    }));
    EXPECT_EQ(scene.playPositionItem.movement(), movieRangeMovement);
    EXPECT_TRUE(scene.sceneItem.notifyChange);
    // The scene list has a シーン row where the movie list has a file row, and the file pointer is
    // null. Code that reaches a file through it has to check first.
    EXPECT_EQ(scene.file, nullptr);

    FrameLoad frame;
    EXPECT_EQ(describeItems(frame), (Lines{"アルファチャンネルを維持|2|1", "フレームバッファをクリア|2|0"}));
    EXPECT_TRUE(BeforeObjectLoad().items.empty());
}

TEST_F(SourceItems, WaveformDisplay) {
    WaveImageInput wave;
    // The position row has 20000 where the movie, audio and scene rows have 100000, so it can't be
    // copied from them.
    EXPECT_EQ(describeItems(wave), (Lines{
                                       "横幅|1|800|10|4000|1",
                                       "高さ|1|400|10|4000|1",
                                       "再生位置|1|0|0|20000|0.001",
                                       "再生速度|1|100|-2000|2000|0.01",
                                       "音量|1|100|0|1000|0.01",
                                       "ファイル|6|",
                                       "波形の色|7|ffffff",
                                       "波形のプリセット|18|",
                                       "スペクトラム表示|3|0",
                                       "ミラー表示|3|0",
                                       "横解像度|0|0|0|4000",
                                       "縦解像度|0|0|0|4000",
                                       "横スペース|0|0|0|100",
                                       "縦スペース|0|0|0|100",
                                   }));
    EXPECT_STREQ(wave.horizontalSpace.zeroLabel, "---");
    // Matches to within a few units in the last place, so the edge has to be 0.333 itself: 1.0f /
    // 3 is about 0.0003 away and would fail.
    EXPECT_FLOAT_EQ(wave.spectrum.left, 0.333f);
    EXPECT_FLOAT_EQ(wave.mirror.right, 1.0f);
    EXPECT_EQ(static_cast<int>(wave.mediaKind), 2);
    const auto& presets = WaveImageInput::presets();
    // Stops the test unless there are five presets, because the checks below read index 2 and
    // index 4, the last one.
    ASSERT_EQ(presets.size(), 5u);
    EXPECT_STREQ(presets[2].name, "Type3");
    EXPECT_EQ(presets[2].horizontalResolution, 32);
    EXPECT_TRUE(presets[4].mirror);
}

TEST_F(SourceItems, TextSource) {
    TextInput text;
    EXPECT_EQ(describeItems(text), (Lines{
                                       "サイズ|1|40|1|1000|0.01",
                                       "字間|1|0|-100|100|0.01",
                                       "行間|1|0|-100|100|0.01",
                                       "表示速度|1|0|0|100|0.01",
                                       "フォント|16|Noto Serif", // the default family
                                       "文字色|7|ffffff",
                                       "影・縁色|7|000000",
                                       "文字装飾|9|標準文字",
                                       "文字揃え|9|左寄せ[上]",
                                       "B|3|0",
                                       "I|3|0",
                                       "テキスト|4|",
                                       "文字毎に個別オブジェクト|2|0",
                                       "移動座標上に表示|2|0",
                                       "オブジェクトの長さを自動調節|2|0",
                                   }));
    EXPECT_EQ(optionsOf(TextInput::decorationList()), (BuiltinTest::Options{{0, "標準文字"},
                                                                            {1, "影付き文字"},
                                                                            {2, "影付き文字(薄)"},
                                                                            {3, "縁取り文字"},
                                                                            {4, "縁取り文字(細)"},
                                                                            {5, "縁取り文字(太)"},
                                                                            {6, "縁取り文字(角)"}}));
    // The numbers follow a grid. From 0 to 8 they are 3 * row + column, with rows 上, 中, 下 and
    // columns 左, 中央, 右: 右寄せ[中] is 3 * 1 + 2 = 5. From 9 on they are 9 + 3 * column + place, with
    // columns 右, 中, 左 and places 上, 中央, 下: 縦書 下寄[中] is 9 + 3 * 1 + 2 = 14. The steady image tests
    // pick alignments by these labels through fromString, so they rely on the spelling too.
    EXPECT_EQ(optionsOf(TextInput::alignmentList()), (BuiltinTest::Options{{0, "左寄せ[上]"},
                                                                           {1, "中央揃え[上]"},
                                                                           {2, "右寄せ[上]"},
                                                                           {3, "左寄せ[中]"},
                                                                           {4, "中央揃え[中]"},
                                                                           {5, "右寄せ[中]"},
                                                                           {6, "左寄せ[下]"},
                                                                           {7, "中央揃え[下]"},
                                                                           {8, "右寄せ[下]"},
                                                                           {9, "縦書 上寄[右]"},
                                                                           {10, "縦書 中央[右]"},
                                                                           {11, "縦書 下寄[右]"},
                                                                           {12, "縦書 上寄[中]"},
                                                                           {13, "縦書 中央[中]"},
                                                                           {14, "縦書 下寄[中]"},
                                                                           {15, "縦書 上寄[左]"},
                                                                           {16, "縦書 中央[左]"},
                                                                           {17, "縦書 下寄[左]"}}));
    // The four buttons share one row.
    EXPECT_FLOAT_EQ(text.decoration.right, 0.4f);
    // Equal to the right edge of decoration, so the two buttons meet without gap or overlap. Bold
    // then starts at 0.8 and italic ends the row at 1.0.
    EXPECT_FLOAT_EQ(text.alignment.left, 0.4f);
    EXPECT_FLOAT_EQ(text.bold.left, 0.8f);
    EXPECT_FLOAT_EQ(text.italic.right, 1.0f);
    int notifying = 0;
    // The flag adds 1 when set and 0 otherwise, so the sum counts the notifying items. It changes
    // when one item starts or stops notifying, but does not tell which.
    for (const auto* item : text.items) notifying += item->notifyChange;
    EXPECT_EQ(notifying, 4); // display speed, text, per character, fit length
    // These indices are numbers from the option list above: 5 is 縁取り文字(太) and 6 is 縁取り文字(角), the
    // one expected without round joins. An entry inserted ahead of them would shift what is
    // checked here.
    EXPECT_FLOAT_EQ(TextInput::decorations()[5].borderWidth, 0.225f);
    EXPECT_FALSE(TextInput::decorations()[6].roundJoins);
    EXPECT_TRUE(TextInput::alignments()[9].vertical);
}

} // namespace
