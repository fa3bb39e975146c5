#include "effect/effect_item_select.h"

#include "tests/captured_log.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

TEST(FontSelectItem, TheFontListIsBuiltOnceWithTheDefaultFamily) {
    setFontListSource({[] {
                           return std::vector<std::string>{"Alpha", "Beta", "Gamma"};
                       },
                       [] { return std::string("Beta"); }});
    EffectItemFontSelect byDefault(nullptr, "フォント");
    EXPECT_EQ(byDefault.typeCode, ItemType::FontSelect);
    EXPECT_EQ(byDefault.toString(), "Beta");
    EffectItemFontSelect named(nullptr, "フォント", "Gamma");
    EXPECT_EQ(named.value, 2);
    {
        // A family this machine lacks, named by a script or read from a project: the default family.
        TestSupport::CapturedLog log;
        EffectItemFontSelect missing(nullptr, "フォント", "Missing");
        EXPECT_EQ(missing.value, 1);
        named.fromString("Alpha");
        EXPECT_EQ(named.value, 0);
        named.fromString("Lost Family");
        EXPECT_EQ(named.value, 1);
        const auto warnings = log.find("WARN");
        ASSERT_EQ(warnings.size(), 2u);
        EXPECT_EQ(warnings[0].source, "Effect::EffectItemFontSelect::EffectItemFontSelect");
        EXPECT_EQ(warnings[0].text, "font family not installed, using the default family. [Missing]");
        EXPECT_EQ(warnings[1].source, "Effect::EffectItemFontSelect::fromString");
    }
    // Fonts installed later are not seen.
    setFontListSource({[] { return std::vector<std::string>{"Delta"}; }, {}});
    EXPECT_EQ(EffectItemFontSelect::getFontList().labels.size(), 3u);
}

} // namespace
