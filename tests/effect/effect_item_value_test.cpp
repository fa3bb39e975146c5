/*
 * Checks what the simple items share and where they differ: registration in a list, shared names,
 * text forms, copying, cloning and the control each one asks for. Most tests build an item without
 * a list, read a text into it and compare both the field and the text it writes. Readers that
 * refuse a text must raise and keep the old value. Path variables, colour space names and control
 * creation depend on things outside the item, so small fixtures supply these and remove the
 * installed names afterwards.
 */
#include "effect/effect_environment.h"
#include "effect/effect_item_value.h"
#include "foundation/exception.h"
#include "tests/effect/stub_types.h"

#include "tests/foundation/data_folder.h"

#include <gtest/gtest.h>

#include <functional>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Effect;

// The list holds the addresses of the items in the order they were built. An item built with a
// null list is registered nowhere, so the size is 2.
TEST(EffectItem, RegistersInConstructionOrder) {
    ItemList items;
    EffectItemInteger first(&items, ItemType::Integer, "幅");
    EffectItemCheck second(&items, ItemType::Check, "反転");
    EffectItemString third(nullptr, ItemType::String, "free");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], &first);
    EXPECT_EQ(items[1], &second);
    EXPECT_FALSE(first.notifyChange);
    EXPECT_EQ(first.typeCode, ItemType::Integer);
    EXPECT_EQ(first.name, "幅");
}

// A large project holds millions of items of a few dozen names: each name is held once, also
// when effects are built on several threads at a time, and a clone keeps its original's text.
TEST(EffectItem, ItemsOfOneNameShareOneText) {
    EffectItemInteger first(nullptr, ItemType::Integer, "共有名");
    // The name is put together at run time, so equal addresses below cannot come from two uses of
    // one literal.
    EffectItemCheck second(nullptr, ItemType::Check, std::string("共有") + "名");
    EffectItemInteger other(nullptr, ItemType::Integer, "別名");
    // Compares the addresses of the strings, not their contents.
    EXPECT_EQ(&first.name, &second.name);
    EXPECT_NE(&first.name, &other.name);
    EXPECT_EQ(other.name, "別名");
    EXPECT_EQ(&first.clone()->name, &first.name);

    constexpr int threadCount = 4;
    constexpr int namesPerThread = 200;
    // Sized before the threads start, and each thread appends just to its own inner vector, so the
    // test needs no lock.
    std::vector<std::vector<const std::string*>> seen(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([t, &seen] {
            for (int n = 0; n < namesPerThread; ++n) {
                EffectItemString item(nullptr, ItemType::String, "thread name " + std::to_string(n));
                // The item is gone at the end of this pass but the pointer is kept, so the shared
                // text has to outlive the items that used it.
                seen[static_cast<std::size_t>(t)].push_back(&item.name);
            }
        });
    // All threads must have finished before their vectors are read.
    for (auto& thread : threads) thread.join();
    for (int n = 0; n < namesPerThread; ++n) {
        const auto i = static_cast<std::size_t>(n);
        EXPECT_EQ(*seen[0][i], "thread name " + std::to_string(n));
        // Every thread must have got the same address as the first one, even when several asked
        // for a new name at once.
        for (int t = 1; t < threadCount; ++t) EXPECT_EQ(seen[static_cast<std::size_t>(t)][i], seen[0][i]) << n;
    }
}

TEST(EffectItem, SetFilePathIsNotImplementedOnKindsWithoutAFile) {
    EffectItemInteger item(nullptr, ItemType::Integer, "n");
    EXPECT_FALSE(item.getFilePath());
    try {
        item.setFilePath("/tmp/a.png");
        FAIL();
    } catch (const std::exception& error) {
        // The message is followed by the place that raised it; the whole text is compared, blank
        // line included.
        EXPECT_STREQ(error.what(), "not implement.\n\n[Place]\nEffect::EffectItem::setFilePath()");
    }
}

TEST(EffectItemInteger, TextForms) {
    struct Case {
        const char* text;
        int value;
    };
    // Leading blanks and a sign are accepted, and reading stops at the first character that is not
    // a digit, so "12abc" is 12. The smallest int is written as -2147483647 - 1 because 2147483648
    // does not fit an int before the minus applies.
    const Case cases[] = {
        {"12abc", 12}, {"-5", -5}, {"  7", 7}, {"+3", 3}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}};
    EffectItemInteger item(nullptr, ItemType::Integer, "n");
    // A narrow range, so that -5 and both int limits would show any clamping.
    item.minValue = 0;
    item.maxValue = 10;
    for (const auto& c : cases) {
        item.fromString(c.text);
        EXPECT_EQ(item.value, c.value) << c.text; // not clamped
        EXPECT_EQ(item.toString(), std::to_string(c.value));
    }
}

