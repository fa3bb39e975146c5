// The text window over a real edit service and the built-in effects, without a display: the target
// it follows, its writes and undo steps, the tag insertions and the tag search in the editor's own
// byte indexes, and dropped text files.
#include "effect/effect_item_text.h"
#include "tests/test_support.h"
#include "tests/ui/settings/setting_panel_fixture.h"
#include "ui/settings/effect_item_text_control.h"
#include "ui/settings/effect_text_setting_component.h"
#include "ui/window/shortcut_table.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

namespace {

using Component::EffectTextSettingComponent;
using Component::EffectTextSettingControl;

// Adds the text window beside the setting panel and wires the seam through which the edit service
// makes it look at its target again. The window is not shown by SetUp, so a test that needs a
// bound editor calls showWindow.
class TextWindow : public SettingTest::SettingPanel {
protected:
    void SetUp() override {
        SettingPanel::SetUp();
        window = std::make_unique<EffectTextSettingComponent>(host, *edit, Edit::effectFacts());
        auto* shown = window.get();
        edit->sectionSeams.updateTextWindow = [shown] { shown->refreshTarget(); };
    }
    void TearDown() override {
        // The seam captures the window as a raw pointer and the edit service lives until the base
        // TearDown, so the seam is emptied before the window is destroyed.
        edit->sectionSeams.updateTextWindow = {};
        window.reset();
        SettingPanel::TearDown();
    }
    void showWindow() {
        window->setVisible(true);
        window->clientRect = {0, 0, 400, 300};
        window->procMove();
    }
    // A text object holding `text`, focused.
    SettingTest::ObjectHandle focusText(const std::string& text) {
        auto object = place(nextLayer++, 0, 99, {"テキスト"});
        // Written straight into the item, before the focus moves, so that a shown window loads
        // this text when it follows the focus.
        Component::findTextTarget(object).item->text = text;
        show(object);
        return object;
    }
    EffectTextSettingControl& editor() { return *window->editor; }
    std::string selected() {
        auto& e = editor();
        // Cuts by byte offsets, end exclusive. Bounds that split a character would return a broken
        // string, which makes the comparisons below catch them.
        return e.text.substr(static_cast<std::size_t>(e.selectionStart),
                             static_cast<std::size_t>(e.selectionEnd - e.selectionStart));
    }

    std::unique_ptr<EffectTextSettingComponent> window;
    int nextLayer = 10; // each text object on a layer of its own
};

// --- the target ----------------------------------------------------------------------------------

TEST_F(TextWindow, TheTagTableIsTheMenusContentInOrder) {
    // Each row is the label, the text put in at the cursor or before the selection, and the text
    // put after a selection. Later tests pick entries by their index in this table, so a change of
    // order affects them too.
    const std::vector<std::array<std::string, 3>> expected{
        {"色変更(&C)", "<#ffffff>", "<#>"},         {"サイズ変更(&S)", "<s40>", "<s>"},
        {"フォント変更(&F)", "<@メイリオ>", "<@>"}, {"表示速度変更(&R)", "<r8>", "<r>"},
        {"表示ウェイト(&W)", "<w2>", ""},           {"表示クリア(&E)", "<c2>", ""},
        {"座標指定(&P)", "<p+0,+0>", ""},
    };
    const auto& table = EffectTextSettingControl::tagTable();
    // Fatal, since the loop runs over the table's size and indexes `expected` with it.
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].label, expected[i][0]);
        EXPECT_EQ(table[i].text, expected[i][1]);
        EXPECT_EQ(table[i].closeText, expected[i][2]);
    }
}

// A source with a text item, named like the text source, that is not the text source.
class NamedLikeText : public Effect::EffectBase {
public:
    // Name, role and item are made to resemble the text source, so a search that relied on them
    // would accept this class.
    NamedLikeText() {
        name = "テキスト";
        role = Effect::EffectRole::Input;
    }
    std::shared_ptr<Effect::EffectBase> createInstance() override { return std::make_shared<NamedLikeText>(); }
    Effect::EffectItemText text{&items, Effect::ItemType::Text, "テキスト"};
};

