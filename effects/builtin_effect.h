#pragma once
// What every built-in effect shares: the header its constructor writes first, the small rules by
// which its constructor gives items their defaults, and the option lists that several effects
// offer. Each class then builds its items as members, in the order the user sees them; that order
// is also the order of the effect's section in project, alias and default-setting files.
// Where an effect turns an evaluated number into whole pixels, steps or a count it uses
// `roundToInt` (effect/effect_item_number.h): nearest, halves away from zero, 0 out of range.
#include "effect/effect_base.h"
#include "effect/effect_item_color.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace Effect {

// Name, role and media; the menu kind follows the media and the menu folder is empty until the
// constructor's last step sets it.
void writeEffectHeader(EffectBase& effect, const char* name, EffectRole role, EffectMedia media);

// A colour's default. A colour that may be unset (ItemType::ColorOrNone) starts unset when its default is
// the shared empty colour (black).
void setDefaultColor(EffectItemColor& item, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// An integer's default, which is also its value, and its range.
void setIntegerRange(EffectItemInteger& item, int defaultValue, int minimum, int maximum);

// A switch's default.
void setDefaultCheck(EffectItemCheck& item, bool value);

// A process-wide option list built from (value, label) pairs, in their order.
using OptionList = EffectItemSelect::SharedList;
OptionList makeOptionList(std::initializer_list<std::pair<int, const char*>> options);

// The blend modes, 0 "通常" to 12 "差分", shared by every "合成モード" item.
const OptionList& blendModeList();

// The file dialog filters of the media sources, owned by the input service, which installs them
// before the registry is built. Items take the pointer when they are built.
struct MediaFileFilters {
    const FileFilterList* video = nullptr;
    const FileFilterList* audio = nullptr;
    const FileFilterList* image = nullptr;
};
void setMediaFileFilters(const MediaFileFilters& filters);
MediaFileFilters mediaFileFilters();

// The choice list of the transition list (entry positions and names), installed by the draw
// resources before the registry is built; until then an empty list.
void setTransitionChoiceList(const OptionList* list);
const OptionList& transitionChoiceList();

} // namespace Effect
