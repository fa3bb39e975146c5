#pragma once
// A registry with the built-in movements and effects, and the lists that the services of other
// subsystems would install at start-up (fonts, figures, transitions), for the tests of the
// built-in effects.
#include "effect/effect_base.h"
#include "effect/effect_environment.h"
#include "effect/effect_item.h"
#include "effect/effect_item_color.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_text.h"
#include "effect/effect_item_value.h"
#include "effect/effect_service.h"
#include "effects/builtin_effect.h"
#include "effects/builtin_effects.h"
#include "effects/choice_lists.h"
#include "foundation/message_box.h"
#include "foundation/string_util.h"
#include "tests/effect/registry_handle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace BuiltinTest {

using Options = std::vector<std::pair<int, std::string>>;

// The font, figure and transition lists and the colour space names, as their services would
// install them. The font and transition choices are built once per process, so every test
// installs the same lists.
inline void installTestLists() {
    Effect::setFontListSource({[] {
                                   return std::vector<std::string>{"Noto Sans", "Noto Serif", "IPAGothic"};
                               },
                               [] { return std::string("Noto Serif"); }});
    static const Effect::ChoiceLists lists =
        Effect::makeChoiceLists(Effect::builtinFigureNames(), Effect::builtinTransitionNames());
    Effect::installChoiceLists(&lists);
    Effect::setColorSpaceNames([]() -> const std::vector<std::string>& {
        static const std::vector<std::string> names{"BT.601", "BT.709", "BT.2020"};
        return names;
    });
}

inline Options optionsOf(const Effect::EffectItemSelect::SharedList& list) {
    Options options;
    for (const auto& [value, label] : list.labels) options.emplace_back(value, *label);
    return options;
}

// One line per item as the item tables give it: name, type code, then for numbers default,
// minimum, maximum and step in display units; for integers default, minimum and maximum; for
// every other kind the default as it is stored.
inline std::string describeItem(const Effect::EffectItem& item) {
    using System::formatNumber;
    std::string text = item.name + "|" + std::to_string(static_cast<int>(item.typeCode));
    if (auto* number = dynamic_cast<const Effect::EffectItemNumber*>(&item)) {
        double scale = number->scale();
        return text + "|" + formatNumber(number->defaultValue() / scale) + "|" +
               formatNumber(number->minValue() / scale) + "|" + formatNumber(number->maxValue() / scale) + "|" +
               formatNumber(1.0 / scale);
    }
    if (auto* integer = dynamic_cast<const Effect::EffectItemInteger*>(&item))
        return text + "|" + std::to_string(integer->defaultValue) + "|" + std::to_string(integer->minValue) + "|" +
               std::to_string(integer->maxValue);
    return text + "|" + item.toString();
}

inline std::vector<std::string> describeItems(const Effect::EffectBase& effect) {
    std::vector<std::string> lines;
    for (const auto* item : effect.items) lines.push_back(describeItem(*item));
    return lines;
}

// Another listed value than the current one: the last, or the first when the last is current.
inline int otherValue(const Effect::EffectItemSelect::SharedList& list, int current) {
    const int last = list.labels.rbegin()->first;
    return last != current ? last : list.labels.begin()->first;
}

// Gives the item a value that its default does not have. A number that does not move goes straight
// from its minimum to its maximum through `pointCount` points, slowing down at the end.
inline void changeItem(Effect::EffectItem& item, const Effect::MovementBase* linear, int pointCount) {
    using namespace Effect;
    if (auto* number = dynamic_cast<EffectItemNumber*>(&item)) {
        if (number->movement()->pointCount < 0 || number->movement() == noMoveMovement) {
            number->useMovement(linear);
            number->resizeValues(pointCount);
            number->flags = EffectItemNumber::Deceleration;
        }
        number->values.front() = number->minValue();
        number->values.back() = number->maxValue();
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
        text->text = "一行目 \\ 戻り\n二行目";
    } else if (auto* string = dynamic_cast<EffectItemString*>(&item)) {
        string->text = "文字";
    } else if (auto* file = dynamic_cast<EffectItemFile*>(&item)) {
        file->setFilePath("/素材/clip 01.mp4");
    } else if (auto* yuv = dynamic_cast<EffectItemYUV*>(&item)) {
        yuv->colorSpace = 2; // the second colour space: "BT.709"
        yuv->range = 1;
    } else if (auto* combo = dynamic_cast<EffectItemComboFile*>(&item)) {
        combo->setFilePath("/図形/shape.svg");
    } else if (auto* mask = dynamic_cast<EffectItemMaskSelect*>(&item)) {
        mask->selectFigure(otherValue(*mask->figures, mask->figure));
    }
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        installTestLists();
        box = std::make_shared<System::RecordingMessageBox>();
        previousBox = System::MessageBox::install(box);
        Effect::EffectService::Phases phases;
        Effect::setBuiltinPhases(phases);
        service = RegistryTest::acquireRegistry(phases);
    }
    void TearDown() override {
        service.reset();
        System::MessageBox::install(previousBox);
    }

    RegistryTest::RegistryHandle service;
    std::shared_ptr<System::RecordingMessageBox> box;
    std::shared_ptr<System::MessageBox> previousBox;
};

} // namespace BuiltinTest
