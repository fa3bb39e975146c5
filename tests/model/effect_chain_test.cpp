/*
 * Drives effect chains through edits on a fake registry and checks the order of names, the
 * instances, the flags and the error texts that come out. Most rules are rows of one table, which
 * a single loop builds, runs and compares; a failing operation must also leave the chain's names
 * as they were. The remaining tests look at what that table doesn't record: the place named in an
 * error, instance identity, the layer range flag, object types, copying and default values.
 * Starting chains are often pushed directly into the effects list, so they can have shapes that
 * the chain's own calls would refuse.
 */
#include "model/effect_manager.h"

#include "foundation/exception.h"
#include "tests/model/fake_effects.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

// Failure labels print these as numbers, so the order matters when reading them: Set is 0 and
// AddByName is 5.
enum class Op { Set, Remove, Up, Down, Update, AddByName };

// Rows fill these fields by position, so reordering the fields means reordering every row. Fields
// that an operation doesn't use hold an empty text or 0, and run ignores them.
struct ChainCase {
    Names start; // built directly, without the chain's rules
    Op op;
    std::string definition; // Set and AddByName
    int position; // Remove, Up, Down: the effect; AddByName: the anchor (-1 none)
    Names result; // the chain afterwards (ignored on error: it must equal start)
    // The pointer itself tells success from failure: null means the operation must not throw.
    const char* error; // exact error text, or nullptr
};

// Keeps chain order, so comparing two results checks both content and sequence. Entries are
// dereferenced unchecked and must not be null.
Names namesOf(const Edit::EffectManager& chain) {
    Names names;
    for (const auto& effect : chain.effects) names.push_back(effect->name);
    return names;
}

// Appends a fresh instance per name and touches nothing else, so no default output is added, no
// order is checked and the layer range flag isn't set. That is how a row can start from a source
// followed directly by a filter.
void build(FakeEffects::FakeRegistry& registry, Edit::EffectManager& chain, const Names& names) {
    for (const auto& name : names) chain.effects.push_back(registry.findEffect(name)->createInstance());
}

// The first line of an exception text is the message.
std::string messageOf(const std::exception& error) {
    std::string text = error.what();
    // Without a newline, find gives npos and substr returns the whole text, so one-line messages
    // work too.
    return text.substr(0, text.find('\n'));
}

void run(FakeEffects::FakeRegistry& registry, Edit::EffectManager& chain, const ChainCase& c) {
    // Returns by value, so the operation holds its own pointer and not a reference into the vector
    // it is changing. A negative position becomes a null effect. A position past the end makes
    // at() throw std::out_of_range, which the table test doesn't catch as an expected error.
    const auto at = [&](int i) { return i < 0 ? nullptr : chain.effects.at(i); };
    switch (c.op) {
    case Op::Set: chain.setEffectByDefine(registry.findEffect(c.definition)); break;
    // The rows expect a refused removal to be silent: a lone effect, or a source or control at
    // index 0, simply stays. Removing the output at index 1 is allowed and leaves the source
    // directly before its filters.
    case Op::Remove: chain.removeEffect(at(c.position)); break;
    // Filters move only among themselves. With a source at 0 and an output at 1, moving index 3 up
    // swaps it with 2, while moving index 2 up changes nothing because the output is above it.
    case Op::Up: chain.moveEffectUp(at(c.position)); break;
    case Op::Down: chain.moveEffectDown(at(c.position)); break;
    // Works from the front effect: an output that doesn't suit it is replaced and filters that
    // don't fit are dropped. An audio source with 標準描画 and ぼかし ends as the source with 音声再生.
    case Op::Update: chain.updateEffectChain(); break;
    // Anchors 0 and 1 give the same chain when a source and its output lead, since the new filter
    // can't come between them. A null anchor puts it at the end.
    case Op::AddByName: chain.addEffectByName(c.definition, at(c.position)); break;
    }
}