TEST(EffectItemInteger, RefusesTextsThatDoNotBeginWithANumber) {
    EffectItemInteger item(nullptr, ItemType::Integer, "n");
    item.value = 4;
    struct Case {
        const char* text;
        bool outOfRange;
    };
    // The last text is one above the largest int: a number, but out of range. The others have no
    // digit where the number should begin.
    const Case cases[] = {{"abc", false}, {"", false}, {"-", false}, {" x1", false}, {"2147483648", true}};
    for (const auto& c : cases) {
        try {
            item.fromString(c.text);
            ADD_FAILURE() << c.text;
        } catch (const std::invalid_argument& error) {
            EXPECT_FALSE(c.outOfRange) << c.text;
            // Standard libraries word the errors of std::stoi differently, so the exact text is
            // fixed here.
            EXPECT_STREQ(error.what(), "invalid stoi argument");
        } catch (const std::out_of_range& error) {
            EXPECT_TRUE(c.outOfRange) << c.text;
            EXPECT_STREQ(error.what(), "stoi argument out of range");
        }
        // The value set before the loop survives each refusal.
        EXPECT_EQ(item.value, 4) << c.text;
    }
}

TEST(EffectItemInteger, CopyEqualAndClone) {
    ItemList items;
    EffectItemScene scene(&items, ItemType::Scene, "シーン");
    scene.value = 3;
    scene.defaultValue = 1;
    scene.minValue = 0;
    scene.maxValue = 49;
    scene.zeroLabel = "---";
    scene.visible = false;
    scene.notifyChange = true;
    // The original is in the list, its clone is not: the size below stays 1.
    auto clone = scene.clone();
    auto* copy = dynamic_cast<EffectItemScene*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(copy->typeCode, ItemType::Scene);
    EXPECT_EQ(copy->name, "シーン");
    EXPECT_TRUE(copy->notifyChange);
    EXPECT_EQ(copy->value, 3);
    EXPECT_EQ(copy->maxValue, 49);
    EXPECT_STREQ(copy->zeroLabel, "---");
    EXPECT_FALSE(copy->visible);

    EffectItemInteger other(nullptr, ItemType::Integer, "n");
    other.value = 3;
    EXPECT_TRUE(other.equals(scene)); // only the value is compared
    other.copyValue(scene);
    // copyValue() takes the range along with the value, though equals() ignores the range.
    EXPECT_EQ(other.maxValue, 49);
    EXPECT_EQ(other.zeroLabel, nullptr); // the label is not a value
    EffectItemCheck check(nullptr, ItemType::Check, "c");
    // An item of another class compares as unequal instead of raising.
    EXPECT_FALSE(other.equals(check));
}

