// The check, check-button, button, one-line and multi-line text rows over a real edit service: a press on
// the row toggles, each action is one undo step, and line breaks never reach a one-line text.
#include "tests/ui/settings/setting_panel_fixture.h"
#include "ui/settings/effect_item_text_control.h"
#include "ui/settings/effect_item_value_controls.h"
#include "ui/window/shortcut_table.h"

#include <gtest/gtest.h>

namespace {

using SettingTest::SettingPanel;

// Builds rows over items of a placed object's effects, or over items made on the spot, and drives
// them by presses, handlers and editor callbacks. After an action the tests compare what the item
// holds, what the row's widget shows and how many undo steps were added. firstItemOf picks an item
// by its dynamic type in list order and gives null when there is none, so tests assert its result
// before they build a row on it.
template <typename T>
T* firstItemOf(Effect::EffectBase& effect) {
    for (auto* item : effect.items)
        if (auto* typed = dynamic_cast<T*>(item)) return typed;
    return nullptr;
}

TEST_F(SettingPanel, ACheckRowTogglesOnALabelPressAndLinkedChecksFollow) {
    std::vector<SettingTest::ObjectHandle> objects;
    // The chain becomes 図形, 標準描画, ぼかし, so the blur is effects[2]. Source and output share block 0,
    // which makes the blur block 1.
    for (int layer = 0; layer < 2; ++layer) objects.push_back(place(layer, 0, 99, {"図形", "ぼかし"}));
    show(objects[0]);
    auto& blur = block(1).main;
    auto* check = firstItemOf<Effect::EffectItemCheck>(*blur);
    ASSERT_NE(check, nullptr);
    const bool before = check->value;
    Component::EffectItemCheckControl row(block(1), &blur, *check);
    const auto steps0 = steps();
    // The press position is relative to the row, so the row's own x is taken off the label's: a
    // label at 14 in a row at 10 is pressed at 7.
    row.procLeftDown(row.label->controlRect.x - row.controlRect.x + 3, 3); // on the label
    EXPECT_NE(check->value, before);
    EXPECT_EQ(row.box->checked, check->value);
    EXPECT_EQ(steps(), steps0 + 1);
    const auto other = [&] { return firstItemOf<Effect::EffectItemCheck>(*objects[1]->effects[2])->value; };
    EXPECT_EQ(other(), before) << "nothing selected: only its own item";

    // Selecting both objects is what links their blurs; the press above ran without a selection
    // and left the second object alone.
    for (const auto& object : objects) edit->selectObject(object, false);
    row.procLeftDown(1, 1);
    EXPECT_EQ(check->value, before);
    // The second object already held the old value before the press above, so this write is the
    // one that shows the link. It changes two objects but counts as the third step, and one undo
    // restores both.
    row.setCheckState(!before);
    EXPECT_EQ(other(), !before);
    EXPECT_EQ(steps(), steps0 + 3);
    undo->undo();
    EXPECT_EQ(other(), before);
    EXPECT_EQ(check->value, before);
}

TEST_F(SettingPanel, ACheckButtonTogglesOnItsMarginsAndKeepsItsSpan) {
    auto object = show(place(0, 0, 99, {"テキスト"}));
    auto& text = block(0).main;
    auto* bold = firstItemOf<Effect::EffectItemCheckButton>(*text);
    ASSERT_NE(bold, nullptr);
    Component::EffectItemCheckButtonControl row(block(0), &text, *bold);
    EXPECT_FLOAT_EQ(row.layoutStart, bold->left);
    EXPECT_FLOAT_EQ(row.layoutEnd, bold->right);
    const bool before = bold->value;
    const auto steps0 = steps();
    row.procLeftDown(0, 0); // the row's margin, outside the button
    EXPECT_NE(bold->value, before);
    EXPECT_TRUE(row.button->checked != before);
    EXPECT_EQ(steps(), steps0 + 1);
}

TEST_F(SettingPanel, AButtonRunsTheItemsActionWithItsControl) {
    auto object = show(place(0, 0, 99, {"図形"}));
    Effect::ItemList items;
    Effect::EffectItemButton button{&items, Effect::ItemType::Button, "押す"};
    Component::EffectItemBaseControl* ran = nullptr;
    // The row is built while the item has no action. The later click must still find the new one,
    // so the action has to be looked up at click time.
    Component::EffectItemButtonControl row(block(0), &block(0).main, button);
    row.button->clickHandler(*row.button); // no action: nothing
    button.action = [&](Component::EffectItemBaseControl& control) { ran = &control; };
    row.button->clickHandler(*row.button);
    EXPECT_EQ(ran, &row);
}

TEST_F(SettingPanel, LineBreaksPastedIntoAOneLineTextAreDropped) {
    auto object = show(place(0, 0, 99, {"図形"}));
    Effect::ItemList items;
    Effect::EffectItemString string{&items, Effect::ItemType::String, "名前"};
    Component::EffectItemStringControl row(block(0), &block(0).main, string);
    // Both break characters vanish with no space in their place: four characters in, "ab" out, in
    // the item as well as in the editor.
    row.editor->procString(u"a\r\nb");
    EXPECT_EQ(string.text, "ab");
    EXPECT_EQ(row.editor->text, "ab");
    string.text = "cd";
    row.refreshValue();
    EXPECT_EQ(row.editor->text, "cd");
}

} // namespace

namespace {

TEST_F(SettingPanel, ATextRowShowsAnEditElsewhereThatKeepsTheLengthAndItsUndoKeyStepsOnlyItsText) {
    auto object = show(place(0, 0, 99, {"テキスト"}));
    auto& text = block(0).main;
    auto* item = firstItemOf<Effect::EffectItemText>(*text);
    ASSERT_NE(item, nullptr);
    Component::EffectItemTextControl row(block(0), &text, *item);
    EXPECT_EQ(row.editor->text, item->text);

    const auto steps0 = steps();
    // Setting the text and calling the callback makes one edit, so "abc" and then "abd" give two
    // steps.
    row.editor->setText("abc");
    row.editor->changeCallback(*row.editor);
    row.editor->setText("abd");
    row.editor->changeCallback(*row.editor);
    EXPECT_EQ(item->text, "abd");
    EXPECT_EQ(steps(), steps0 + 2);

    // Three characters again, so a comparison of lengths alone would miss the change; painting has
    // to compare the text itself.
    item->text = "xyz"; // the same length, changed elsewhere
    row.procPaint();
    EXPECT_EQ(row.editor->text, "xyz");
    // Puts back the text of the latest step, so that the undo below starts from the state the
    // history knows.
    item->text = "abd";
    row.syncFromItem();

    auto& shortcuts = Window::ShortcutTable::acquire();
    // The registered actions are empty, so any text change below comes from the row's own
    // handling. 0x5A is Z in ASCII, and the second code differs from the first by 0x2000, matching
    // the added Shift.
    shortcuts.registerShortcut("元に戻す", 0x405A, [] {});
    shortcuts.registerShortcut("やり直し", 0x605A, [] {});
    EXPECT_TRUE(row.handleKey('Z', Window::ShortcutControl));
    EXPECT_EQ(item->text, "abc");
    EXPECT_EQ(row.editor->text, "abc") << "shown at once";
    EXPECT_TRUE(row.handleKey('Z', Window::ShortcutControl | Window::ShortcutShift));
    EXPECT_EQ(row.editor->text, "abd");
    // A key that is neither undo nor redo is reported as not handled.
    EXPECT_FALSE(row.handleKey('A', Window::ShortcutControl));
    Window::ShortcutTable::release();
}

} // namespace
