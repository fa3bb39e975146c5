#pragma once
// Checks shared by the item tests of the filter families: the header a class writes, and the
// round trip of an effect with a value other than its default in every item through an ini
// section.
#include "effect/effect_item_text.h"
#include "foundation/ini_file.h"
#include "tests/effects/builtin_test_support.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace FilterTest {

// "name|role|media|menu kind|menu folder".
inline std::string describeHeader(const Effect::EffectBase& effect) {
    return std::string(effect.name) + "|" + std::to_string(int(effect.role)) + "|" + std::to_string(int(effect.media)) +
           "|" + std::to_string(int(effect.menuKind)) + "|" + effect.label;
}

// Gives every item a value other than its default; fails the test for an item kind it does not know.
inline void setOtherValues(Effect::EffectBase& effect) {
    using namespace Effect;
    for (auto* item : effect.items) {
        if (auto* number = dynamic_cast<EffectItemNumber*>(item)) {
            // A few steps away, so that fractional steps show in the text.
            int value = number->defaultValue() + 7;
            if (value > number->maxValue()) value = number->defaultValue() - 7;
            if (value < number->minValue())
                value = number->defaultValue() < number->maxValue() ? number->defaultValue() + 1
                                                                    : number->defaultValue() - 1;
            number->values.assign(number->values.size(), value);
        } else if (auto* integer = dynamic_cast<EffectItemInteger*>(item)) {
            integer->value = integer->value < integer->maxValue ? integer->value + 1 : integer->value - 1;
        } else if (auto* check = dynamic_cast<EffectItemCheck*>(item)) {
            check->value = !check->value;
        } else if (auto* color = dynamic_cast<EffectItemColor*>(item)) {
            if (color->none || color->typeCode != ItemType::ColorOrNone) {
                color->red = 0x12;
                color->green = 0xab;
                color->blue = 0x56;
                color->none = false;
            } else {
                // As the colour control clears it.
                color->red = color->green = color->blue = 0;
                color->none = true;
            }
        } else if (auto* select = dynamic_cast<EffectItemSelect*>(item)) {
            for (const auto& [value, label] : select->list->labels) {
                if (value != select->value) {
                    select->value = value;
                    break;
                }
            }
        } else if (auto* mask = dynamic_cast<EffectItemMaskSelect*>(item)) {
            mask->selectFigure(mask->figure == 3 ? 2 : 3);
        } else if (auto* text = dynamic_cast<EffectItemText*>(item)) {
            text->text = "obj.ox = 1\\2\nobj.oy = 3";
        } else {
            ADD_FAILURE() << "no other value for the item " << item->name;
        }
    }
}

// The effect's section as the project file writes it.
inline std::string sectionText(const Effect::EffectBase& effect, const std::string& path) {
    {
        System::IniFile::Save file(path);
        file.writeSection("Object.0.0");
        Effect::EffectBase::saveIniSectionParameter(effect, file);
        file.close();
    }
    return TestSupport::readFile(path);
}

// Every item of `effect` changed, saved, read into a fresh instance and saved again gives the
// same section text, which differs from that of a default instance in every item line.
inline void expectRoundTrip(Effect::EffectBase& effect) {
    SCOPED_TRACE(effect.name);
    TestSupport::TempDir folder;
    const std::string path = (folder.path() / "object.ini").string();
    auto fresh = effect.createInstance();
    setOtherValues(effect);
    for (std::size_t i = 0; i < effect.items.size(); ++i)
        EXPECT_NE(effect.items[i]->toString(), fresh->items[i]->toString()) << effect.items[i]->name;
    const std::string written = sectionText(effect, path);

    System::IniFile saved;
    saved.loadFile(path);
    Effect::EffectBase::loadIniSectionParameter(*fresh, saved.getSection("Object.0.0"));
    for (std::size_t i = 0; i < effect.items.size(); ++i)
        EXPECT_TRUE(fresh->items[i]->equals(*effect.items[i])) << effect.items[i]->name;
    EXPECT_EQ(sectionText(*fresh, path), written);
}

} // namespace FilterTest
