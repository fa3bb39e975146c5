// The stored text forms of effect parameters, for every item of every built-in effect: the current
// form, a script's number, and the older forms (the UTF-16 hex text, colour switches and YCbCr
// triples). Whatever an item took, the text it then stores must read back and be stored again
// unchanged, as a project saved twice must be the same file.
//
// Input: a first line "<effect name>|<item name>|<form number>" and the text after it. A first line
// that names no item still chooses one (by its hash), so that every mutation reads some item.
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "foundation/string_util.h"
#include "model/object.h"
#include "tests/fuzz/builtin_registry.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace {

using FuzzSupport::check;

struct ItemPlace {
    std::string effectName;
    std::string itemName;
    std::size_t index;
};

const std::vector<ItemPlace>& everyItem() {
    static const std::vector<ItemPlace> places = [] {
        auto& registry = FuzzSupport::builtinRegistry();
        std::vector<std::string> names;
        for (const auto& [name, define] : registry.effectMap) names.push_back(name);
        // Sorted, so that an input chooses the same item in every run.
        std::sort(names.begin(), names.end());
        std::vector<ItemPlace> list;
        for (const auto& name : names) {
            const auto effect = registry.createEffect(name);
            for (std::size_t i = 0; i < effect->items.size(); ++i) list.push_back({name, effect->items[i]->name, i});
        }
        return list;
    }();
    return places;
}

enum class Form { Current, ScriptNumber, Older, OlderText, OlderNoColour, OlderYCbCr, OlderCurrent, Count };

void read(Effect::EffectItem& item, Form form, std::string_view text, const std::string& effectName) {
    switch (form) {
    case Form::Current: item.fromString(text); break;
    case Form::ScriptNumber: item.fromNumberText(text); break;
    case Form::Older: item.fromOldString(text, item.name, effectName, false); break;
    case Form::OlderText: item.fromOldString(text, "text", effectName, false); break;
    case Form::OlderNoColour: item.fromOldString(text, "no_color", effectName, false); break;
    case Form::OlderYCbCr: item.fromOldString(text, "color_yc", effectName, false); break;
    case Form::OlderCurrent: item.fromOldString(text, item.name, effectName, true); break;
    case Form::Count: break;
    }
}

// A numeric item is asked for its value across an object with one point per value, as the render
// asks; the movement parameters and curve came from the text.
void evaluate(const Effect::EffectItemNumber& number) {
    auto object = std::make_shared<Edit::Object>();
    object->end = 600;
    const int sections = std::max<int>(static_cast<int>(number.values.size()) - 1, 1);
    for (int k = 1; k < sections && k < object->end; ++k) object->midpoints.push_back(k * object->end / sections);
    Effect::EffectContext context;
    context.facts = FuzzSupport::builtinFacts();
    context.object = object;
    for (double time : {0.0, 1.0, 99.5, 300.0, 599.0, 600.0}) {
        context.frame = static_cast<int>(time);
        context.time = time;
        number.getValueAtFrame(context, time);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    everyItem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = FuzzSupport::asText(data, size);
    const std::size_t lineEnd = std::min(input.find('\n'), input.size());
    const std::string_view text = input.substr(std::min(lineEnd + 1, input.size()));
    const auto fields = System::split(input.substr(0, lineEnd), '|');

    const auto& places = everyItem();
    auto chosen = std::find_if(places.begin(), places.end(), [&](const ItemPlace& place) {
        return fields.size() >= 2 && place.effectName == fields[0] && place.itemName == fields[1];
    });
    const auto hash = std::hash<std::string_view>()(input.substr(0, lineEnd));
    const auto& place = chosen != places.end() ? *chosen : places[hash % places.size()];
    const bool formGiven = fields.size() >= 3 && fields[2].size() == 1;
    const int formNumber = formGiven ? fields[2][0] - '0' : static_cast<int>(hash >> 32);
    const auto form = static_cast<Form>(static_cast<unsigned>(formNumber) % static_cast<unsigned>(Form::Count));

    auto& registry = FuzzSupport::builtinRegistry();
    const auto effect = registry.createEffect(place.effectName);
    auto& item = *effect->items[place.index];
    try {
        read(item, form, text, place.effectName);
    } catch (const std::exception&) {
        // A refused text is the caller's warning to write; the item must still be usable.
    }

    const std::string stored = item.toString();
    check(item.clone()->toString() == stored, "a clone stores the same text");
    const auto again = registry.createEffect(place.effectName);
    auto& reread = *again->items[place.index];
    try {
        reread.fromString(stored);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "stored text \"%s\" of %s/%s: %s\n", stored.c_str(), place.effectName.c_str(),
                     place.itemName.c_str(), error.what());
        check(false, "the stored text reads back");
    }
    check(reread.toString() == stored, "the stored text is written again unchanged");

    if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(&item)) evaluate(*number);
    return 0;
}
