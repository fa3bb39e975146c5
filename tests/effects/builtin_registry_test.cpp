// The registry after start-up without scripts or aliases: the 8 built-in movements and the 77
// built-in effects, numbered in their fixed order, with the header of every effect.
#include "effect/effect_base.h"
#include "effects/blur_filters.h"
#include "effects/builtin_movements.h"
#include "effects/clip_filters.h"
#include "effects/default_effects.h"
#include "effects/key_filters.h"
#include "foundation/exception.h"
#include "tests/effects/builtin_test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace Effect;

// Adds nothing to the base fixture but a suite name of its own. The base SetUp installs the test
// lists and a recording message box, then acquires a registry with the built-in phases, so a test
// may replace its registry without touching the next test.
class StartUpRegistry : public BuiltinTest::Registry {};

// "order|movement|key" for a movement, "order|key|role|media|menu kind|label" for an effect.
const std::vector<std::string> golden{
    "0|movement|移動無し",
    "1|movement|再生範囲",
    "2|movement|直線移動",
    "3|movement|直線移動(時間制御)",
    "4|movement|補間移動",
    "5|movement|補間移動(時間制御)",
    "6|movement|ランダム移動",
    "7|movement|瞬間移動",
    "8|動画ファイル|1|3|3|",
    "9|画像ファイル|1|1|1|",
    "10|音声ファイル|1|2|2|",
    "11|テキスト|1|1|1|",
    "12|図形|1|1|1|",
    "13|シーン|1|3|3|",
    "14|フレームバッファ|1|1|1|",
    "15|直前オブジェクト|1|1|1|",
    "16|標準描画|2|1|1|",
    "17|音声再生|2|2|2|",
    "18|映像再生|2|3|3|",
    "19|基本出力|2|1|1|",
    "20|パーティクル出力|2|1|1|",
    "21|部分フィルタ|4|1|1|",
    "22|グループ制御|4|1|1|オブジェクト制御",
    "23|グループ制御(音声)|4|2|2|オブジェクト制御",
    "24|カメラ制御|4|1|4|オブジェクト制御",
    "25|時間制御(オブジェクト)|4|3|5|オブジェクト制御",
    "26|音声波形表示|1|1|1|カスタムオブジェクト",
    "27|色調補正|3|1|1|色調整",
    "28|グラデーション|3|1|1|色調整",
    "29|単色化|3|1|1|色調整",
    "30|特定色域変換|3|1|1|色調整",
    "31|クリッピング|3|1|1|クリッピング",
    "32|斜めクリッピング|3|1|1|クリッピング",
    "33|扇クリッピング|3|1|1|クリッピング",
    "34|マスク|3|1|1|クリッピング",
    "35|ぼかし|3|1|1|ぼかし",
    "36|レンズブラー|3|1|1|ぼかし",
    "37|放射ブラー|3|1|1|ぼかし",
    "38|方向ブラー|3|1|1|ぼかし",
    "39|境界ぼかし|3|1|1|ぼかし",
    "40|グロー|3|1|1|光効果",
    "41|発光|3|1|1|光効果",
    "42|閃光|3|1|1|光効果",
    "43|拡散光|3|1|1|光効果",
    "44|ライト|3|1|1|光効果",
    "45|色ずれ|3|1|1|光効果",
    "46|縁取り|3|1|1|装飾",
    "47|ドロップシャドウ|3|1|1|装飾",
    "48|凸エッジ|3|1|1|装飾",
    "49|クロマキー|3|1|1|抽出",
    "50|ルミナンスキー|3|1|1|抽出",
    "51|カラーキー|3|1|1|抽出",
    "52|エッジ抽出|3|1|1|抽出",
    "53|波紋|3|1|1|変形",
    "54|ラスター|3|1|1|変形",
    "55|極座標変換|3|1|1|変形",
    "56|ディスプレイスメントマップ|3|1|1|変形",
    "57|リサイズ|3|1|1|変形",
    "58|シャープ|3|1|1|加工",
    "59|ノイズ除去|3|1|1|加工",
    "60|インターレース解除|3|1|1|加工",
    "61|ノイズ|3|1|1|加工",
    "62|モザイク|3|1|1|加工",
    "63|オフスクリーン描画|3|1|1|",
    "64|画像ループ|3|1|1|配置",
    "65|オブジェクト分割|3|1|1|配置",
    "66|フェード|3|1|1|切り替え効果",
    "67|ワイプ|3|1|1|切り替え効果",
    "68|シーンチェンジ|4|1|5|シーンチェンジ",
    "69|振動|3|1|1|アニメーション効果",
    "70|スクリプト制御|3|1|1|アニメーション効果",
    "71|並行光源(カメラ制御)|3|4|4|カメラ制御",
    "72|環境光(カメラ制御)|3|4|4|カメラ制御",
    "73|ライトブルーム(カメラ制御)|3|4|4|カメラ制御",
    "74|材質設定(カメラ制御)|3|1|1|カメラ制御",
    "75|カメラ制御オプション|3|1|1|カメラ制御",
    "76|座標|3|1|1|基本効果",
    "77|拡大率|3|1|1|基本効果",
    "78|透明度|3|1|1|基本効果",
    "79|回転|3|1|1|基本効果",
    "80|領域拡張|3|1|1|基本効果",
    "81|反転|3|1|1|基本効果",
    "82|音量フェード|3|2|2|音声効果",
    "83|モノラル化|3|2|2|音声効果",
    "84|音量調整|3|2|2|音声効果",
};

