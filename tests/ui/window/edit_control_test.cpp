// The text editor's typing, selection, movement, filter, Tab order and scrolling, with input
// through the mouse service's records. No window: painting does nothing here.
#include "ui/window/edit_control.h"

#include "tests/ui/window/widget_fixture.h"

#include <pango/pangocairo.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Control::EditControl;
using Media::PixelRect;
using Window::InputKind;
namespace Key = Control::Key;

// Shift and Ctrl as the test holds them; the input method's area as the editor last set it.
class KeyPlatform : public Window::InputPlatform {
public:
    // The answer comes from the set alone, so no real keyboard state can influence a test.
    bool isKeyDown(unsigned key) override { return down.count(key) != 0; }
    void setInputMethodArea(int x, int y, int width, int height) override { imeArea = {x, y, width, height}; }
    void associateInputMethod(bool associate) override { associations.push_back(associate); }
    std::set<unsigned> down;
    PixelRect imeArea;
    // One entry for each call, in order, so that a test can check how often the association
    // changed as well as its last state.
    std::vector<bool> associations;
};

// Puts an editor in a strip at (10, 20), 300 by 60, with a platform that the test controls, and
// counts the editor's change reports.
class Editor : public TestSupport::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // Installed before the editor exists, so that whatever the editor asks of the platform
        // reaches this one.
        Window::WindowMouseService::get().setPlatform(&platform);
        strip = std::make_unique<TestSupport::WidgetHost>(*host, 10, 20, 300, 60);
        edit = std::make_unique<EditControl>(*strip);
        edit->changeCallback = [this](EditControl&) { ++changes; };
    }
    void TearDown() override {
        edit.reset();
        strip.reset();
        // The service outlives the fixture, while the platform is a member of it, so the pointer
        // must be cleared. The editor is destroyed first, with the platform still in place.
        Window::WindowMouseService::get().setPlatform(nullptr);
    }
    // The client point of the text index's left edge, in the middle of its line.
    std::pair<int, int> pointOf(int index) {
        PangoRectangle pos;
        // Pango takes a byte index into the UTF-8 text and answers in its own units, PANGO_SCALE
        // to the pixel. The added pixel below moves the point just inside the character, away from
        // the boundary with the one before it.
        pango_layout_index_to_pos(edit->layout.get(), index, &pos);
        return {edit->controlRect.x + EditControl::inset - edit->scrollX + pos.x / PANGO_SCALE + 1,
                edit->controlRect.y + edit->verticalInset() - edit->scrollY + (pos.y + pos.height / 2) / PANGO_SCALE};
    }
    void focus() { edit->setFocus(true); }
    void type(std::u16string_view units) {
        // Sends one UTF-16 unit at a time, so a character outside the basic plane arrives as two
        // separate halves.
        for (const char16_t unit : units) character(unit);
    }
    bool keyWith(unsigned code, std::set<unsigned> modifiers) {
        // The modifiers replace whatever was held and are dropped after the key, so they cannot
        // leak into the next one. The result is the key's own answer.
        platform.down = std::move(modifiers);
        const bool answer = key(code);
        platform.down.clear();
        return answer;
    }
    std::string selected() const {
        // Both ends are byte offsets into the UTF-8 text, and the end is not included.
        return edit->text.substr(static_cast<std::size_t>(edit->selectionStart),
                                 static_cast<std::size_t>(edit->selectionEnd - edit->selectionStart));
    }

    KeyPlatform platform;
    std::unique_ptr<TestSupport::WidgetHost> strip;
    std::unique_ptr<EditControl> edit;
    int changes = 0;
};

TEST_F(Editor, LineBreaksBecomeLineFeedsWhateverWayTheyArrive) {
    focus();
    edit->procString(u"a\r\nb\rc");
    EXPECT_EQ(edit->text, "a\nb\nc");
    // The caret counts the converted text: six units came in and five bytes are stored.
    EXPECT_EQ(edit->caret, 5);
    // The first CR stands alone, the next one pairs with the LF and the last one ends the text.
    // That makes three line feeds and a length of 5.
    edit->setText("x\r\r\ny\r");
    EXPECT_EQ(edit->text, "x\n\ny\n");
    EXPECT_EQ(edit->length, 5);
}

