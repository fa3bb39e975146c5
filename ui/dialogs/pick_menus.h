#pragma once
// The pick menus: a registry's entries (effects and aliases) as items of a menu the caller made,
// grouped into label folders and, where there is one, with the current choice marked. Every item's
// handler owns what it needs (the entry, the object handle, the place) and runs after the pop-up
// closed. Nothing outlives a build. Main thread only.
#include "effect/effect_kinds.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Effect {
class EffectBase;
class EffectItemNumber;
class EffectMenuDefine;
class EffectService;
class MovementParamsDefine;
class PresetColorDefine;
} // namespace Effect
namespace Media {
class FontDefine;
class FontManager;
} // namespace Media
namespace Edit {
class EditService;
class Object;
} // namespace Edit
namespace Window {
class BaseMenu;
struct MenuItemRef;
} // namespace Window

namespace Menu {

// The label folders of one build: a folder is made where its first entry stands, keyed by the label
// as translated through the "Effect" table, so that labels translating alike share one folder.
class LabelFolders {
public:
    explicit LabelFolders(Window::BaseMenu& menu) : menu_(menu) {}
    // The menu to put an entry of that label into: the menu itself for an empty label.
    Window::BaseMenu& target(const std::string& label);
    // The folder made for a label, or null.
    Window::BaseMenu* folder(const std::string& label) const;

private:
    Window::BaseMenu& menu_;
    std::unordered_map<std::string, std::unique_ptr<Window::BaseMenu>> folders_;
};

using EntryList = std::vector<std::shared_ptr<Effect::EffectMenuDefine>>;
using EntryPick = std::function<void(const std::shared_ptr<Effect::EffectMenuDefine>& entry)>;

// Lists the visible entries in their order, each in its label folder, as items that run `pick`
// with their entry. The entry `current` is an instance of (none: no mark) gets the radio look and
// the check, and so does the folder holding it.
void fillEntryMenu(Window::BaseMenu& menu, const EntryList& entries, const EntryPick& pick,
                   const Effect::EffectBase* current);

// Whether an entry of media kind `entry` suits the wanted one (Any: every entry).
bool passesMediaKind(Effect::EffectMedia entry, Effect::EffectMedia wanted);

// The object menu (ObjectMenu) or filter menu (FilterMenu) of the registry: each entry creates its
// object at the layer and frame.
void buildObjectAddMenu(Window::BaseMenu& menu, Effect::EffectService& registry, int layer, int frame,
                        Effect::EffectRole menuKind);

// The effects of a menu kind (FilterMenu, Input or Output) fitting the wanted media, each added to
// the object next to `position` (none: where its role puts it). With Input the object's source is
// marked, with Output its output behind a source.
void buildEffectAddMenu(Window::BaseMenu& menu, Effect::EffectService& registry, Edit::EditService& edit,
                        const std::shared_ptr<Edit::Object>& object, Effect::EffectRole menuKind,
                        Effect::EffectMedia wanted, Effect::EffectBase* position);

// The siblings of `current` to switch it for: the registry's effects of the role (Filter, Input,
// or Control for the ones that may replace a scene change or time control) fitting its media,
// with its untranslated label, without folders; the current one checked. A filter is replaced in
// place, a source or control swapped where its role puts it. Throws "not found effect." when the
// registry does not know `current` (no menu then).
void buildEffectSwitchMenu(Window::BaseMenu& menu, Effect::EffectService& registry, Edit::EditService& edit,
                           const std::shared_ptr<Edit::Object>& object, Effect::EffectBase& current,
                           Effect::EffectRole role);

// The movements the numeric item offers; the item's own is checked (by identity). A pick sets it
// through the edit commands.
void buildMovementMenu(Window::BaseMenu& menu, Effect::EffectService& registry, Edit::EditService& edit,
                       const std::shared_ptr<Edit::Object>& object, Effect::EffectItemNumber& item);

// The movement parameter presets; a pick hands the preset to `take` (the curve editor).
void buildMovementParamsMenu(Window::BaseMenu& menu, Effect::EffectService& registry,
                             const std::function<void(const Effect::MovementParamsDefine&)>& take);

// The preset colours of every palette; a pick hands the colour's definition to `take`.
void buildPresetColorMenu(Window::BaseMenu& menu, Effect::EffectService& registry,
                          const std::function<void(const Effect::PresetColorDefine&)>& take);

// The fonts by their order setting; the one named exactly `currentName` is checked.
void buildFontMenu(Window::BaseMenu& menu, const Media::FontManager& fonts,
                   const std::function<void(const Media::FontDefine&)>& take, const std::string& currentName);

} // namespace Menu