// Movements and effects live in two separate maps but share one run of order numbers, so both are
// merged into one map keyed by that number. Walking it afterwards gives the rows in registration
// order, however the source maps are sorted. A number used twice would keep just its first row,
// because emplace ignores an existing key, and the comparison with the golden list would then
// fail.
TEST_F(StartUpRegistry, HoldsEveryBuiltinInItsOrderWithItsHeader) {
    std::map<int, std::string> rows;
    for (const auto& [name, define] : service->movementMap)
        rows.emplace(define.order, std::to_string(define.order) + "|movement|" + name);
    for (auto& [name, define] : service->effectMap) {
        auto& effect = *define.prototype;
        EXPECT_EQ(name, effect.name);
        // The header is held twice, in the definition and in the prototype, and the two copies
        // have to agree while nothing overrides the menu.
        EXPECT_EQ(define.label, effect.label); // no stored menu settings
        EXPECT_EQ(define.getMenuKind(), effect.menuKind);
        rows.emplace(define.order, std::to_string(define.order) + "|" + name + "|" + std::to_string(int(effect.role)) +
                                       "|" + std::to_string(int(effect.media)) + "|" +
                                       std::to_string(int(effect.menuKind)) + "|" + effect.label);
    }
    std::vector<std::string> actual;
    for (const auto& [order, row] : rows) actual.push_back(row);
    EXPECT_EQ(actual, golden);
    // Numbering starts at 0 and the last row is 84, so the counter stands at 85: 8 movements plus
    // 77 effects. Adding a built-in means changing this count, the golden rows behind it and the
    // menu sizes further down.
    EXPECT_EQ(service->registrationCount, 85);
    // Start-up must stay silent: a message box raised during registration would have been recorded
    // here.
    EXPECT_TRUE(box->requests.empty());
}

// The effects the render engine, the model and the panels treat specially say so by their kind;
// every other built-in is ordinary, so no name decides how an effect renders, edits or is shown.
TEST_F(StartUpRegistry, TheSpecialEffectsCarryTheirKind) {
    // Ten names with a kind of their own. An effect given a special kind has to be entered here,
    // since a name that is missing from the map is expected to be Ordinary.
    const std::map<std::string, EffectKind> special = {
        {"グループ制御", EffectKind::GroupControl},
        {"カメラ制御", EffectKind::CameraControl},
        {"時間制御(オブジェクト)", EffectKind::TimeControl},
        {"グループ制御(音声)", EffectKind::GroupAudioControl},
        {"基本出力", EffectKind::BasicOutput},
        {"標準描画", EffectKind::StandardDrawing},
        {"フレームバッファ", EffectKind::FrameBuffer},
        {"動画ファイル", EffectKind::MovieSource},
        {"シーン", EffectKind::SceneSource},
        {"テキスト", EffectKind::TextSource},
    };
    for (auto& [name, define] : service->effectMap) {
        const auto found = special.find(name);
        const EffectKind expected = found == special.end() ? EffectKind::Ordinary : found->second;
        EXPECT_EQ(define.prototype->kind, expected) << name;
        // A new instance is built separately from the prototype, so its kind is checked apart.
        EXPECT_EQ(define.createEffect()->kind, expected) << name; // instances keep it
    }
    // The output a video source gets follows the kinds.
    EXPECT_STREQ(service->getOutputEffect(service->findEffect("フレームバッファ")).prototype->name, "基本出力");
    // The figure is not in the map above, so it stands for the ordinary case: standard drawing,
    // where the frame buffer gets the basic output.
    EXPECT_STREQ(service->getOutputEffect(service->findEffect("図形")).prototype->name, "標準描画");
}