// Row order has no effect on results, because a new chain is built for each row. Set places
// effects by role and not by time of adding: 標準描画 set on 画像ファイル, ぼかし goes to index 1 and pushes
// the filter to 2. Setting a different source overwrites index 0 only, provided the existing
// filters suit it. Swapping one control for another can drop the filters, as シーンチェンジ with ぼかし
// becoming 時間制御(オブジェクト) alone shows.
const ChainCase chainCases[] = {
    // a source on an empty chain brings its default output
    {{}, Op::Set, "動画ファイル", 0, {"動画ファイル", "映像再生"}, nullptr},
    {{}, Op::Set, "画像ファイル", 0, {"画像ファイル", "標準描画"}, nullptr},
    {{}, Op::Set, "フレームバッファ", 0, {"フレームバッファ", "基本出力"}, nullptr},
    {{}, Op::Set, "音声ファイル", 0, {"音声ファイル", "音声再生"}, nullptr},
    {{}, Op::Set, "不明な役割(fake)", 0, {}, "invalid effect type."},
    {{}, Op::Set, "媒体不明の源(fake)", 0, {}, "invalid input effect type."},
    // an output on an empty chain needs a video output that names its source
    {{}, Op::Set, "標準描画", 0, {}, "not exist input effect."},
    {{}, Op::Set, "音声再生", 0, {}, "not exist input effect."},
    {{}, Op::Set, "パーティクル出力", 0, {"図形", "パーティクル出力"}, nullptr},
    {{}, Op::Set, "音声付き出力(fake)", 0, {}, "different effect type."},
    // outputs behind sources
    {{"画像ファイル"}, Op::Set, "標準描画", 0, {"画像ファイル", "標準描画"}, nullptr},
    {{"画像ファイル", "標準描画"}, Op::Set, "映像再生", 0, {"画像ファイル", "映像再生"}, nullptr},
    {{"音声ファイル", "音声再生"}, Op::Set, "標準描画", 0, {}, "different effect type."},
    {{"ぼかし"}, Op::Set, "標準描画", 0, {}, "different effect type."},
    {{"画像ファイル", "ぼかし"}, Op::Set, "標準描画", 0, {"画像ファイル", "標準描画", "ぼかし"}, nullptr},
    // replacing the source keeps output and filters
    {{"動画ファイル", "映像再生", "ぼかし", "音量調整"},
     Op::Set,
     "画像ファイル",
     0,
     {"画像ファイル", "映像再生", "ぼかし", "音量調整"},
     nullptr},
    {{"画像ファイル", "標準描画", "音量調整"}, Op::Set, "動画ファイル", 0, {}, "different filter effect type."},
    {{"ぼかし"}, Op::Set, "動画ファイル", 0, {}, "different effect type."},
    // filters
    {{}, Op::Set, "ぼかし", 0, {"ぼかし"}, nullptr},
    {{"画像ファイル", "標準描画"}, Op::Set, "音量調整", 0, {}, "different effect type."},
    {{"画像ファイル", "標準描画"},
     Op::Set,
     "両用フィルタ(fake)",
     0,
     {"画像ファイル", "標準描画", "両用フィルタ(fake)"},
     nullptr},
    {{"画像ファイル", "標準描画"},
     Op::Set,
     "汎用フィルタ(fake)",
     0,
     {"画像ファイル", "標準描画", "汎用フィルタ(fake)"},
     nullptr},
    {{"ぼかし"}, Op::Set, "音量調整", 0, {}, "different effect type."},
    {{"グループ制御"}, Op::Set, "ぼかし", 0, {"グループ制御", "ぼかし"}, nullptr},
    {{"カメラ制御"}, Op::Set, "並行光源(カメラ制御)", 0, {"カメラ制御", "並行光源(カメラ制御)"}, nullptr},
    {{"カメラ制御"}, Op::Set, "ぼかし", 0, {}, "different effect type."},
    // controls
    {{}, Op::Set, "グループ制御", 0, {"グループ制御"}, nullptr},
    {{"グループ制御"}, Op::Set, "カメラ制御", 0, {}, "can not change control effect."},
    {{"カメラ制御", "並行光源(カメラ制御)"}, Op::Set, "シーンチェンジ", 0, {}, "can not change control effect."},
    {{"画像ファイル", "標準描画"}, Op::Set, "グループ制御", 0, {}, "can not change control effect."},
    {{"シーンチェンジ", "ぼかし"}, Op::Set, "時間制御(オブジェクト)", 0, {"時間制御(オブジェクト)"}, nullptr},
    {{"時間制御(オブジェクト)"}, Op::Set, "シーンチェンジ", 0, {"シーンチェンジ"}, nullptr},
    // removing
    {{"ぼかし"}, Op::Remove, "", 0, {"ぼかし"}, nullptr},
    {{"ぼかし", "色調補正"}, Op::Remove, "", 0, {"色調補正"}, nullptr},
    {{"ぼかし", "色調補正"}, Op::Remove, "", 1, {"ぼかし"}, nullptr},
    {{"画像ファイル", "標準描画", "ぼかし"}, Op::Remove, "", 0, {"画像ファイル", "標準描画", "ぼかし"}, nullptr},
    {{"グループ制御", "ぼかし"}, Op::Remove, "", 0, {"グループ制御", "ぼかし"}, nullptr},
    {{"画像ファイル", "標準描画", "ぼかし"}, Op::Remove, "", 1, {"画像ファイル", "ぼかし"}, nullptr},
    // moving filters
    {{"画像ファイル", "標準描画", "ぼかし", "色調補正"},
     Op::Up,
     "",
     3,
     {"画像ファイル", "標準描画", "色調補正", "ぼかし"},
     nullptr},
    {{"画像ファイル", "標準描画", "ぼかし", "色調補正"},
     Op::Up,
     "",
     2,
     {"画像ファイル", "標準描画", "ぼかし", "色調補正"},
     nullptr},
    {{"画像ファイル", "標準描画", "ぼかし", "色調補正"},
     Op::Down,
     "",
     2,
     {"画像ファイル", "標準描画", "色調補正", "ぼかし"},
     nullptr},
    {{"画像ファイル", "標準描画", "ぼかし", "色調補正"},
     Op::Down,
     "",
     3,
     {"画像ファイル", "標準描画", "ぼかし", "色調補正"},
     nullptr},
    {{"画像ファイル", "標準描画", "ぼかし"}, Op::Down, "", 1, {"画像ファイル", "標準描画", "ぼかし"}, nullptr},
    {{"ぼかし", "色調補正"}, Op::Up, "", 0, {"ぼかし", "色調補正"}, nullptr},
    {{"ぼかし", "色調補正"}, Op::Down, "", 0, {"色調補正", "ぼかし"}, nullptr},
    // bringing the chain back to its source
    {{"画像ファイル", "映像再生", "ぼかし", "音量調整"},
     Op::Update,
     "",
     0,
     {"画像ファイル", "映像再生", "ぼかし"},
     nullptr},
    {{"音声ファイル", "標準描画", "ぼかし"}, Op::Update, "", 0, {"音声ファイル", "音声再生"}, nullptr},
    {{"画像ファイル", "ぼかし"}, Op::Update, "", 0, {"画像ファイル", "標準描画", "ぼかし"}, nullptr},
    {{"画像ファイル", "標準描画", "汎用フィルタ(fake)"}, Op::Update, "", 0, {"画像ファイル", "標準描画"}, nullptr},
    {{"汎用フィルタ(fake)", "ぼかし", "音量調整"},
     Op::Update,
     "",
     0,
     {"汎用フィルタ(fake)", "ぼかし", "音量調整"},
     nullptr},
    {{"媒体不明の源(fake)", "ぼかし", "音量調整"}, Op::Update, "", 0, {}, "invalid input effect type."},
    {{"カメラ制御", "並行光源(カメラ制御)", "ぼかし"},
     Op::Update,
     "",
     0,
     {"カメラ制御", "並行光源(カメラ制御)"},
     nullptr},
    // a new filter lands behind its anchor
    {{"画像ファイル", "標準描画", "ぼかし", "色調補正"},
     Op::AddByName,
     "材質設定(カメラ制御)",
     1,
     {"画像ファイル", "標準描画", "材質設定(カメラ制御)", "ぼかし", "色調補正"},
     nullptr},
    {{"画像ファイル", "標準描画", "ぼかし", "色調補正"},
     Op::AddByName,
     "材質設定(カメラ制御)",
     0,
     {"画像ファイル", "標準描画", "材質設定(カメラ制御)", "ぼかし", "色調補正"},
     nullptr},
    {{"画像ファイル", "標準描画", "ぼかし", "色調補正"},
     Op::AddByName,
     "材質設定(カメラ制御)",
     2,
     {"画像ファイル", "標準描画", "ぼかし", "材質設定(カメラ制御)", "色調補正"},
     nullptr},
    {{"画像ファイル", "標準描画", "ぼかし", "色調補正"},
     Op::AddByName,
     "材質設定(カメラ制御)",
     -1,
     {"画像ファイル", "標準描画", "ぼかし", "色調補正", "材質設定(カメラ制御)"},
     nullptr},
    {{"画像ファイル", "標準描画"}, Op::AddByName, "存在しない", -1, {}, "not found effect."},
};