TEST_F(TextWindow, OnlyAnObjectWhoseFirstEffectIsTheTextSourceIsATarget) {
    auto text = place(0, 0, 99, {"テキスト"});
    auto figure = place(1, 0, 99, {"図形"});
    auto filtered = place(2, 0, 99, {"図形", "ぼかし"});
    auto named = place(3, 0, 99, {"図形"});
    // Only the first effect of an ordinary figure object is swapped, so the object is still a real
    // one from the scene and the lookup has nothing but the effect's kind to reject.
    named->effects.front() = std::make_shared<NamedLikeText>();
    EXPECT_NE(Component::findTextTarget(text).item, nullptr);
    EXPECT_EQ(Component::findTextTarget(text).effect, text->effects.front());
    EXPECT_EQ(Component::findTextTarget(figure).item, nullptr);
    EXPECT_EQ(Component::findTextTarget(filtered).item, nullptr);
    EXPECT_EQ(Component::findTextTarget(named).item, nullptr) << "the kind decides, not the name";
    EXPECT_EQ(Component::findTextTarget(nullptr).item, nullptr);
}

TEST_F(TextWindow, WhileShownItFollowsTheFocusAndIsDisabledWithoutATarget) {
    // Placed before the text object, which then takes the focus; the test later moves the focus to
    // the figure and back.
    auto figure = place(1, 0, 99, {"図形"});
    auto object = focusText("abc");
    EXPECT_FALSE(editor().hasTarget()) << "hidden: nothing bound";
    showWindow();
    ASSERT_TRUE(editor().hasTarget()) << "showing loads the focus object";
    EXPECT_EQ(editor().text, "abc");
    EXPECT_TRUE(editor().enabled);
    // Losing the target has to clear the text and disable the editor as well, or the old text
    // would stay on view with nowhere to write it.
    show(figure);
    EXPECT_FALSE(editor().hasTarget());
    EXPECT_FALSE(editor().enabled);
    EXPECT_EQ(editor().text, "");
    show(object);
    EXPECT_EQ(editor().text, "abc");
    window->setVisible(false);
    EXPECT_FALSE(editor().hasTarget()) << "hiding drops the target";
}

TEST_F(TextWindow, AFocusedTextObjectShowsTheHiddenWindowOnlyWithItsOption) {
    auto figure = place(1, 0, 99, {"図形"});
    for (int option : {0, 1}) {
        SCOPED_TRACE(option);
        // Hidden again on each pass, so that a window shown by an earlier pass cannot satisfy the
        // check.
        window->setVisible(false);
        window->showWindowFocusTextObject = option;
        // Moving to the figure first makes the following focusText a real change of focus and
        // shows that the option alone does not open the window.
        show(figure);
        EXPECT_TRUE(window->isHidden()) << "a figure never shows it";
        focusText("shown");
        EXPECT_EQ(window->isHidden(), option == 0);
        EXPECT_EQ(editor().hasTarget(), option == 1);
        if (option == 1) {
            EXPECT_EQ(editor().text, "shown");
        }
    }
}

TEST_F(TextWindow, TheHeadersCloseButtonHidesTheWindowAndASceneSwitchRebindsIt) {
    focusText("abc");
    showWindow();
    ASSERT_TRUE(editor().hasTarget());
    auto& close = *window->header->closeButton;
    // Calls the button's handler directly, in place of a mouse click. Hiding this way must drop
    // the target just as setVisible(false) does.
    close.clickHandler(close);
    EXPECT_TRUE(window->isHidden());
    EXPECT_FALSE(editor().hasTarget());

    showWindow();
    ASSERT_TRUE(editor().hasTarget());
    // The window stays shown here, so the lost target comes from the scene switch and not from
    // hiding.
    edit->updateScene(1); // a new scene without a focus object
    EXPECT_FALSE(editor().hasTarget());
}

// --- writes and undo -------------------------------------------------------------------------------

TEST_F(TextWindow, EachChangeIsOneUndoStepAndTheUndoKeysStepOnlyThisText) {
    auto object = focusText("");
    showWindow();
    auto* item = Component::findTextTarget(object).item;
    // Taken once the object exists and the window is shown, so the difference counts the two
    // inputs alone.
    const auto steps0 = steps();
    // Input arrives as UTF-16, while the item and the editor hold bytes. Each call is one change,
    // so "ab" is a single step although it has two characters.
    editor().procString(u"ab");
    editor().procString(u"c");
    EXPECT_EQ(item->text, "abc");
    EXPECT_EQ(steps(), steps0 + 2);

    auto& shortcuts = Window::ShortcutTable::acquire();
    // The registered actions do nothing, so the text changes below must come from the editor's own
    // handling of the keys.
    shortcuts.registerShortcut("元に戻す", 0x405A, [] {});
    shortcuts.registerShortcut("やり直し", 0x605A, [] {});
    EXPECT_TRUE(editor().handleKey('Z', Window::ShortcutControl));
    EXPECT_EQ(item->text, "ab");
    EXPECT_EQ(editor().text, "ab") << "shown at once";
    // With Shift the same key goes forward again: the text was "abc", went back to "ab", and
    // returns to "abc".
    EXPECT_TRUE(editor().handleKey('Z', Window::ShortcutControl | Window::ShortcutShift));
    EXPECT_EQ(editor().text, "abc");
    // A combination the editor does not take must be reported as unhandled.
    EXPECT_FALSE(editor().handleKey('A', Window::ShortcutControl));
    Window::ShortcutTable::release();
}