TEST(EffectItemCheck, TextFormsAndClone) {
    EffectItemCheck check(nullptr, ItemType::Check, "c");
    struct Case {
        const char* text;
        bool value;
    };
    // The text is read as an integer and any value but 0 means true. "0x" reads as 0, because
    // reading stops at the "x".
    const Case cases[] = {{"2", true}, {"1", true}, {"0", false}, {"-1", true}, {"0x", false}};
    for (const auto& c : cases) {
        check.fromString(c.text);
        EXPECT_EQ(check.value, c.value) << c.text;
        // Writing normalises: a check read from "2" or "-1" is written as "1".
        EXPECT_EQ(check.toString(), c.value ? "1" : "0");
    }
    EXPECT_THROW(check.fromString("yes"), std::invalid_argument);

    EffectItemCheckButton button(nullptr, ItemType::CheckButton, "ミラー表示");
    button.value = true;
    button.left = 0.8f;
    button.right = 0.9f;
    auto clone = button.clone();
    // The clone is a plain check without the button's left and right. It keeps the value and still
    // equals the button.
    EXPECT_EQ(dynamic_cast<EffectItemCheckButton*>(clone.get()), nullptr);
    auto* plain = dynamic_cast<EffectItemCheck*>(clone.get());
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->value);
    EXPECT_TRUE(plain->equals(button));
}

TEST(EffectItemString, TextIsKeptAsItIs) {
    EffectItemString item(nullptr, ItemType::ScriptRaw, "raw");
    item.fromString("{1,2}\\n あ");
    // The backslash and the "n" stay two characters; this item resolves no escapes, unlike the
    // text item.
    EXPECT_EQ(item.text, "{1,2}\\n あ");
    EXPECT_EQ(item.toString(), "{1,2}\\n あ");
    auto clone = item.clone();
    EXPECT_TRUE(clone->equals(item));
    EXPECT_EQ(clone->typeCode, ItemType::ScriptRaw);
}

TEST(EffectItemString, ALineBreakIsRefusedForEveryTypeCode) {
    // Files hold the value on one line as it is: one such value would make every later save fail.
    for (ItemType type : {ItemType::String, ItemType::ScriptRaw, ItemType::ScriptList}) {
        EffectItemString item(nullptr, type, "v");
        item.fromString("1,2");
        // A line feed is refused wherever it stands, a CR when it ends the text. "a\r" covers the
        // CR alone.
        for (const char* text : {"a\nb", "a\r", "1\r\n", "\n"}) {
            try {
                item.fromString(text);
                ADD_FAILURE() << "no exception for type " << static_cast<int>(type);
            } catch (const System::Exception& error) {
                std::string what = error.what();
                EXPECT_NE(what.find("string value contains a line break."), std::string::npos) << what;
                EXPECT_NE(what.find("Effect::EffectItemString::fromString"), std::string::npos) << what;
            }
            // Each refusal leaves the value that was read before the loop.
            EXPECT_EQ(item.toString(), "1,2");
        }
    }
}

// A CR inside a value reads back from the file as it was written, so it is kept, not replaced by
// the default (which the next save would write).
TEST(EffectItemString, ACarriageReturnInsideTheValueIsKept) {
    for (ItemType type : {ItemType::String, ItemType::ScriptRaw, ItemType::ScriptList}) {
        EffectItemString item(nullptr, type, "v");
        // Both CRs have text after them, the second one a blank, so neither ends the value.
        item.fromString("a\rb\r c");
        EXPECT_EQ(item.text, "a\rb\r c");
        EXPECT_EQ(item.toString(), "a\rb\r c");
    }
}

class PathVariables : public ::testing::Test {
protected:
    // The folder the tests expect in place of a leading %Alias%.
    std::string aliasFolder() const { return data.file("Alias"); }
    TestSupport::DataFolder data;
};

TEST_F(PathVariables, FileItemExpandsALeadingVariable) {
    FileFilterList filters{{"SvgFile (*.svg)", "*.svg"}};
    EffectItemFile item(nullptr, ItemType::File, "ファイル");
    item.filter = &filters;
    item.fromString("%Alias%/a.png");
    EXPECT_EQ(item.path, aliasFolder() + "/a.png");
    EXPECT_EQ(item.toString(), aliasFolder() + "/a.png");
    EXPECT_EQ(item.getFilePath(), aliasFolder() + "/a.png");
    // The variable does not lead here, so it stays as plain text in the path.
    item.setFilePath("/x/%Alias%");
    EXPECT_EQ(item.path, "/x/%Alias%");
    auto clone = item.clone();
    auto* copy = dynamic_cast<EffectItemFile*>(clone.get());
    ASSERT_NE(copy, nullptr);
    // The clone points to the same filter list and makes no copy, so the list must outlive both
    // items.
    EXPECT_EQ(copy->filter, &filters);
    EXPECT_TRUE(copy->equals(item));
}

