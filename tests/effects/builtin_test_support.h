#pragma once
// A registry with the built-in movements and effects, and the lists that the services of other
// subsystems would install at start-up (fonts, figures, transitions), for the tests of the
// built-in effects.
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_color.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_item_select.h"
#include "effect/effect_service.h"
#include "effects/builtin_effect.h"
#include "effects/builtin_effects.h"
#include "foundation/message_box.h"
#include "foundation/string_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace BuiltinTest {

using Options = std::vector<std::pair<int, std::string>>;

inline const Effect::OptionList& testFigureList() {
    static const Effect::OptionList list = Effect::makeOptionList(
        {{0, "背景"}, {1, "円"}, {2, "四角形"}, {3, "三角形"}, {4, "五角形"}, {5, "六角形"}, {6, "星型"}, {7, "ハート"}});
    return list;
}

inline const Effect::OptionList& testTransitionList() {
    static const Effect::OptionList list =
        Effect::makeOptionList({{0, "ワイプ(円)"}, {1, "ワイプ(四角)"}, {2, "ワイプ(時計)"}, {3, "ワイプ(横)"},
                                {4, "ワイプ(縦)"}, {5, "ワイプ(星型)"}, {6, "ワイプ(ハート)"}});
    return list;
}

// The font, figure and transition lists, as their services would install them. The font and
// transition choices are built once per process, so every test installs the same lists.
inline void installTestLists() {
    Effect::setFontListSource({[] { return std::vector<std::string>{"Noto Sans", "Noto Serif", "IPAGothic"}; },
                               [] { return std::string("Noto Serif"); }});
    Effect::setFigureChoiceList(&testFigureList());
    Effect::setTransitionChoiceList(&testTransitionList());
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
    std::string text = item.name + "|" + std::to_string(item.typeCode);
    if (auto* number = dynamic_cast<const Effect::EffectItemNumber*>(&item)) {
        double scale = number->scale;
        return text + "|" + formatNumber(number->defaultValue / scale) + "|" + formatNumber(number->minValue / scale) +
               "|" + formatNumber(number->maxValue / scale) + "|" + formatNumber(1.0 / scale);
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

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        installTestLists();
        box = std::make_shared<System::RecordingMessageBox>();
        previousBox = System::MessageBox::install(box);
        Effect::EffectService::Phases phases;
        Effect::setBuiltinPhases(phases);
        service = std::make_unique<Effect::EffectService>(phases);
    }
    void TearDown() override {
        service.reset();
        System::MessageBox::install(previousBox);
    }

    std::unique_ptr<Effect::EffectService> service;
    std::shared_ptr<System::RecordingMessageBox> box;
    std::shared_ptr<System::MessageBox> previousBox;
};

} // namespace BuiltinTest