// A text source fits its object's length to the text through the facts of the call: the window
// hands on its own with every text it writes.
TEST_F(TextWindow, AWrittenTextTellsTheEffectWithTheWindowsFacts) {
    // Stands in for a text source and records the model facts that come with each edit event. Its
    // item has notifyChange set, as the test relies on the effect being told of the write.
    struct Probe : Effect::EffectBase {
        Probe() {
            name = "FactsProbe";
            role = Effect::EffectRole::Input;
            text.notifyChange = true;
        }
        bool editEvent(Effect::EditEvent& event) override {
            heard.push_back(event.facts.model);
            return false;
        }
        Effect::EffectItemText text{&items, Effect::ItemType::Text, "テキスト"};
        std::vector<const Effect::ModelFacts*> heard;
    };
    showWindow();
    auto object = focusText("abc");
    const auto probe = std::make_shared<Probe>();
    // Binds the probe by hand in place of the object's own text effect; it is never added to the
    // object's chain. The item pointer points into the probe, so the probe must outlive its use as
    // the target.
    editor().setTarget(object, probe, &probe->text);
    // Sets the editor's text without going through input; applyText is then the one call that
    // writes it to the item and tells the effect.
    editor().text = "abcd";
    editor().applyText();
    EXPECT_EQ(probe->text.text, "abcd");
    // Exactly one event for one write; fatal because the first entry is read next.
    ASSERT_EQ(probe->heard.size(), 1u);
    EXPECT_EQ(probe->heard[0], Edit::effectFacts().model);
    // Without this check, two null pointers would pass the comparison above.
    EXPECT_NE(probe->heard[0], nullptr);
}

TEST_F(TextWindow, AnEditOfTheTextRowShowsAtOnceAndAWindowEditOnTheRowsNextPaint) {
    auto object = focusText("abc");
    showWindow();
    auto& effect = block(0).main;
    auto* item = Component::findTextTarget(object).item;
    // The row is built over the very item the window is bound to, so both controls edit one text
    // and can fall out of step.
    Component::EffectItemTextControl row(block(0), &effect, *item);
    // With equal lengths, a refresh that compared only sizes would miss the change.
    row.editor->setText("xyz"); // the same length
    // The callback is run by hand after the text is set. The new text has to reach the window
    // without any further call from the test.
    row.editor->changeCallback(*row.editor);
    EXPECT_EQ(editor().text, "xyz") << "the row's section refreshes the window";

    // The result "!xyz" shows that the cursor is at the start of the refreshed text.
    editor().procString(u"!");
    EXPECT_EQ(item->text, "!xyz");
    // The row takes up the window's edit when it paints, so its text is compared only after this
    // call.
    row.procPaint();
    EXPECT_EQ(row.editor->text, "!xyz");
}

TEST_F(TextWindow, ARemovedObjectOrEffectDropsTheTarget) {
    auto object = focusText("abc");
    showWindow();
    ASSERT_TRUE(editor().hasTarget());
    {
        Edit::UpdateSection section;
        edit->beginUpdateSection(section);
        // The object still exists and `object` still holds it, so the window has to judge by the
        // layer and not by whether the pointer is alive.
        object->layer = -1; // as when deleted
        // The flag must be set before the section ends, since ending it is what makes the window
        // check its target.
        section.updateTextWindow = true;
        edit->endUpdateSection(section);
    }
    EXPECT_FALSE(editor().hasTarget());
    EXPECT_FALSE(editor().enabled);
}

// --- tags ----------------------------------------------------------------------------------------

struct InsertCase {
    // The selection bounds are byte offsets into `text`, and `entry` is an index into the tag
    // table.
    const char* text;
    int selectionStart;
    int selectionEnd; // equal: the cursor there
    std::size_t entry;
    const char* result;
    const char* selected;
};