TEST(EffectChain, OperationsKeepTheShape) {
    // Shared by all rows, so an operation that altered a prototype would leak into the rows after
    // it.
    FakeEffects::FakeRegistry registry;
    for (const auto& c : chainCases) {
        Edit::EffectManager chain(&registry);
        build(registry, chain, c.start);
        // Built before the operation runs and from the row alone, so it still identifies the case
        // when the chain ends up in an unexpected state.
        const std::string label = ::testing::PrintToString(c.start) + " " + std::to_string(static_cast<int>(c.op)) +
                                  " " + c.definition + " " + std::to_string(c.position);
        try {
            run(registry, chain, c);
            // Reached only if nothing was thrown, so a row that expects an error fails here.
            EXPECT_EQ(c.error, nullptr) << label;
            EXPECT_EQ(namesOf(chain), c.result) << label;
        } catch (const System::Exception& error) {
            // The left side is a std::string, so text is compared and not addresses. The fallback
            // keeps a null pointer out of that comparison when a row that should succeed throws.
            EXPECT_EQ(messageOf(error), c.error ? c.error : "(no error)") << label;
            // A refused operation must be all or nothing: the names have to match the start, not a
            // half-edited chain.
            EXPECT_EQ(namesOf(chain), c.start) << label << " changed on failure";
        }
    }
}