TEST(EffectItemButton, HasNoValue) {
    int pressed = 0;
    EffectItemButton button(nullptr, ItemType::Button, "波形のプリセット");
    button.action = [&pressed](Component::EffectItemBaseControl&) { ++pressed; };
    // Any text is accepted and dropped, and two buttons are equal whatever their names.
    button.fromString("anything");
    EXPECT_EQ(button.toString(), "");
    EffectItemButton other(nullptr, ItemType::Button, "other");
    EXPECT_TRUE(button.equals(other));
    auto clone = button.clone();
    auto* copy = dynamic_cast<EffectItemButton*>(clone.get());
    ASSERT_NE(copy, nullptr);
    Component::EffectItemBaseControl control(*copy);
    // The action travels with the clone: calling it there raises the counter that the original's
    // action captured.
    copy->action(control);
    EXPECT_EQ(pressed, 1);
}

class YUVNames : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback returns a reference to the fixture's member, so it must be removed in
        // TearDown() before the fixture dies.
        setColorSpaceNames([this]() -> const std::vector<std::string>& { return names; });
    }
    void TearDown() override { setColorSpaceNames(nullptr); }
    std::vector<std::string> names{"BT.601", "BT.709", "BT.2020"};
};

TEST_F(YUVNames, TextForms) {
    struct Case {
        int colorSpace;
        int range;
        const char* text;
    };
    // Colour space 0 has no name and n stands for entry n - 1 of the list: 2 is "BT.709". A number
    // past the three names, such as 9, is written as 自動. The range follows a comma and is left out
    // when it is 0, so 0 and 0 give an empty text.
    const Case cases[] = {
        {0, 0, ""},        {0, 1, ",1"},   {2, 1, "BT.709,1"}, {1, 0, "BT.601"},
        {3, 0, "BT.2020"}, {9, 0, "自動"}, {9, 1, "自動,1"},
    };
    EffectItemYUV item(nullptr, ItemType::YUV, "YUV");
    for (const auto& c : cases) {
        item.colorSpace = c.colorSpace;
        item.range = c.range;
        EXPECT_EQ(item.toString(), c.text) << c.colorSpace << "," << c.range;
    }
    struct Read {
        const char* text;
        int colorSpace;
        int range;
    };
    // Names must match exactly, so "bt.709" and "unknown" read as 0, and a range that is no number
    // reads as 0 too. 自動 also reads as 0, so a 9 that was written does not come back as 9.
    const Read reads[] = {
        {"", 0, 0},          {",1", 0, 1},     {"BT.709,1", 2, 1}, {"BT.2020", 3, 0},
        {"unknown,1", 0, 1}, {"bt.709", 0, 0}, {"BT.601,x", 1, 0}, {"自動,1", 0, 1},
    };
    for (const auto& r : reads) {
        // 7 is no expected result, so both fields must be written by each read, also when the text
        // is empty.
        item.colorSpace = 7;
        item.range = 7;
        item.fromString(r.text);
        EXPECT_EQ(item.colorSpace, r.colorSpace) << r.text;
        EXPECT_EQ(item.range, r.range) << r.text;
    }
}

