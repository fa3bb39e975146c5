// The text source away from a scene: its display names, the files it opens, the item it shows
// and hides, and the script blocks of its text through a recording script runner.
#include "effects/text_input.h"

#include "effect/script_runner.h"
#include "media/resource_buffer.h"
#include "model/edit_section.h"
#include "model/effect_undo_update.h"
#include "tests/captured_log.h"
#include "tests/effects/builtin_test_support.h"
#include "tests/effects/recording_script_runner.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Effect::TextInput;

using EffectTest::RecordingRunner;

class TextSource : public BuiltinTest::Registry {
protected:
    void TearDown() override {
        Effect::setScriptRunner(nullptr);
        BuiltinTest::Registry::TearDown();
    }
};

TEST_F(TextSource, DisplayNamesCutLongTextsAndMarkLineBreaks) {
    TextInput text;
    EXPECT_EQ(text.getDisplayName(), "テキスト");
    struct Case {
        std::string text;
        std::string name;
    } cases[] = {
        {"hello", "hello"},
        {std::string(120, 'x'), std::string(100, 'x') + "..."},
        {std::string(100, 'x'), std::string(100, 'x')},
        {"0123456789\n012345678", "0123456789\u23CE012345678"},
        {"a\tb", "a b"},
        {std::string(99, 'y') + "\nz", std::string(99, 'y') + "\u23CE..."},
        // Characters, not bytes: 101 kana keep 100.
        {[] {
             std::string s;
             for (int i = 0; i < 101; ++i) s += "あ";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 100; ++i) s += "あ";
             return s + "...";
         }()},
    };
    for (const auto& c : cases) {
        TextInput source;
        source.text.text = c.text;
        EXPECT_EQ(source.getDisplayName(), c.name) << c.text;
    }
}

// The name is cached for long or multi-line texts; it must follow the text whether the setting
// panel changed it (and told the effect) or an undo or redo put another text back (telling nothing).
TEST_F(TextSource, TheCachedNameFollowsEditsUndoAndRedo) {
    auto source = std::make_shared<TextInput>();
    source->text.text = "a\nb";
    EXPECT_EQ(source->getDisplayName(), "a\u23CEb");
    Effect::EffectUndoUpdate before;
    before.capture(*source);
    source->text.text = "a\nbc";
    Effect::EditEvent event;
    event.kind = Effect::EditEventKind::ItemChanged;
    event.detail = static_cast<Effect::EffectItem*>(&source->text);
    EXPECT_FALSE(source->editEvent(event)); // no length to fit
    EXPECT_EQ(source->getDisplayName(), "a\u23CEbc");
    Effect::EffectUndoUpdate after;
    after.capture(*source);
    ASSERT_TRUE(Effect::EffectUndoUpdate::commit(before, after));
    Edit::UpdateSection section;
    before.restore(source, section);
    ASSERT_EQ(source->text.text, "a\nb");
    EXPECT_EQ(source->getDisplayName(), "a\u23CEb") << "after undo";
    after.restore(source, section);
    ASSERT_EQ(source->text.text, "a\nbc");
    EXPECT_EQ(source->getDisplayName(), "a\u23CEbc") << "after redo";
}

TEST_F(TextSource, OpensTextFilesByExtensionInAnyCase) {
    TextInput source;
    struct Case {
        const char* path;
        bool opens;
    } cases[] = {{"/a/b.txt", true}, {"A.TXT", true}, {"a.Txt", true}, {"a.text", false}, {"txt", false}};
    for (const auto& c : cases) EXPECT_EQ(source.canOpenFile(nullptr, c.path), c.opens) << c.path;
}

TEST_F(TextSource, ADroppedFileBecomesTheTextAndAnUnreadableOneChangesNothing) {
    TestSupport::TempDir folder;
    const std::string path = (folder.path() / "words.txt").string();
    std::ofstream(path) << "line one\nline two";
    TextInput source;
    source.text.text = "before";
    Effect::EditEvent event;
    event.kind = Effect::EditEventKind::FileArrived;
    event.detail = path;
    EXPECT_TRUE(source.editEvent(event));
    EXPECT_EQ(source.text.text, "line one\nline two");
    EXPECT_EQ(source.getDisplayName(), "line one\u23CEline two");
    event.detail = (folder.path() / "missing.txt").string();
    EXPECT_FALSE(source.editEvent(event));
    EXPECT_EQ(source.text.text, "line one\nline two");
}