// All cases enter through setEffectByDefine, yet the reported place is the inner setter that
// refused. Only the unknown role is rejected by setEffectByDefine itself.
TEST(EffectChain, ErrorsNameTheirOperation) {
    FakeEffects::FakeRegistry registry;
    struct Case {
        Names start;
        const char* definition;
        const char* place;
    };
    const Case cases[] = {{{}, "不明な役割(fake)", "Edit::EffectManager::setEffectByDefine"},
                          {{"ぼかし"}, "動画ファイル", "Edit::EffectManager::setInputEffect"},
                          {{}, "標準描画", "Edit::EffectManager::setOutputEffect"},
                          {{"ぼかし"}, "音量調整", "Edit::EffectManager::setFilterEffect"},
                          {{"グループ制御"}, "カメラ制御", "Edit::EffectManager::setControlEffect"}};
    for (const auto& c : cases) {
        Edit::EffectManager chain(&registry);
        build(registry, chain, c.start);
        try {
            chain.setEffectByDefine(registry.findEffect(c.definition));
            ADD_FAILURE() << c.definition;
        } catch (const System::Exception& error) {
            // Searching for the heading together with the name ties the match to the place
            // section, and the closing brackets stop a longer function name from matching.
            EXPECT_NE(std::string(error.what()).find(std::string("[Place]\n") + c.place + "()"), std::string::npos)
                << error.what();
        }
    }
}