TEST_F(Editor, TheFilterRefusesTypedCharactersButStillReportsTheEditAndKeepsPastedMatches) {
    focus();
    // The "-" is last in the brackets and so is an ordinary character. Between "+" (0x2B) and "."
    // (0x2E) it would form a range that includes "," (0x2C).
    edit->setInputFilter(L"[0-9.+-]");
    type(u"1");
    // Typing the "1" was reported too, so the count starts again before the refused letter.
    changes = 0;
    type(u"a");
    EXPECT_EQ(edit->text, "1");
    EXPECT_EQ(changes, 1);
    type(u",");
    EXPECT_EQ(edit->text, "1"); // "+" to "." would have held the comma
    edit->setText("");
    // A string is filtered character by character: the "ab" in the middle is dropped and the rest
    // is kept, where refusing the whole string would leave the field empty.
    edit->procString(u"12ab3.4");
    EXPECT_EQ(edit->text, "123.4");
    EXPECT_EQ(edit->caret, 5);
}

TEST_F(Editor, AnEmojiIsOneCharacterForTheCaretAndForDeletion) {
    focus();
    // "x", U+1F600 as two UTF-16 units, "y".
    type(u"x\xD83D\xDE00y");
    ASSERT_EQ(edit->text, "x\xF0\x9F\x98\x80y");
    // The caret is a byte index: 1 for "x", 4 for the emoji and 1 for "y".
    EXPECT_EQ(edit->caret, 6);
    key(Key::left);
    EXPECT_EQ(edit->caret, 5);
    key(Key::left);
    EXPECT_EQ(edit->caret, 1); // one press passes the emoji
    key(Key::right);
    EXPECT_EQ(edit->caret, 5);
    // An owner's index inside it moves to its end.
    edit->setCursorPosition(3);
    EXPECT_EQ(edit->caret, 5);
    // From index 5 one backspace has to remove all four bytes; taking just one would leave invalid
    // UTF-8.
    character(8); // backspace
    EXPECT_EQ(edit->text, "xy");
    edit->setText("x\xF0\x9F\x98\x80y");
    edit->setCursorPosition(1);
    key(Key::del);
    EXPECT_EQ(edit->text, "xy");
    // A filter sees the joined code point once.
    edit->setInputFilter(L"[\U0001F600x]");
    edit->setText("");
    // Neither half matches the filter on its own, so testing the halves as they arrive would
    // refuse the emoji.
    type(u"\xD83D\xDE00");
    EXPECT_EQ(edit->text, "\xF0\x9F\x98\x80");
}

TEST_F(Editor, ADoubleClickSelectsTheWordAndAThirdPressTheLine) {
    edit->setText("foo(bar, baz)\nnext");
    // Bytes 4 to 6 are "bar", so index 5 is its middle letter.
    const auto [x, y] = pointOf(5); // inside "bar"
    // Both presses hit the same point, which makes them a double click. The brackets and the comma
    // bound the word.
    for (int i = 0; i < 2; ++i) {
        press(x, y);
        release(x, y);
    }
    EXPECT_EQ(selected(), "bar");
    // This press continues the same series. The line it selects stops before the line feed and
    // leaves "next" out.
    press(x, y);
    release(x, y);
    EXPECT_EQ(selected(), "foo(bar, baz)");
}

TEST_F(Editor, UpOnTheFirstLineAndDownOnTheLastStay) {
    focus();
    edit->setText("ab\ncd");
    struct Case {
        int from;
        unsigned key;
        int to;
    };
    // In "ab\ncd", index 1 follows the "a" and index 4 follows the "c", the same column one line
    // lower. Up and Down switch between the two, and stay put where there is no further line.
    for (const Case c : {Case{1, Key::up, 1}, Case{4, Key::down, 4}, Case{1, Key::down, 4}, Case{4, Key::up, 1}}) {
        edit->setCursorPosition(c.from);
        key(c.key);
        EXPECT_EQ(edit->caret, c.to) << c.from << " " << c.key;
    }
}

