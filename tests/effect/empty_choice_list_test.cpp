// An item whose choice list was never filled still writes its default, so the project stays
// savable; reading that text back keeps the default.
#include "effect/effect_item.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_item_select.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;

TEST(EmptyChoiceLists, TheDefaultIsWrittenAsNothingAndReadBack) {
    setFigureChoiceList(nullptr);
    const EffectItemSelect::SharedList empty;
    EffectItemSelect select(nullptr, "種類", 0, empty);
    EffectItemFigureSelect figure(nullptr, "図形の種類", nullptr, ItemType::FigureSource);
    EffectItemMaskSelect mask(nullptr, "マスクの種類");
    for (EffectItem* item : std::initializer_list<EffectItem*>{&select, &figure, &mask}) {
        std::string text;
        ASSERT_NO_THROW(text = item->toString()) << item->name;
        EXPECT_EQ(text, "") << item->name;
        auto copy = item->clone();
        copy->fromString(text);
        EXPECT_TRUE(copy->equals(*item)) << item->name;
    }
}

} // namespace
