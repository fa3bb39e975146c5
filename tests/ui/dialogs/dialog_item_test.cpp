/*
 * Checks dialog fields and the template that owns them without opening a window. Scripted fields
 * record how far a submission pass gets, while the add helpers are checked for the labels, order
 * and ids they assign. The base field is called directly to pin down which of its methods throw,
 * and the list box is tested through its selection index alone.
 */
#include "foundation/exception.h"
#include "ui/dialogs/dialog_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A field that answers as told and counts its submissions.
class ScriptedItem : public Dialog::DialogItem {
public:
    explicit ScriptedItem(bool accept) : accept_(accept) {}
    bool submit() override {
        ++submissions;
        return accept_;
    }
    int submissions = 0;

private:
    bool accept_;
};

TEST(DialogTemplate, TheFirstRefusalEndsTheSubmissionPass) {
    struct Case {
        std::vector<bool> answers;
        bool accepted;
        std::vector<int> submissions;
    };
    // In the second case the first field accepts, the second refuses and the third is never asked,
    // which gives the counts 1, 1, 0.
    const Case cases[] = {
        {{true, true, true}, true, {1, 1, 1}},
        {{true, false, true}, false, {1, 1, 0}},
        {{false, true}, false, {1, 0}},
    };
    for (const auto& c : cases) {
        Dialog::DialogTemplate dialog;
        // The dialog owns the fields, so these pointers are valid only while it lives, here until
        // the end of the loop pass.
        std::vector<ScriptedItem*> items;
        for (bool answer : c.answers) items.push_back(dialog.addItem(std::make_unique<ScriptedItem>(answer)));
        EXPECT_EQ(dialog.submitItems(), c.accepted);
        std::vector<int> submissions;
        for (auto* item : items) submissions.push_back(item->submissions);
        EXPECT_EQ(submissions, c.submissions);
    }
}

TEST(DialogTemplate, AddedFieldsKeepTheirOrderLabelsAndButtonIds) {
    Dialog::DialogTemplate dialog;
    auto* text = dialog.addItemText("abc", true);
    auto* name = dialog.addItemNameText("名", "n");
    auto* amount = dialog.addItemMoveFrameText("移動量", "5f");
    auto* number = dialog.addItemNumber("数", 2.5f, 0, 10);
    EXPECT_EQ(text->label, "名前");
    EXPECT_TRUE(text->required);
    EXPECT_TRUE(name->required);
    EXPECT_TRUE(amount->required);
    EXPECT_EQ(number->value, 2.5);
    ASSERT_EQ(dialog.items.size(), 4u);
    EXPECT_EQ(dialog.items[1].get(), name);
    // Ids count up from 10000 in the order of adding, and a button without a handler takes one
    // too.
    EXPECT_EQ(dialog.addButton("一", [] {}).id, 10000);
    EXPECT_EQ(dialog.addButton("二", {}).id, 10001);
}

TEST(DialogItem, TheBaseFieldHasNothingToCreateSubmitOrUpdate) {
    Dialog::DialogItem item;
    const auto placeOf = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& error) {
            return System::exceptionText(error);
        }
        return std::string("no exception");
    };
    EXPECT_EQ(placeOf([&] { item.create(nullptr, 0, 0, 0, 0); }),
              "not implement.\n\n[Place]\nDialog::DialogItem::create()");
    EXPECT_EQ(placeOf([&] { item.submit(); }), "not implement.\n\n[Place]\nDialog::DialogItem::submit()");
    EXPECT_EQ(placeOf([&] { item.update(); }), "not implement.\n\n[Place]\nDialog::DialogItem::update()");
    // Unlike the three calls above, a notification is answered with false instead of an exception.
    EXPECT_FALSE(item.procNotify(nullptr, 0));
}

TEST(DialogItem, AListBoxSelectsTheFirstEqualEntryOrKeepsItsSelection) {
    Dialog::DialogItemListBox list("種類", 2);
    for (const char* entry : {"RGB24bit", "YUY2", "RGB24bit"}) list.addItem(entry);
    // The selection starts on the second "RGB24bit", so a text that is missing leaves it at 2,
    // while selecting the duplicated text moves it to the first match at 0.
    list.selectItem("missing");
    EXPECT_EQ(list.selected, 2);
    list.selectItem("RGB24bit");
    EXPECT_EQ(list.selected, 0);
    list.selectItem("YUY2");
    EXPECT_EQ(list.selected, 1);
}

} // namespace