TEST(EffectChain, SettingTheSameOutputKeepsTheInstance) {
    FakeEffects::FakeRegistry registry;
    Edit::EffectManager chain(&registry);
    chain.setEffectByDefine(registry.findEffect("動画ファイル"));
    // These copies keep the original instances alive, so the comparisons below can't be fooled by
    // a new object at a reused address. Index 1 exists because setting a source on an empty chain
    // also adds its default output.
    auto source = chain.effects[0];
    auto output = chain.effects[1];
    // Marks the output, so the last check shows that its edited value survived both repeated
    // calls.
    static_cast<FakeEffects::FakeEffect&>(*output).value.value = 42;
    EXPECT_EQ(chain.setEffectByDefine(registry.findEffect("映像再生")), output);
    EXPECT_EQ(chain.setEffectByDefine(registry.findEffect("動画ファイル")), source);
    EXPECT_EQ(static_cast<FakeEffects::FakeEffect&>(*chain.effects[1]).value.value, 42);
}

TEST(EffectChain, LayerRangeFollowsTheControl) {
    FakeEffects::FakeRegistry registry;
    struct Case {
        const char* control;
        bool layerRange;
    };
    const Case cases[] = {{"グループ制御", true},           {"カメラ制御", true},      {"グループ制御(音声)", true},
                          {"時間制御(オブジェクト)", true}, {"シーンチェンジ", false}, {"部分フィルタ", false}};
    for (const auto& c : cases) {
        Edit::EffectManager chain(&registry);
        chain.setEffectByDefine(registry.findEffect(c.control));
        EXPECT_EQ(chain.hasLayerRange, c.layerRange) << c.control;
    }
    // The flag must also be cleared: the first control sets it to true and the second, which
    // replaces it, has to bring it back to false.
    Edit::EffectManager chain(&registry);
    chain.setEffectByDefine(registry.findEffect("時間制御(オブジェクト)"));
    chain.setEffectByDefine(registry.findEffect("シーンチェンジ"));
    EXPECT_FALSE(chain.hasLayerRange);
}

// The kind decides, not the name: a translated group control still governs the following layers,
// and an ordinary control that happens to carry a control's name does not.
TEST(EffectChain, LayerRangeFollowsTheKindNotTheName) {
    // This test edits prototypes, so it needs a registry of its own.
    FakeEffects::FakeRegistry registry;
    registry.prototype("グループ制御").name = "Group control";
    registry.prototype("カメラ制御").kind = Effect::EffectKind::Ordinary;
    Edit::EffectManager renamed(&registry);
    renamed.setEffectByDefine(registry.findEffect("グループ制御"));
    EXPECT_TRUE(renamed.hasLayerRange);
    Edit::EffectManager ordinary(&registry);
    ordinary.setEffectByDefine(registry.findEffect("カメラ制御"));
    EXPECT_FALSE(ordinary.hasLayerRange);
}

TEST(EffectChain, ObjectTypes) {
    FakeEffects::FakeRegistry registry;
    struct Case {
        Names chain;
        int type;
        const char* error;
    };
    // The output takes part in a source's type: 画像ファイル with 標準描画 gives 1, but alone gives 3. For
    // chains led by a filter or control the front effect is enough, as グループ制御 followed by ぼかし
    // gives 7. The type is 0 and unread in rows with an error.
    const Case cases[] = {
        {{"画像ファイル", "標準描画"}, 1, nullptr},
        {{"音声ファイル", "音声再生"}, 2, nullptr},
        {{"動画ファイル", "映像再生"}, 3, nullptr},
        {{"画像ファイル"}, 3, nullptr},
        {{"ぼかし", "色調補正"}, 4, nullptr},
        {{"音量調整"}, 5, nullptr},
        {{"両用フィルタ(fake)"}, 6, nullptr},
        {{"並行光源(カメラ制御)"}, 6, nullptr},
        {{"グループ制御", "ぼかし"}, 7, nullptr},
        {{"カメラ制御"}, 7, nullptr},
        {{}, 0, "not exist effect."},
        {{"標準描画", "画像ファイル"}, 0, "illegal top effect."},
    };
    for (const auto& c : cases) {
        Edit::EffectManager chain(&registry);
        // Direct building is needed here, as the last row puts an output in front of its source.
        build(registry, chain, c.chain);
        if (c.error) {
            try {
                chain.getObjectType();
                ADD_FAILURE() << ::testing::PrintToString(c.chain);
            } catch (const System::Exception& error) {
                EXPECT_EQ(messageOf(error), c.error);
            }
        } else {
            EXPECT_EQ(chain.getObjectType(), c.type) << ::testing::PrintToString(c.chain);
        }
    }
}