TEST_F(Editor, EndHomeAndTheirCtrlAndShiftForms) {
    focus();
    edit->setText("one\ntwo");
    edit->setCursorPosition(1);
    key(Key::end);
    // The line feed is at index 3, and End stops in front of it. With Ctrl it goes to the end of
    // the whole text, at 7.
    EXPECT_EQ(edit->caret, 3);
    keyWith(Key::end, {Key::control});
    EXPECT_EQ(edit->caret, 7);
    edit->setCursorPosition(5);
    // setCursorPosition is given the caret alone, so the anchor is set too. Shift+End then selects
    // from 5 to the end at 7.
    edit->anchor = 5;
    keyWith(Key::end, {Key::shift});
    EXPECT_EQ(selected(), "wo");
    key(Key::home);
    // Home stops at 4, the start of the second line, and without Shift it also drops the
    // selection.
    EXPECT_EQ(edit->caret, 4);
    EXPECT_FALSE(edit->hasSelection());
    keyWith(Key::home, {Key::control});
    EXPECT_EQ(edit->caret, 0);
}

TEST_F(Editor, DeleteErasesOneCharacterAndCtrlDeleteTheRestOfTheLine) {
    focus();
    struct Case {
        std::set<unsigned> modifiers;
        const char* after;
    };
    // From index 1, Delete takes just the "b". Ctrl+Delete takes "bc" but leaves the line feed, so
    // the lines do not join.
    for (const Case& c : {Case{{}, "ac\ncd"}, Case{{Key::control}, "a\ncd"}}) {
        edit->setText("abc\ncd");
        edit->setCursorPosition(1);
        changes = 0;
        keyWith(Key::del, c.modifiers);
        EXPECT_EQ(edit->text, c.after);
        EXPECT_EQ(edit->caret, 1);
        // Ctrl+Delete removed two characters, yet it must report a single change.
        EXPECT_EQ(changes, 1);
    }
    // Shift+Delete without a selection is a backspace.
    edit->setText("abc");
    edit->setCursorPosition(2);
    keyWith(Key::del, {Key::shift});
    EXPECT_EQ(edit->text, "ac");
}

TEST_F(Editor, TabMovesThroughTheFocusGroupSkippingHiddenMembers) {
    EditControl second(*strip, 0, 100);
    EditControl third(*strip, 0, 100);
    // The members share one list, so a change to it is seen by all of them.
    auto group = std::make_shared<Control::EditFocusGroup::List>();
    edit->joinGroup(group);
    second.joinGroup(group);
    third.joinGroup(group);
    second.visible = false;
    focus();
    // 9 is the tab character. The focus passes over the hidden second field to the third, and the
    // tab is not typed into either.
    character(9);
    EXPECT_TRUE(third.focused);
    EXPECT_FALSE(edit->focused);
    EXPECT_EQ(third.text, "");
    focus();
    // Set directly, because character() does not go through keyWith. Back from the first member
    // the move wraps round to the last one, which is again the third.
    platform.down = {Key::shift};
    character(9);
    platform.down.clear();
    EXPECT_TRUE(third.focused);
    // The whole list empties when one member goes.
    {
        EditControl fourth(*strip, 0, 100);
        fourth.joinGroup(group);
        EXPECT_EQ(group->size(), 4u);
    }
    EXPECT_TRUE(group->empty());
    // Without a group a tab is typed.
    EditControl alone(*strip, 0, 100);
    alone.setFocus(true);
    character(9);
    EXPECT_EQ(alone.text, "\t");
}

