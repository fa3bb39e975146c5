// The block menu's commands and the effect clipboard: where pasted filters go and which fit,
// copies against the chain's own instances, resetting an effect, and folding every block.
#include "tests/ui/settings/setting_panel_fixture.h"

#include "effect/effect_base.h"
#include "effect/effect_item_value.h"
#include "model/edit_command.h"

#include <gtest/gtest.h>

namespace {

using SettingTest::SettingPanel;

// Runs the block menu's commands on placed objects and checks the chain by effect name, the
// panel's clipboard and the undo count. For a 図形 object the chain also holds 標準描画 at index 1,
// which shares block 0 with the source, so a later block n stands for effects[n + 1]. Commands
// that change the chain rebuild the blocks, which is why blocks are fetched by index for each
// command and not kept.
TEST_F(SettingPanel, PastedFiltersGoFirstOnTheSourceBlockAndBehindAFilterBlockInClipboardOrder) {
    struct Case {
        std::size_t block;
        std::vector<std::string> after;
    };
    // From block 0 the pair lands at index 2, ahead of both blurs. Block 1 is the first blur at
    // index 2, so there the pair starts at index 3.
    const Case cases[] = {
        {0, {"図形", "標準描画", "発光", "クロマキー", "ぼかし", "ぼかし"}},
        {1, {"図形", "標準描画", "ぼかし", "発光", "クロマキー", "ぼかし"}},
    };
    int layer = 0;
    for (const auto& c : cases) {
        auto object = show(place(layer++, 0, 99, {"図形", "ぼかし", "ぼかし"}));
        // Filled by hand, so the paste is tested apart from the copy commands.
        panel->clipboard = {instanceOf("発光"), instanceOf("クロマキー")};
        const auto before = steps();
        block(c.block).pasteEffect();
        EXPECT_EQ(chain(*object), c.after) << c.block;
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(panel->blocks.size(), c.after.size() - 1) << "rebuilt";
        EXPECT_EQ(panel->clipboard.size(), 2u) << "kept for another paste";
    }
}

TEST_F(SettingPanel, OnlyFiltersThatFitTheObjectsMediaArePasted) {
    struct Case {
        const char* source;
        const char* filter;
        bool pasted;
        // Negative means the filter keeps its own kind; a value from 0 up is cast to a media kind
        // and written over it.
        int media = -1; // the copied filter's media kind, when not its own
    };
    const Case cases[] = {
        {"音声ファイル", "ぼかし", false},
        {"音声ファイル", "音量調整", true},
        {"図形", "音量調整", false},
        {"図形", "並行光源(カメラ制御)", false},
        {"画像ファイル", "図形", false}, // not a filter
        {"音声ファイル", "音量調整", true, 3}, // a filter for video and audio fits either
        {"図形", "ぼかし", true, 3},
        {"カメラ制御", "並行光源(カメラ制御)", true}, // camera filters only behind a camera control
    };
    int layer = 0;
    for (const auto& c : cases) {
        auto object = show(place(layer++, 0, 99, {c.source}));
        // Counting from the placed length means a case need not know what its source brings along:
        // ぼかし on 音声ファイル leaves the count as it was, 音量調整 raises it by one.
        const auto count = object->effects.size();
        auto copied = instanceOf(c.filter);
        if (c.media >= 0) copied->media = static_cast<Effect::EffectMedia>(c.media);
        panel->clipboard = {copied};
        block(0).pasteEffect();
        EXPECT_EQ(object->effects.size(), count + (c.pasted ? 1 : 0)) << c.source << " + " << c.filter;
    }
}

TEST_F(SettingPanel, CopyAfterHoldsTheChainsOwnEffectsSoAPasteTakesTheirLaterValues) {
    auto object = show(place(0, 0, 99, {"図形", "ぼかし", "発光"}));
    // Block 1 is effects[2], so the clipboard takes effects[2] and effects[3], in chain order.
    block(1).copyAfterEffect();
    ASSERT_EQ(panel->clipboard.size(), 2u);
    EXPECT_EQ(panel->clipboard[0], object->effects[2]) << "the instance itself";
    Effect::EffectItemCheck* check = nullptr;
    for (auto* item : object->effects[2]->items)
        if (auto* typed = dynamic_cast<Effect::EffectItemCheck*>(item)) check = typed;
    ASSERT_TRUE(check);
    // Flips whatever value is there, so the test does not depend on the item's default.
    const std::string changed = check->toString() == "1" ? "0" : "1";
    check->fromString(changed);
    // Block 2 is 発光 at index 3, so the pasted pair takes indices 4 and 5.
    block(2).pasteEffect();
    ASSERT_EQ(chain(*object), (std::vector<std::string>{"図形", "標準描画", "ぼかし", "発光", "ぼかし", "発光"}));
    const auto& original = object->effects[3];
    const auto& pasted = object->effects[5];
    EXPECT_NE(pasted, original) << "a paste makes new effects";
    for (std::size_t i = 0; i < pasted->items.size(); ++i)
        EXPECT_EQ(pasted->items[i]->toString(), original->items[i]->toString()) << i;
}

TEST_F(SettingPanel, CopyMakesAFreshCopyWithTheSwitchesAndCutRemovesInOneStep) {
    auto object = show(place(0, 0, 99, {"図形", "ぼかし", "発光"}));
    object->effects[3]->disable = true;
    // Unlike copyAfterEffect, this puts a new instance on the clipboard, yet the disable switch
    // comes along.
    block(2).copyEffect();
    ASSERT_EQ(panel->clipboard.size(), 1u);
    EXPECT_NE(panel->clipboard[0], object->effects[3]);
    EXPECT_TRUE(panel->clipboard[0]->disable);
    // A refused copy must not empty the clipboard either: the entry from the copy above is still
    // counted.
    block(0).copyEffect();
    EXPECT_EQ(panel->clipboard.size(), 1u) << "the source block copies nothing";

    const auto before = steps();
    // The cut effect replaces the earlier clipboard entry instead of joining it, so the size stays
    // 1 while the name becomes ぼかし.
    block(1).cutEffect();
    EXPECT_EQ(chain(*object), (std::vector<std::string>{"図形", "標準描画", "発光"}));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(panel->clipboard.size(), 1u);
    EXPECT_EQ(std::string(panel->clipboard[0]->name), "ぼかし");
    block(0).cutEffect();
    EXPECT_EQ(chain(*object).size(), 3u) << "the first block is never cut";
    // One undo brings the blur back, so the refused cut in between cannot have left a step of its
    // own.
    undo->undo();
    EXPECT_EQ(chain(*object), (std::vector<std::string>{"図形", "標準描画", "ぼかし", "発光"}));
}

TEST_F(SettingPanel, CutAfterTakesThisAndEveryLaterEffect) {
    auto object = show(place(0, 0, 99, {"図形", "ぼかし", "発光", "クロマキー"}));
    // Block 2 is 発光 at index 3; it goes together with クロマキー at index 4, and the clipboard keeps
    // their order.
    block(2).cutAfterEffect();
    EXPECT_EQ(chain(*object), (std::vector<std::string>{"図形", "標準描画", "ぼかし"}));
    ASSERT_EQ(panel->clipboard.size(), 2u);
    EXPECT_EQ(std::string(panel->clipboard[1]->name), "クロマキー");
}

TEST_F(SettingPanel, ResettingAnEffectKeepsItsSwitches) {
    auto object = show(place(0, 0, 99, {"図形", "ぼかし"}));
    auto& blur = object->effects[2];
    blur->disable = true;
    Effect::EffectItemCheck* check = nullptr;
    for (auto* item : blur->items)
        if (auto* typed = dynamic_cast<Effect::EffectItemCheck*>(item)) check = typed;
    ASSERT_TRUE(check);
    // The object has just been placed, so this is the default that the reset must return to.
    const std::string initial = check->toString();
    // Moves the value off its default, since otherwise a reset that did nothing would pass.
    check->fromString(initial == "1" ? "0" : "1");
    block(1).setDefaultSetting();
    EXPECT_EQ(check->toString(), initial);
    EXPECT_TRUE(blur->disable);
    EXPECT_EQ(infoLines("Component::EffectSetting::setDefaultSetting"),
              (std::vector<std::string>{"initialize effect [ぼかし]"}));
}

TEST_F(SettingPanel, FoldAllFoldsEveryEffectWhileOneIsOpenAndOpensThemWhenAllAreFolded) {
    auto object = show(place(0, 0, 99, {"図形", "ぼかし"}));
    // Starts from a mixed state, with the blur folded and the others open. One open effect is
    // enough to make the first call fold rather than open.
    object->effects[2]->displayHide = true;
    // Placing objects may already have marked the project, so the flag is cleared to tie it to the
    // folding.
    undo->clearModified();
    block(0).foldAll();
    // The loop also covers the output at index 1, which has no block of its own, so folding has to
    // reach past the main effect of each block.
    for (const auto& effect : object->effects) EXPECT_TRUE(effect->displayHide) << effect->name;
    EXPECT_TRUE(undo->isModified());
    block(0).foldAll();
    for (const auto& effect : object->effects) EXPECT_FALSE(effect->displayHide) << effect->name;
}

TEST_F(SettingPanel, RemovingAnEffectIsOneStep) {
    auto object = show(place(0, 0, 99, {"図形", "ぼかし"}));
    const auto before = steps();
    // The command is called without a block or menu, so the single step comes from the command
    // itself. The layer and frame in its log line are those the object was placed at.
    Edit::EditCommand(*edit, object).removeEffect(object->effects[2]);
    EXPECT_EQ(chain(*object), (std::vector<std::string>{"図形", "標準描画"}));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(infoLines("Edit::EditCommand::removeEffect"),
              (std::vector<std::string>{"remove effect [ぼかし] layer=0 frame=0"}));
}

} // namespace