// Compares addresses, not contents: looking an effect up by its C++ type and by its registered
// name must reach the same prototype object. An equal copy would fail, and so would a name
// registered for another class.
TEST_F(StartUpRegistry, PrototypesBorrowedByOtherEffects) {
    EXPECT_EQ(service->getDefaultEffect<BokashiFilter>().get(), service->findEffect("ぼかし").prototype.get());
    EXPECT_EQ(service->getDefaultEffect<BlurFilter>().get(), service->findEffect("放射ブラー").prototype.get());
    EXPECT_EQ(service->getDefaultEffect<ChromaKeyFilter>().get(), service->findEffect("クロマキー").prototype.get());
    EXPECT_EQ(service->getDefaultEffect<AngleClipFilter>().get(),
              service->findEffect("扇クリッピング").prototype.get());
    EXPECT_EQ(service->getDefaultEffect<LineClipFilter>().get(),
              service->findEffect("斜めクリッピング").prototype.get());
}

TEST_F(StartUpRegistry, ABorrowedPrototypeThatIsMissingFails) {
    // A blur that failed to register: only the borrowers fail.
    EffectService::Phases phases;
    // The movements are registered as usual, so the effects are the one part of the registry that
    // differs from a normal start.
    phases.builtinMovements = &registerBuiltinMovements;
    phases.firstEffects = [](EffectService& registry) { registry.registerEffect<BlurFilter>(); };
    // The handle from SetUp is released before the next registry is acquired. TearDown later
    // releases the replacement through the same member.
    service.reset();
    service = RegistryTest::acquireRegistry(phases);
    // The one registered type is still found, which shows that the failure below belongs to the
    // missing type and not to the registry as a whole.
    EXPECT_NE(service->getDefaultEffect<BlurFilter>(), nullptr);
    // A try block is used in place of EXPECT_THROW because the message is examined too. FAIL
    // leaves the test at once if no exception arrives.
    try {
        service->getDefaultEffect<BokashiFilter>();
        FAIL();
    } catch (const System::Exception& error) {
        std::string text = error.what();
        // The message has to name the problem, the missing type and the function that looked for
        // it. Substring searches leave the wording around these three free to change.
        EXPECT_NE(text.find("default effect not found"), std::string::npos);
        EXPECT_NE(text.find("Effect::BokashiFilter"), std::string::npos);
        EXPECT_NE(text.find("Effect::EffectService::getDefaultEffect"), std::string::npos);
    }
    EXPECT_THROW(service->getDefaultEffect<ChromaKeyFilter>(), System::Exception);
}

TEST_F(StartUpRegistry, TheObjectAndFilterMenus) {
    std::vector<std::string> objectMenu, filterMenu;
    // With Any for both media nothing is filtered out by media. The expected names follow the
    // registration order, and the vector comparison makes that order part of the check. The
    // particle output is listed although its header has the output role, while the other four
    // outputs are absent.
    for (auto* define : service->getEffectList(EffectRole::ObjectMenu, EffectMedia::Any, EffectMedia::Any))
        objectMenu.push_back(define->getName());
    for (auto* define : service->getEffectList(EffectRole::FilterMenu, EffectMedia::Any, EffectMedia::Any))
        filterMenu.push_back(define->getName());
    EXPECT_EQ(objectMenu,
              (std::vector<std::string>{"動画ファイル", "画像ファイル", "音声ファイル", "テキスト", "図形", "シーン",
                                        "フレームバッファ", "直前オブジェクト", "パーティクル出力", "部分フィルタ",
                                        "グループ制御", "グループ制御(音声)", "カメラ制御", "時間制御(オブジェクト)",
                                        "音声波形表示", "シーンチェンジ"}));
    // 77 - 9 - 5 - 6 = 57, which is the number of golden rows with role 3: 41 in the rows 27 to 67
    // and 16 in the rows 69 to 84.
    EXPECT_EQ(filterMenu.size(), 77u - 9u - 5u - 6u); // all but the sources, outputs and controls
    EXPECT_EQ(filterMenu.front(), "色調補正");
    EXPECT_EQ(filterMenu.back(), "音量調整");
    // Each label appears once, at the place where the registration order first meets it: the
    // object controls at row 22, the audio effects last at row 82. Effects with an empty label add
    // no entry.
    EXPECT_EQ(service->getAliasList(),
              (std::vector<std::string>{"オブジェクト制御", "カスタムオブジェクト", "色調整", "クリッピング", "ぼかし",
                                        "光効果", "装飾", "抽出", "変形", "加工", "配置", "切り替え効果",
                                        "シーンチェンジ", "アニメーション効果", "カメラ制御", "基本効果", "音声効果"}));
}

} // namespace