TEST_F(TextSource, TheMotionPathCheckShowsOnlyForOneObjectPerCharacter) {
    TextInput source;
    source.updateItemState();
    EXPECT_FALSE(source.onMotionPath.visible);
    source.perCharacter.value = true;
    source.updateItemState();
    EXPECT_TRUE(source.onMotionPath.visible);
}

TEST_F(TextSource, ScriptBlocksRunThroughTheRunnerAndShowWhatTheyWrote) {
    RecordingRunner runner;
    Effect::setScriptRunner(&runner);
    TextInput source;
    runner.results = {"2", "9"};
    EXPECT_EQ(source.expandScripts("a<?=1+1?>b<?=1+1?>c", nullptr), "a2b2c");
    // Each block runs; identical blocks all take the first one's result.
    EXPECT_EQ(runner.codes, (std::vector<std::string>{"mes(1+1)", "mes(1+1)"}));
    EXPECT_EQ(runner.origins, (std::vector(2, Effect::ScriptOrigin::Project))) << "project text is restricted";

    runner.codes.clear();
    runner.results = {"X", "Y"};
    EXPECT_EQ(source.expandScripts("<?mes('X')?>-<?x=1\n?>\u3042", nullptr), "X-Y\u3042");
    EXPECT_EQ(runner.codes, (std::vector<std::string>{"mes('X')", "x=1\n"}));

    // Each block ends at the first "?>"; a text without blocks is left alone.
    runner.codes.clear();
    runner.results = {""};
    EXPECT_EQ(source.expandScripts("<?a?>?>", nullptr), "?>");
    EXPECT_EQ(source.expandScripts("<? no end", nullptr), "<? no end");
}

// Blocks are found in one pass over the text: an opening without an end in front of a long text,
// a zero byte inside a block or many openings cost the text's length, never the stack.
TEST_F(TextSource, BlocksAreFoundInOnePassWhateverTheText) {
    RecordingRunner runner;
    Effect::setScriptRunner(&runner);
    TextInput source;
    const std::string tail(60000, 'a');
    runner.results = {"R"};
    EXPECT_EQ(source.expandScripts("<?" + tail, nullptr), "<?" + tail);
    EXPECT_EQ(source.expandScripts("<?x" + tail + "?>", nullptr), "R");
    std::string openings;
    for (int i = 0; i < 20000; ++i) openings += "<?";
    EXPECT_EQ(source.expandScripts(openings + tail, nullptr), openings + tail);
    EXPECT_EQ(runner.codes, std::vector<std::string>{"x" + tail});
    runner.codes.clear();
    runner.results = {"B"};
    // A block holds no zero byte: the first opening has none, the one behind the zero does.
    const std::string zero = std::string("<?a") + '\0' + "<?b?>";
    EXPECT_EQ(source.expandScripts(zero, nullptr), std::string("<?a") + '\0' + "B");
    EXPECT_EQ(runner.codes, std::vector<std::string>{"b"});
}

TEST_F(TextSource, AFailingBlockLeavesOneWarningAndExpandsToNothing) {
    RecordingRunner runner;
    runner.results = {"!", "ok"};
    Effect::setScriptRunner(&runner);
    TextInput source;
    TestSupport::CapturedLog log;
    EXPECT_EQ(source.expandScripts("[<?bad()?>][<?=1?>]", nullptr), "[][ok]");
    const auto warnings = log.find("WARN", "Effect::TextInput::expandScript");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].text.find("script exception: "), std::string::npos);
}

TEST_F(TextSource, WithoutAScriptHostEveryBlockIsAScriptError) {
    TextInput source;
    TestSupport::CapturedLog log;
    EXPECT_EQ(source.expandScripts("a<?=1?>b<?=2?>c", nullptr), "abc");
    const auto warnings = log.find("WARN", "Effect::TextInput::expandScript");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].text.find("script host"), std::string::npos) << warnings[0].text;
}

} // namespace