TEST(EffectChain, CopiesAreFreshInstancesWithTheSameValues) {
    FakeEffects::FakeRegistry registry;
    Edit::EffectManager chain(&registry);
    chain.setEffectByDefine(registry.findEffect("画像ファイル"));
    chain.setEffectByDefine(registry.findEffect("ぼかし"));
    // Each flag is set on a different effect, so a copy that mixed up flags or positions would
    // show.
    static_cast<FakeEffects::FakeEffect&>(*chain.effects[2]).value.value = 7;
    chain.effects[2]->disable = true;
    chain.effects[1]->displayHide = true;
    chain.effects[0]->displayLock = true;
    // Set by hand on a chain without a control, so the copy must take over the flag and can't pass
    // by deriving it from the effects.
    chain.hasLayerRange = true;

    Edit::EffectManager copy(&registry);
    // Gives the target an unrelated filter first, which proves that copying replaces the old
    // content and doesn't append to it.
    copy.setEffectByDefine(registry.findEffect("音量調整"));
    chain.copyEffectsTo(copy);
    // Stops the test on a mismatch, because the loop indexes both lists and would read past the
    // end of a shorter copy.
    ASSERT_EQ(namesOf(copy), namesOf(chain));
    for (std::size_t i = 0; i < chain.effects.size(); ++i) {
        EXPECT_NE(copy.effects[i], chain.effects[i]);
        EXPECT_EQ(copy.effects[i]->name, chain.effects[i]->name); // same definition
        EXPECT_EQ(copy.effects[i]->disable, chain.effects[i]->disable);
        EXPECT_EQ(copy.effects[i]->displayHide, chain.effects[i]->displayHide);
        EXPECT_EQ(copy.effects[i]->displayLock, chain.effects[i]->displayLock);
    }
    EXPECT_EQ(static_cast<FakeEffects::FakeEffect&>(*copy.effects[2]).value.value, 7);
    EXPECT_TRUE(copy.hasLayerRange);
}

// Adds no items to the base, so as a default setting it can't match the item count of the effects
// added below.
class WithoutItems : public Effect::EffectBase {};

TEST(EffectChain, AddByNameUndoesTheAddWhenTheDefaultsDoNotFit) {
    FakeEffects::FakeRegistry registry;
    registry.defaultSettingOverride = std::make_shared<WithoutItems>();
    struct Case {
        Names start;
        const char* added;
    };
    // The first case has to take back one added filter. The second is harder: a new control takes
    // the place of the whole chain, so both old effects must return.
    const Case cases[] = {{{"グループ制御"}, "ぼかし"}, {{"シーンチェンジ", "ぼかし"}, "グループ制御"}};
    for (const auto& c : cases) {
        Edit::EffectManager chain(&registry);
        build(registry, chain, c.start);
        try {
            chain.addEffectByName(c.added);
            ADD_FAILURE() << c.added;
        } catch (const System::Exception& error) {
            EXPECT_EQ(messageOf(error), "different number of items.");
        }
        EXPECT_EQ(namesOf(chain), c.start);
        // build never sets the flag, so false is the state before the add, even for the chain that
        // starts with グループ制御.
        EXPECT_FALSE(chain.hasLayerRange);
    }
}

TEST(EffectChain, AddByNameGivesTheDefaultSetting) {
    FakeEffects::FakeRegistry registry;
    // Changed before the add, so the 5 read below has to come from the registry's side.
    registry.prototype("ぼかし").value.value = 5;
    Edit::EffectManager chain(&registry);
    auto& slot = chain.addEffectByName("ぼかし");
    EXPECT_EQ(static_cast<FakeEffects::FakeEffect&>(*slot).value.value, 5);
    // The chain must own a separate instance; sharing the prototype would let an edit to this
    // effect change the defaults of later ones.
    EXPECT_NE(slot.get(), &registry.prototype("ぼかし"));
}

} // namespace