TEST(EffectItemYUV, WithoutNamesTheTextRaisesInsteadOfLosingTheColourSpace) {
    setColorSpaceNames(nullptr);
    EffectItemYUV item(nullptr, ItemType::YUV, "YUV");
    item.colorSpace = 2;
    item.range = 1;
    // Writing and reading both need the names, so each is tried in turn and must raise the same
    // message.
    for (const auto& use :
         std::vector<std::function<void()>>{[&] { (void)item.toString(); }, [&] { item.fromString("BT.709,1"); }}) {
        try {
            use();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find("colour space names are not installed."), std::string::npos);
        }
    }
    // The failed read has not reset the colour space to 0.
    EXPECT_EQ(item.colorSpace, 2);
    item.colorSpace = 0;
    item.range = 0;
    EXPECT_EQ(item.toString(), ""); // nothing to name
}

// Records which control each item asks for.
class ControlFactories : public ::testing::Test, public RowFactory {
protected:
    std::shared_ptr<Component::EffectItemBaseControl> createRow(ControlKind kind, const ControlPlace&,
                                                                EffectItem& item) const override {
        // createRow() is const, which is why the record of kinds is mutable.
        asked.push_back(kind);
        return std::make_shared<Component::EffectItemBaseControl>(item);
    }
    // The kind asked for, or Count when the item gets no control.
    ControlKind kindOf(EffectItem& item) {
        asked.clear();
        // The place carries this fixture as the row factory, so the item's request ends up in
        // createRow() above.
        auto control = item.createControl(ControlPlace{nullptr, nullptr, this});
        if (!control) return ControlKind::Count;
        EXPECT_EQ(control->item, &item);
        // at() raises if an item returned a control without asking the factory.
        return asked.at(0);
    }
    mutable std::vector<ControlKind> asked;
};

TEST_F(ControlFactories, EachKindAsksForItsControl) {
    EffectItemInteger integer(nullptr, ItemType::Integer, "i");
    EffectItemInteger hidden(nullptr, ItemType::HiddenInteger, "h");
    EffectItemLayerRange range(nullptr, ItemType::LayerRange, "対象レイヤー数");
    EffectItemScene scene(nullptr, ItemType::Scene, "s");
    EffectItemCheck check(nullptr, ItemType::Check, "c");
    EffectItemCheckButton button(nullptr, ItemType::CheckButton, "b");
    EffectItemString string(nullptr, ItemType::ScriptList, "l");
    EffectItemFile file(nullptr, ItemType::File, "f");
    EffectItemButton push(nullptr, ItemType::Button, "p");
    EffectItemYUV yuv(nullptr, ItemType::YUV, "y");
    EXPECT_EQ(kindOf(integer), ControlKind::Integer);
    // A hidden integer asks for nothing although it is visible by default; its type code decides.
    EXPECT_EQ(kindOf(hidden), ControlKind::Count);
    EXPECT_EQ(kindOf(range), ControlKind::LayerRange);
    EXPECT_EQ(kindOf(scene), ControlKind::Scene);
    EXPECT_EQ(kindOf(check), ControlKind::Check);
    EXPECT_EQ(kindOf(button), ControlKind::CheckButton);
    EXPECT_EQ(kindOf(string), ControlKind::String);
    EXPECT_EQ(kindOf(file), ControlKind::File);
    EXPECT_EQ(kindOf(push), ControlKind::Button);
    // A YUV item has no control of its own.
    EXPECT_EQ(kindOf(yuv), ControlKind::Count);

    // Clearing the flag takes the control away from the integer, the layer range and the check.
    // The scene and the check button ignore it.
    integer.visible = false;
    range.visible = false;
    check.visible = false;
    scene.visible = false;
    button.visible = false;
    EXPECT_EQ(kindOf(integer), ControlKind::Count);
    EXPECT_EQ(kindOf(range), ControlKind::Count);
    EXPECT_EQ(kindOf(check), ControlKind::Count);
    EXPECT_EQ(kindOf(scene), ControlKind::Scene); // always
    EXPECT_EQ(kindOf(button), ControlKind::CheckButton); // always
}

TEST(ControlFactory, WithoutAPanelsRowsThereIsNoControl) {
    EffectItemString item(nullptr, ItemType::String, "s");
    // With an empty place the result is a null control and not an error.
    EXPECT_FALSE(item.createControl(ControlPlace{}));
}

} // namespace
