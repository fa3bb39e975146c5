// Every built-in effect, given a value other than its default in every item, is written to an ini
// section and read back into a fresh instance of the same name: the section text comes back the
// same.
#include "effect/effect_base.h"
#include "effect/effect_item_color.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_text.h"
#include "effect/effect_item_value.h"
#include "foundation/ini_file.h"
#include "tests/effects/builtin_test_support.h"
#include "tests/effects/filter_test_support.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Effect;

class RoundTrip : public BuiltinTest::Registry {
protected:
    std::string sectionText(const EffectBase& effect) {
        return FilterTest::sectionText(effect, (dir.path() / "object.ini").string());
    }

    void readSection(EffectBase& effect, const std::string& text) {
        auto path = (dir.path() / "read.ini").string();
        TestSupport::writeFile(path, text);
        System::IniFile document;
        document.loadFile(path);
        EffectBase::loadIniSectionParameter(effect, document.getSection("Object.0.0"));
    }

    TestSupport::TempDir dir;
};

// Another listed value than the current one: the last, or the first when the last is current.
int otherValue(const EffectItemSelect::SharedList& list, int current) {
    int last = list.labels.rbegin()->first;
    return last != current ? last : list.labels.begin()->first;
}

void changeNumber(EffectItemNumber& item, const MovementBase* linear) {
    if (item.movement->pointCount < 0 || item.movement == noMoveMovement) {
        // Two points moving straight, slowing down at the end.
        item.movement = linear;
        item.resizeValues(2);
        item.flags = EffectItemNumber::Deceleration;
    }
    item.values.front() = item.minValue;
    item.values.back() = item.maxValue;
}

// Gives the item a value that its default does not have.
void changeItem(EffectItem& item, const MovementBase* linear) {
    if (auto* number = dynamic_cast<EffectItemNumber*>(&item)) {
        changeNumber(*number, linear);
    } else if (auto* integer = dynamic_cast<EffectItemInteger*>(&item)) {
        integer->value = integer->defaultValue + 1;
    } else if (auto* check = dynamic_cast<EffectItemCheck*>(&item)) {
        check->value = !check->value;
    } else if (auto* color = dynamic_cast<EffectItemColor*>(&item)) {
        color->red = 1;
        color->green = 2;
        color->blue = 250;
        color->none = false;
    } else if (auto* select = dynamic_cast<EffectItemSelect*>(&item)) {
        select->value = otherValue(*select->list, select->value);
    } else if (auto* text = dynamic_cast<EffectItemText*>(&item)) {
        text->text = "line 1 \\ back\nline 2";
    } else if (auto* string = dynamic_cast<EffectItemString*>(&item)) {
        string->text = "value";
    } else if (auto* file = dynamic_cast<EffectItemFile*>(&item)) {
        file->setFilePath("/media/clip 01.mp4");
    } else if (auto* yuv = dynamic_cast<EffectItemYUV*>(&item)) {
        yuv->range = 1;
    } else if (auto* combo = dynamic_cast<EffectItemComboFile*>(&item)) {
        combo->setFilePath("/figures/shape.svg");
    } else if (auto* mask = dynamic_cast<EffectItemMaskSelect*>(&item)) {
        mask->selectFigure(otherValue(*mask->figures, mask->figure));
    }
}

TEST_F(RoundTrip, EveryBuiltinEffectReadsBackWhatItWrote) {
    const MovementBase* linear = service->findMovement("直線移動").movement.get();
    std::vector<std::string> names;
    for (const auto& [name, define] : service->effectMap) names.push_back(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.size(), 77u);

    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto effect = service->createEffect(name);
        ASSERT_NE(effect, nullptr);
        auto defaults = service->createEffect(name);
        for (std::size_t i = 0; i < effect->items.size(); ++i) {
            auto* item = effect->items[i];
            changeItem(*item, linear);
            // Buttons store nothing.
            if (item->typeCode != ItemType::Button) {
                EXPECT_NE(item->toString(), defaults->items[i]->toString()) << item->name;
            }
        }
        effect->disable = true;
        effect->displayLock = true;

        std::string written = sectionText(*effect);
        auto fresh = service->createEffect(name);
        readSection(*fresh, written);
        EXPECT_EQ(sectionText(*fresh), written);
        EXPECT_NE(sectionText(*defaults), written);
    }
}

} // namespace
