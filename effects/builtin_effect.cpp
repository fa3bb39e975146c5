/*
 * Gives built-in effects their common header fields and item defaults, and holds the lists and
 * filters that several effects share. A constructor calls writeEffectHeader first and then changes
 * single fields. The blend modes are fixed here, while the file filters and the transition list
 * are installed through hooks by their owners, so a getter called before its setter finds nothing
 * installed.
 */
#include "effects/builtin_effect.h"

#include "foundation/hook.h"

namespace Effect {

// Menu kind and label are overwritten here, so a constructor that wants others, as CameraControl
// does, has to set them after this call.
void writeEffectHeader(EffectBase& effect, const char* name, EffectRole role, EffectMedia media) {
    effect.name = name;
    effect.role = role;
    effect.media = media;
    effect.menuKind = media;
    effect.label = "";
}

void setDefaultColor(EffectItemColor& item, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    item.red = red;
    item.green = green;
    item.blue = blue;
    // Derived from the item's type, so the type code must already be set. On a ColorOrNone item 0,
    // 0, 0 gives none, while 0, 0, 1 is a real colour.
    item.none = item.typeCode == ItemType::ColorOrNone && red == 0 && green == 0 && blue == 0;
}

void setIntegerRange(EffectItemInteger& item, int defaultValue, int minimum, int maximum) {
    item.value = defaultValue;
    item.defaultValue = defaultValue;
    item.minValue = minimum;
    item.maxValue = maximum;
}

void setDefaultCheck(EffectItemCheck& item, bool value) {
    item.value = value;
    item.visible = true;
}

OptionList makeOptionList(std::initializer_list<std::pair<int, const char*>> options) {
    OptionList list;
    for (const auto& [value, label] : options) list.add(value, label);
    return list;
}

const OptionList& blendModeList() {
    static const OptionList list = makeOptionList({
        {0, "通常"},
        {1, "加算"},
        {2, "減算"},
        {3, "乗算"},
        {4, "スクリーン"},
        {5, "オーバーレイ"},
        {6, "比較(明)"},
        {7, "比較(暗)"},
        {8, "輝度"},
        {9, "色差"},
        {10, "陰影"},
        {11, "明暗"},
        {12, "差分"},
    });
    return list;
}

namespace {

// Installed on the main thread at start-up; read-only afterwards.
System::Hook<MediaFileFilters> fileFilters{
    {"Effect::setMediaFileFilters", "input service", "file items offer no filter"},
    [](const MediaFileFilters& filters) { return filters.video != nullptr; }};
System::Hook<const OptionList*> transitions{
    {"Effect::setTransitionChoiceList", "shared draw resources", "nothing is written for a wipe"},
    [](const OptionList* const& list) { return list && !list->labels.empty(); }};

} // namespace

void setMediaFileFilters(const MediaFileFilters& filters) { fileFilters.set(filters); }

MediaFileFilters mediaFileFilters() { return fileFilters.get(); }

void setTransitionChoiceList(const OptionList* list) { transitions.set(list); }

const OptionList& transitionChoiceList() {
    // Outlives the call, so the returned reference stays valid when no list is installed.
    static const OptionList empty;
    const auto* list = transitions.get();
    return list ? *list : empty;
}

} // namespace Effect