TEST_F(TextWindow, AnInsertedTagSelectsItsParameterOrItselfInWholeCharacters) {
    // A closing tag is added only around a selection: entry 2 at cursor 3 of "文字" gives just
    // "<@メイリオ>", while selecting bytes 0 to 6 also adds "<@>" at the end. In "あいう" each character
    // is three bytes, so 3 to 6 is "い". What ends up selected is the part after the tag's letter,
    // as in "+0,+0" for "<p+0,+0>".
    const InsertCase cases[] = {
        {"", 0, 0, 4, "<w2>", "2"},
        {"word", 0, 4, 0, "<#ffffff>word<#>", "ffffff"},
        {"あいう", 3, 6, 0, "あ<#ffffff>い<#>う", "ffffff"},
        {"文字", 3, 3, 2, "文<@メイリオ>字", "メイリオ"},
        {"文字", 0, 6, 2, "<@メイリオ>文字<@>", "メイリオ"},
        {"x", 1, 1, 6, "x<p+0,+0>", "+0,+0"},
        {"大きい", 0, 9, 1, "<s40>大きい<s>", "40"},
    };
    auto object = focusText("");
    showWindow();
    auto* item = Component::findTextTarget(object).item;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        // One object serves the whole table, so each case first replaces the text and then sets
        // cursor, anchor and both selection bounds, leaving nothing over from the case before.
        editor().setText(c.text);
        editor().caret = c.selectionStart;
        editor().anchor = c.selectionStart;
        editor().selectionStart = c.selectionStart;
        editor().selectionEnd = c.selectionEnd;
        // Counted after the setup of the case: the opening and the closing tag together must make
        // one step.
        const auto steps0 = steps();
        const auto& entry = EffectTextSettingControl::tagTable()[c.entry];
        editor().insertTag(entry.text, entry.closeText);
        EXPECT_EQ(editor().text, c.result);
        EXPECT_EQ(selected(), c.selected);
        EXPECT_EQ(item->text, c.result);
        EXPECT_EQ(steps(), steps0 + 1);
    }
}

TEST_F(TextWindow, APickedNameReplacesTheSelectedFieldAndEndsUpSelected) {
    focusText("<s40,メイリオ>x");
    showWindow();
    // Five bytes, "<s40,", come before the name and its four characters take twelve, which gives 5
    // to 17. The new name is nine bytes, so afterwards the selection must end at 14.
    editor().selectionStart = 5;
    editor().selectionEnd = 17; // "メイリオ"
    editor().replaceSelection("Noto Sans");
    EXPECT_EQ(editor().text, "<s40,Noto Sans>x");
    EXPECT_EQ(selected(), "Noto Sans");
    // An empty selection turns the call into a no-op; it does not insert at the cursor.
    editor().selectionStart = editor().selectionEnd = 0;
    editor().replaceSelection("ignored");
    EXPECT_EQ(editor().text, "<s40,Noto Sans>x") << "nothing selected: nothing changes";
}

struct FindCase {
    const char* text;
    int cursor;
    // Both are byte offsets: `start` is that of "<" and `end` that of ">" itself.
    int start; // -1: no tag
    int end;
};

TEST_F(TextWindow, TheTagAtTheCursorIsFoundBetweenItsBrackets) {
    // A cursor belongs to a tag when it is after "<" and no further than ">". For "a<s40>b" the
    // brackets are bytes 1 and 5, so cursors 3 and 5 find the tag while 1 and 6 do not. In "x>y<z"
    // the brackets around cursor 2 face the wrong way, so there is no tag.
    const FindCase cases[] = {
        {"a<s40>b", 3, 1, 5},      {"a<s40>b", 5, 1, 5}, // on ">" itself
        {"a<s40>b", 1, -1, -1}, // on "<" itself
        {"a<s40>b", 6, -1, -1}, // after the tag
        {"a<s40>b", 0, -1, -1},    {"<s40", 2, -1, -1}, // never closed
        {"<s4\n0>", 2, -1, -1}, // a line break inside
        {"<@メイリオ>", 5, 0, 14}, // inside a character's bytes is inside the tag too
        {"x>y<z", 2, -1, -1},      {"", 0, -1, -1},      {"<#ff0000,00ff00>", 16, -1, -1}, // at the end
    };
    focusText("");
    showWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " @" << c.cursor);
        editor().setText(c.text);
        editor().caret = c.cursor;
        // The bounds are read only when the call reports a tag; a failed search is checked by its
        // return value alone.
        int start = -1;
        int end = -1;
        const bool found = editor().findTagAtCursor(start, end);
        EXPECT_EQ(found, c.start >= 0);
        if (found) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
        }
    }
}