TEST_F(Editor, NarrowTextIsCentredAndWideTextKeepsTheCaretAMarginFromTheEdges) {
    edit->centerHorizontally = true;
    edit->setText("ab");
    EXPECT_LT(edit->scrollX, 0);
    // The text is narrower than the view, so the value is negative, and subtracting it moves the
    // text right. A layout 20 pixels wide gives (20 - 292) / 2 = -136.
    EXPECT_EQ(edit->scrollX, (edit->layoutWidth - (300 - 8)) / 2);

    edit->centerHorizontally = false;
    focus();
    edit->setText(std::string(200, 'm'));
    edit->setCursorPosition(0);
    edit->updateScroll();
    EXPECT_EQ(edit->scrollX, 0);
    const int line = static_cast<int>(std::ceil(edit->lineHeight()));
    // A quarter of the width or two line heights, whichever is less. For a line of 18 pixels that
    // is min(75, 36) = 36.
    const int margin = std::min(300 / 4, 2 * line);
    const int view = 300 - 8;
    const auto caretInView = [&] { return static_cast<int>(std::floor(edit->caretCell().x)) - edit->scrollX; };
    // Enough steps to carry the caret well past the view's right margin, so that the field has to
    // scroll.
    for (int i = 0; i < 120; ++i) key(Key::right);
    EXPECT_GT(edit->scrollX, 0);
    // Moving right, the right end of the caret's character cell stays the margin inside.
    const Control::EditControl::Cell cell = edit->caretCell();
    EXPECT_EQ(static_cast<int>(std::floor(cell.x + cell.width)) - edit->scrollX, view - margin);
    // Going back, the view stays still until the caret reaches the left margin and scrolls from
    // there on, so the caret ends exactly on that margin.
    for (int i = 0; i < 60; ++i) key(Key::left);
    EXPECT_EQ(caretInView(), margin);
}

