/*
 * Implements parameters that hold an integer chosen from a shared list and travel through project
 * text as that entry's label. Text goes through the list's index to a value, and a value goes back
 * through the labels to text; older files may hold the number itself. The button form changes only
 * its control, while the font form also replaces unknown names with the default family. Its list
 * is built once, on first use, from an installed source, so the source has to be set before
 * anything asks for a font.
 */
#include "effect/effect_item_select.h"

#include "effect/effect_environment.h"
#include "effect/number_text.h"
#include "foundation/hook.h"
#include "foundation/log.h"
#include "foundation/string_util.h"

#include <stdexcept>

namespace Effect {

// A text that is short enough but does not start with a number makes the parser throw. The
// exception becomes an empty result, so the caller goes on to treat the text as a label.
std::optional<int> readOlderChoiceValue(std::string_view text) {
    if (System::countCodePoints(text) > 2) return std::nullopt;
    try {
        return parseDecimalInt(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The map is const and a missing key is an error, hence find and not operator[]. The mapped
// pointer is dereferenced unchecked, so it must not be null.
std::string getSelectItemLabel(const std::map<int, const std::string*>& labels, int value) {
    auto found = labels.find(value);
    if (found == labels.end()) throw std::out_of_range("invalid map<K, T> key");
    return translateName(*found->second);
}

// ---- list choice

EffectItemSelect::EffectItemSelect(ItemList* owner, ItemType typeCode, std::string name, int value,
                                   const SharedList* list, std::shared_ptr<const SharedList> listOwner)
    : EffectItem(owner, typeCode, std::move(name)), value(value), list(list), listOwner(std::move(listOwner)) {}

// The shared pointer is copied and not moved here: argument evaluation order is unspecified, and a
// move made first would leave list.get() returning null.
EffectItemSelect::EffectItemSelect(ItemList* owner, std::string name, int value, std::shared_ptr<const SharedList> list)
    : EffectItemSelect(owner, ItemType::Select, std::move(name), value, list.get(), list) {}

EffectItemSelect::EffectItemSelect(ItemList* owner, std::string name, int value, const SharedList& list)
    : EffectItemSelect(owner, ItemType::Select, std::move(name), value, &list, nullptr) {}

// Only the number is taken over; this item keeps its own list. An item of another kind is ignored.
void EffectItemSelect::copyValue(const EffectItem& other) {
    if (auto* source = dynamic_cast<const EffectItemSelect*>(&other)) value = source->value;
}

// Compares the numbers alone, so two items with equal values are equal even if their lists differ.
bool EffectItemSelect::equals(const EffectItem& other) const {
    auto* source = dynamic_cast<const EffectItemSelect*>(&other);
    return source && source->value == value;
}

std::unique_ptr<EffectItem> EffectItemSelect::clone() const {
    // The button and font forms are cloned as plain list choices: the clone keeps type code, list and
    // value, not the button's place.
    return std::unique_ptr<EffectItem>(new EffectItemSelect(*this));
}

std::string EffectItemSelect::toString() const {
    // A list that was never filled cannot name even the default; writing nothing keeps the
    // project savable, and reading nothing back leaves the default.
    if (list->labels.empty()) return {};
    return list->labelOf(value);
}

// An unlisted text leaves the value untouched, so a freshly built item keeps its default.
void EffectItemSelect::fromString(std::string_view text) {
    auto found = list->index.find(std::string(text));
    if (found == list->index.end()) return;
    // An index entry whose value has left the labels falls back to the first value.
    value = list->labels.contains(found->second) ? found->second : list->firstValue();
}

// The number is tried first, then the label. With values 0 to 3 listed, "2" selects 2 and "7"
// selects the first value. The call to fromString is virtual, so a font item reaches its own
// version, with the fallback to the default family.
void EffectItemSelect::fromOldString(std::string_view text, std::string_view, std::string_view, bool) {
    if (auto stored = readOlderChoiceValue(text))
        value = list->labels.contains(*stored) ? *stored : list->firstValue();
    else
        fromString(text);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemSelect::createControl(const ControlPlace& place) {
    return makeControl(ControlKind::Select, place, *this);
}

// ---- button form

EffectItemSelectButton::EffectItemSelectButton(ItemList* owner, std::string name, int value, const SharedList& list,
                                               float left, float right)
    : EffectItemSelect(owner, ItemType::SelectButton, std::move(name), value, &list, nullptr),
      left(left),
      right(right) {}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemSelectButton::createControl(const ControlPlace& place) {
    return makeControl(ControlKind::SelectButton, place, *this);
}

// ---- font family

namespace {

// Installed and built on the main thread before any render thread reads a font item.
System::Hook<FontListSource> fontSource{
    {"Effect::setFontListSource", "font service", "no fonts are listed"},
    [](const FontListSource& source) { return static_cast<bool>(source.familiesByName); }};
// The list and the default found while filling it are kept together, so both come from the same
// answer of the source.
struct FontList {
    EffectItemSelect::SharedList list;
    int defaultValue = 0;
};

// The static local is initialized once, even with concurrent first callers, and its address stays
// valid until the process ends, which lets items hold a plain pointer to the list.
const FontList& fontList() {
    static const FontList fonts = [] {
        FontList built;
        const auto source = fontSource.get();
        auto families = source.familiesByName ? source.familiesByName() : std::vector<std::string>{};
        std::string defaultFamily = source.defaultFamily ? source.defaultFamily() : std::string();
        // A family's value is its position in the source's answer. For families A, B, C with
        // default B, the values are 0, 1, 2 and the default is 1; without a match it stays 0.
        // Positions can differ between machines, which is why names are what gets stored.
        for (std::size_t i = 0; i < families.size(); ++i) {
            built.list.add(static_cast<int>(i), families[i]);
            if (families[i] == defaultFamily) built.defaultValue = static_cast<int>(i);
        }
        return built;
    }();
    return fonts;
}

} // namespace

// Has no effect on the font list once fontList() has run, since the built list is never refreshed.
void setFontListSource(FontListSource source) { fontSource.set(std::move(source)); }

bool hasFontListSource() { return fontSource.filled(); }

const EffectItemSelect::SharedList& EffectItemFontSelect::getFontList() { return fontList().list; }

int EffectItemFontSelect::getDefaultFontValue() { return fontList().defaultValue; }

namespace {

// A family that a project or script names and this machine lacks: the default family, told once
// per naming in the log. An empty list names no family at all, so it says nothing.
void warnFontFallback(std::string_view family, const char* place) {
    if (!EffectItemFontSelect::getFontList().labels.empty())
        System::Log::warn(place, "font family not installed, using the default family. [%s]", std::string(family));
}

int fallbackFontValue(std::string_view family, const char* place) {
    warnFontFallback(family, place);
    return EffectItemFontSelect::getDefaultFontValue();
}

// A null name is a request for the default and logs nothing; only a name that was given and is not
// in the list causes a warning.
int namedFontValue(const char* family) {
    if (!family) return EffectItemFontSelect::getDefaultFontValue();
    const auto& list = EffectItemFontSelect::getFontList();
    if (list.contains(family)) return list.at(family);
    return fallbackFontValue(family, "Effect::EffectItemFontSelect::EffectItemFontSelect");
}

} // namespace

// The result for an unknown position is empty, not the default family's name, so callers must
// handle an empty string. The warning shows the position number, as no name is known.
std::string EffectItemFontSelect::getFamilyName(int value, const char* place) {
    const auto& labels = getFontList().labels;
    if (auto found = labels.find(value); found != labels.end()) return *found->second;
    warnFontFallback(std::to_string(value), place);
    return {};
}

// Evaluating namedFontValue builds the font list if this is the first font item. No owner is
// passed because the list is static.
EffectItemFontSelect::EffectItemFontSelect(ItemList* owner, std::string name, const char* family)
    : EffectItemSelect(owner, ItemType::FontSelect, std::move(name), namedFontValue(family), &getFontList(), nullptr) {}

// Unlike the base, an unknown text does change the value, to the default family. The base call is
// qualified because an unqualified one would dispatch back here and recurse without end.
void EffectItemFontSelect::fromString(std::string_view text) {
    if (list->contains(text))
        EffectItemSelect::fromString(text);
    else
        value = fallbackFontValue(text, "Effect::EffectItemFontSelect::fromString");
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemFontSelect::createControl(const ControlPlace& place) {
    return makeControl(ControlKind::FontSelect, place, *this);
}

} // namespace Effect