struct FieldCase {
    const char* text;
    int cursor;
    // `field` is the expected text of the field, and `index` its position among the
    // comma-separated fields, from 0.
    const char* field;
    int index;
};

TEST(TagField, ACursorBeforeACommaStaysInTheFieldItEndsUnlessThatIsEmpty) {
    // In "<s40,メイリオ>" the comma is byte 4, so cursor 4 still means "40" and cursor 5 the font. In
    // "<s,メイリオ>" cursor 2 is also right before the comma, but the field ending there is empty, so
    // the next one is taken.
    const FieldCase cases[] = {
        {"<s40,メイリオ>", 3, "40", 0},
        {"<s40,メイリオ>", 4, "40", 0}, // right before the comma
        {"<s40,メイリオ>", 5, "メイリオ", 1},
        {"<s40,メイリオ>", 11, "メイリオ", 1},
        {"<s,メイリオ>", 2, "メイリオ", 1}, // the first field is empty
        {"<#ff0000,00ff00>", 12, "00ff00", 1},
        {"<#ff0000,00ff00>", 2, "ff0000", 0},
        {"<#a,b,c>", 7, "c", 2},
        {"<s40>", 3, "40", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " @" << c.cursor);
        const std::string text = c.text;
        // Index of the last byte inside the tag: "<s40>" has five bytes, so this is 3, the "0".
        // The fields begin at 2, after "<" and the one-byte tag letter.
        const int last = static_cast<int>(text.size()) - 2; // before ">"
        const auto field = Component::findTagField(text, 2, last, c.cursor);
        // The returned end is exclusive: for "<s40>" the field is 2 to 4, which is two bytes.
        EXPECT_EQ(text.substr(static_cast<std::size_t>(field.start), static_cast<std::size_t>(field.end - field.start)),
                  c.field);
        EXPECT_EQ(field.index, c.index);
    }
}

// --- dropped files -------------------------------------------------------------------------------

TEST_F(TextWindow, ADroppedTextFileIsInsertedAtTheCursorWhateverTheCaseOfItsExtension) {
    auto object = focusText("ab");
    showWindow();
    TestSupport::TempDir folder;
    const auto upper = folder.path() / "A.TXT";
    TestSupport::writeFile(upper, "テキスト");
    const auto picture = folder.path() / "b.png";
    TestSupport::writeFile(picture, "x");
    // Between "a" and "b", so the result tells an insertion at the cursor from one at either end.
    editor().caret = 1;
    Window::DropRecord png;
    png.files = {picture.string()};
    // Refused both while hovering and on the drop itself, so a drop without an earlier hover is
    // covered too.
    EXPECT_FALSE(editor().procDropOver(0, 0, png));
    EXPECT_FALSE(editor().procDrop(0, 0, png));
    Window::DropRecord record;
    record.files = {upper.string()};
    EXPECT_TRUE(editor().procDropOver(0, 0, record));
    // Taken after the hover, which only answers whether a drop is possible; the one step must come
    // from the drop.
    const auto steps0 = steps();
    EXPECT_TRUE(editor().procDrop(0, 0, record));
    // The drop marks the record as accepted as well as returning true.
    EXPECT_TRUE(record.accepted);
    EXPECT_EQ(editor().text, "aテキストb");
    EXPECT_EQ(Component::findTextTarget(object).item->text, "aテキストb");
    EXPECT_EQ(steps(), steps0 + 1);

    // The same record was taken a moment ago, so the refusal comes from the lost target and not
    // from the file.
    window->setVisible(false);
    EXPECT_FALSE(editor().procDropOver(0, 0, record)) << "no target: refused";
}

TEST_F(TextWindow, AnUnreadableDroppedFilePostsTheErrorAndKeepsTheText) {
    auto object = focusText("ab");
    showWindow();
    TestSupport::TempDir folder;
    Window::DropRecord record;
    // The extension is a valid one but the file is never created, so it is the reading that fails
    // and not the check of the type.
    record.files = {(folder.path() / "missing.txt").string()};
    const auto steps0 = steps();
    EXPECT_FALSE(editor().procDrop(0, 0, record));
    EXPECT_FALSE(record.accepted);
    EXPECT_EQ(editor().text, "ab");
    // A failed read must not leave an empty undo step behind.
    EXPECT_EQ(steps(), steps0);
    // The message box request is looked at only after the pending events have run, because the
    // failure is posted and not shown from inside the drop.
    events.dispatchPending(); // the posted error shows on the main thread
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].text, "ファイルの読み込みに失敗しました");
}

} // namespace
