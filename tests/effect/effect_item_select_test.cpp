#include "effect/effect_item_select.h"

#include "tests/captured_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Effect;

EffectItemSelect::SharedList abc() {
    EffectItemSelect::SharedList list;
    list.add(0, "A");
    list.add(1, "B");
    list.add(2, "C");
    return list;
}

TEST(SelectItem, WritesAndReadsLabels) {
    auto list = abc();
    ItemList items;
    EffectItemSelect item(&items, "種類", 1, list);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(item.typeCode, ItemType::Select);
    EXPECT_EQ(item.listOwner, nullptr);
    EXPECT_EQ(item.toString(), "B");
    item.fromString("C");
    EXPECT_EQ(item.value, 2);
    item.fromString("D"); // not listed: unchanged
    EXPECT_EQ(item.value, 2);
}

TEST(SelectItem, OlderTextsAreValues) {
    auto list = abc();
    EffectItemSelect item(nullptr, "種類", 0, list);
    item.fromOldString("2", "種類", "効果", false);
    EXPECT_EQ(item.value, 2);
    item.fromOldString("7", "種類", "効果", false); // not listed: the first value
    EXPECT_EQ(item.value, 0);
    item.fromOldString("B", "種類", "効果", false); // no number: a label
    EXPECT_EQ(item.value, 1);
    item.fromOldString("123", "種類", "効果", false); // longer: a label, not listed
    EXPECT_EQ(item.value, 1);
}

TEST(SelectItem, TheFirstValueOfALabelWins) {
    EffectItemSelect::SharedList list;
    list.add(5, "同じ");
    list.add(3, "同じ");
    list.add(3, "別"); // a value keeps its first label
    EXPECT_EQ(list.at("同じ"), 5);
    EXPECT_FALSE(list.contains("別"));
    EXPECT_EQ(*list.labels.at(3), "同じ");
    EXPECT_THROW(list.at("無い"), std::out_of_range);
    EffectItemSelect item(nullptr, "x", 3, list);
    item.fromString("同じ");
    EXPECT_EQ(item.value, 5);
}

TEST(SelectItem, AValueNotListedCannotBeWritten) {
    auto list = abc();
    EffectItemSelect item(nullptr, "種類", 9, list);
    try {
        item.toString();
        FAIL();
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "invalid map<K, T> key");
    }
    EXPECT_THROW(getSelectItemLabel(list.labels, 9), std::out_of_range);
    EXPECT_EQ(getSelectItemLabel(list.labels, 2), "C");
}

TEST(SelectItem, ClonesArePlainChoicesCarryingTheValue) {
    auto shared = std::make_shared<EffectItemSelect::SharedList>(abc());
    EffectItemSelect scriptItem(nullptr, "種類", 2, shared);
    EXPECT_EQ(scriptItem.listOwner, shared);
    auto clone = scriptItem.clone();
    auto* select = dynamic_cast<EffectItemSelect*>(clone.get());
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->listOwner, shared);
    EXPECT_EQ(select->value, 2);
    EXPECT_TRUE(select->equals(scriptItem));

    auto list = abc();
    EffectItemSelectButton button(nullptr, "揃え", 1, list, 0.4f, 0.8f);
    EXPECT_EQ(button.typeCode, ItemType::SelectButton);
    auto buttonClone = button.clone();
    EXPECT_EQ(typeid(*buttonClone), typeid(EffectItemSelect));
    EXPECT_EQ(buttonClone->typeCode, ItemType::SelectButton);
    EXPECT_EQ(buttonClone->toString(), "B");
    scriptItem.copyValue(button);
    EXPECT_EQ(scriptItem.value, 1);
}

// What font items read when the process's font list is built from Alpha, Beta and Gamma with Beta
// the default: a line for each thing that is not so.
std::string fontListFaults() {
    std::string faults;
    const auto expect = [&](bool holds, const std::string& what) {
        if (!holds) faults += what + "\n";
    };
    setFontListSource({[] {
                           return std::vector<std::string>{"Alpha", "Beta", "Gamma"};
                       },
                       [] { return std::string("Beta"); }});
    EffectItemFontSelect byDefault(nullptr, "フォント");
    expect(byDefault.typeCode == ItemType::FontSelect, "a font item has the font type");
    expect(byDefault.toString() == "Beta", "without a name the default family, not " + byDefault.toString());
    EffectItemFontSelect named(nullptr, "フォント", "Gamma");
    expect(named.value == 2, "Gamma is the third family");
    {
        // A family this machine lacks, named by a script or read from a project: the default family.
        TestSupport::CapturedLog log;
        EffectItemFontSelect missing(nullptr, "フォント", "Missing");
        expect(missing.value == 1, "a missing family reads as the default");
        named.fromString("Alpha");
        expect(named.value == 0, "Alpha reads as the first family");
        named.fromString("Lost Family");
        expect(named.value == 1, "a lost family reads as the default");
        const auto warnings = log.find("WARN");
        expect(warnings.size() == 2, "one warning for each missing family");
        if (warnings.size() == 2) {
            expect(warnings[0].source == "Effect::EffectItemFontSelect::EffectItemFontSelect", warnings[0].source);
            expect(warnings[0].text == "font family not installed, using the default family. [Missing]",
                   warnings[0].text);
            expect(warnings[1].source == "Effect::EffectItemFontSelect::fromString", warnings[1].source);
        }
    }
    // Fonts installed later are not seen.
    setFontListSource({[] { return std::vector<std::string>{"Delta"}; }, {}});
    expect(EffectItemFontSelect::getFontList().labels.size() == 3, "the list is built once");
    return faults;
}

// The list is built once per process, by the first font item, from the source installed then. An
// earlier test of this program may have built it already, so the checks run in a process of their
// own: the test program started again for this test alone.
TEST(FontSelectItem, TheFontListIsBuiltOnceWithTheDefaultFamily) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string faults = fontListFaults();
            std::fputs(faults.c_str(), stderr);
            std::exit(faults.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