TEST_F(Editor, InvalidBytesAndANulFromAnOwnerKeepTheIndexesInStep) {
    focus();
    // Written straight into the field, past setText. It holds a stray byte, a NUL and a three-byte
    // character cut short after two bytes. The NUL is added on its own, since a string made from a
    // plain literal would end there.
    edit->text = std::string("a\xff", 2) + std::string(1, '\0') + "b\xe3\x81";
    // Far past the end of the text; updateLayout has to bring it back into range.
    edit->caret = 100;
    edit->updateLayout();
    edit->updateScroll();
    // Each bad byte is U+FFFD; the NUL is gone.
    EXPECT_EQ(edit->text, "a\xEF\xBF\xBD"
                          "b\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(edit->length, static_cast<int>(edit->text.size()));
    EXPECT_EQ(edit->caret, edit->length);
    // "a", U+FFFD, "b" and two more U+FFFD: five characters in 1 + 3 + 1 + 3 + 3 = 11 bytes.
    EXPECT_EQ(pango_layout_get_character_count(edit->layout.get()), 5);
    for (int i = 0; i < 5; ++i) key(Key::left);
    EXPECT_EQ(edit->caret, 0);
    key(Key::right);
    key(Key::right);
    // Past "a" (1 byte) and the first U+FFFD (3 bytes), so the Delete that follows takes the "b".
    EXPECT_EQ(edit->caret, 4);
    key(Key::del);
    EXPECT_EQ(edit->text, "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(Editor, ADragSelectsFromThePressAndAKeyCallbackSwallowsItsKey) {
    edit->setText("hello world");
    const auto [x0, y] = pointOf(0);
    const auto [x1, unused] = pointOf(5);
    (void)unused;
    send(InputKind::MouseMove, x0, y);
    press(x0, y);
    // The press told the input method where the caret is.
    EXPECT_GT(platform.imeArea.height, 0);
    // pointOf adds one pixel to the character's edge, so it is taken off again here.
    EXPECT_NEAR(platform.imeArea.x, x0 - 1, 1);
    // The pointer overshoots by 10 pixels and comes back. The selection must shrink with it and
    // not keep its widest reach.
    send(InputKind::MouseMove, x1 + 10, y);
    send(InputKind::MouseMove, x1, y);
    release(x1, y);
    EXPECT_EQ(selected(), "hello");
    EXPECT_TRUE(edit->focused);

    std::vector<unsigned> seen;
    // Returning true swallows the key: the caret stays, and the character that would follow is
    // discarded too. Right is seen by the callback as well, but is passed on.
    edit->keyCallback = [&](unsigned code) {
        seen.push_back(code);
        return code == Key::left;
    };
    const int caret = edit->caret;
    EXPECT_TRUE(key(Key::left));
    EXPECT_EQ(edit->caret, caret);
    EXPECT_TRUE(Window::WindowMouseService::get().takeCharactersDiscarded());
    key(Key::right);
    EXPECT_EQ(seen, (std::vector<unsigned>{Key::left, Key::right}));
}

// A key held with Ctrl that the field has no use for (Ctrl+S) and the function keys go on to the
// window's commands; the field's own editing keys under Ctrl and plain keys stay with it.
TEST_F(Editor, CommandKeysTheFieldDoesNotUseGoOnToTheWindow) {
    auto& mouse = Window::WindowMouseService::get();
    std::vector<std::pair<unsigned, unsigned>> commands;
    // Stands in for the window's commands and records what reaches them. It refers to the local
    // list, so it must be removed before the test ends.
    mouse.seams.executeShortcut = [&](unsigned code, unsigned modifiers) {
        commands.emplace_back(code, modifiers);
        return true;
    };
    edit->setText("abc");
    focus();
    struct Case {
        unsigned key;
        std::set<unsigned> held;
        bool command;
    };
    const Case cases[] = {
        {'S', {Key::control}, true},
        {'S', {Key::control, Key::shift}, true},
        {'N', {Key::control}, true},
        {0x74, {}, true}, // F5
        {'S', {}, false},
        {'A', {Key::control}, false},
        {'C', {Key::control}, false},
        {'V', {Key::control}, false},
        {'X', {Key::control}, false},
        {'Z', {Key::control}, false},
        {Key::end, {Key::control}, false},
        {0x20, {Key::control}, false}, // Space
    };
    for (const auto& c : cases) {
        commands.clear();
        const bool taken = keyWith(c.key, c.held);
        // Checked both ways: a command key must reach the window, and a key the field uses must
        // not.
        EXPECT_EQ(!commands.empty(), c.command) << c.key;
        if (c.command) {
            EXPECT_TRUE(taken) << c.key;
            EXPECT_EQ(commands.front().first, c.key);
            EXPECT_TRUE(mouse.takeCharactersDiscarded()) << "no character follows a command's key";
        }
    }
    EXPECT_EQ(edit->text, "abc");
    EXPECT_TRUE(edit->focused);
    mouse.seams.executeShortcut = nullptr;
}

TEST_F(Editor, AnInputMethodCompositionIsPlacedAtTheCaretAndItsResultTyped) {
    focus();
    edit->setText("abc");
    edit->setCursorPosition(2);
    auto& service = Window::WindowMouseService::get();
    auto& ime = service.imeState();
    ime.associated = false; // a field of numbers had taken it away
    // Cleared so that the area checked below can only come from the start message.
    platform.imeArea = {};
    Window::InputMessage start;
    start.kind = InputKind::ImeStartComposition;
    service.dispatchMessage(start);
    EXPECT_TRUE(ime.associated);
    // Exactly one call is expected, which turns the input method back on for this field.
    EXPECT_EQ(platform.associations, std::vector<bool>{true});
    // The caret's cell, 4 pixels into the field, one pixel further down.
    const auto cell = edit->caretCell();
    EXPECT_EQ(platform.imeArea.x, edit->controlRect.x + static_cast<int>(std::lround(cell.x)) + 4);
    EXPECT_EQ(platform.imeArea.y, edit->controlRect.y + static_cast<int>(std::lround(cell.y)) + 5);
    EXPECT_EQ(platform.imeArea.height, static_cast<int>(std::ceil(cell.height)));
    // The font the composition is told is kept, compared the next time.
    EXPECT_EQ(ime.compositionFont, edit->textFormat->getName() + "," +
                                       std::to_string(-static_cast<int>(std::ceil(edit->textFormat->getSize()))));
    Window::InputMessage result;
    result.kind = InputKind::ImeComposition;
    // Four UTF-16 units make three characters here, the last one a surrogate pair.
    result.text = u"日本\xD83D\xDE00";
    service.dispatchMessage(result);
    EXPECT_EQ(edit->text, "ab日本\xF0\x9F\x98\x80"
                          "c");
    // The caret was at byte 2. The two kanji add 3 bytes each and the emoji adds 4, so it ends at
    // 12, in front of the "c".
    EXPECT_EQ(edit->caret, 2 + 6 + 4);
}

} // namespace
