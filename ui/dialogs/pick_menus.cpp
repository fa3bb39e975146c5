/*
 * Fills pop-up menus from lists of definitions and connects each item to an action. Most builders
 * fetch a list from a registry and pass it to fillDefines, together with a pick action and a test
 * for the current choice; fillDefines sorts the items into folders through LabelFolders. The
 * effect switch menu goes its own way, with one flat list of siblings. Where an edit results, the
 * handler opens an EditCommand at the moment of the pick, so a menu closed without a choice
 * changes nothing.
 */
#include "ui/dialogs/pick_menus.h"

#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/effect_item_number.h"
#include "effect/effect_menu_define.h"
#include "effect/effect_service.h"
#include "effect/movement_base.h"
#include "effect/movement_params_manager.h"
#include "effect/palette_manager.h"
#include "foundation/translate_service.h"
#include "media/font_manager.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "ui/window/window_menu.h"

#include <algorithm>

namespace Menu {

namespace {

// These two overloads let fillDefines serve both families: menu definitions give their display
// name, fonts appear under their plain name.
std::string displayName(const MenuDefineBase& define) { return define.getDisplayName(); }
std::string displayName(const Media::FontDefine& define) { return define.name; }

// The common build: the visible definitions in list order, each in its label folder, each item
// running `pick` with its definition; the one `isCurrent` names gets the radio look and the check,
// and so does its folder.
template <typename Handle, typename Pick, typename IsCurrent>
void fillDefines(Window::BaseMenu& menu, const std::vector<Handle>& list, const Pick& pick,
                 const IsCurrent& isCurrent) {
    LabelFolders folders(menu);
    for (const Handle& define : list) {
        // Hidden entries are skipped before the folder is requested, so a label whose entries are
        // all hidden leaves no empty folder behind.
        if (define->hide) continue;
        Window::BaseMenu& target = folders.target(define->label);
        // Both captures are copies, because the handler runs after this function has returned. A
        // shared_ptr handle keeps its entry alive; a raw pointer handle relies on the owner of the
        // definition still holding it at the pick.
        const Window::MenuItemRef item = target.insertItem(displayName(*define), [pick, define] { pick(define); });
        if (isCurrent(*define)) {
            target.setRadioItem(item);
            Window::checkMenuItem(item, true);
            // For an empty label the target is the menu itself, and then there is no folder item
            // to check.
            if (&target != &menu) menu.checkSubMenu(target.menu());
        }
    }
}

// For menus that mark no entry as the current choice.
constexpr auto noCurrent = [](const auto&) { return false; };

} // namespace

Window::BaseMenu& LabelFolders::target(const std::string& label) {
    if (label.empty()) {
        return menu_;
    }
    const std::string caption = Translate::translate(Translate::Table::Effect, label);
    // The lookup inserts an empty pointer for a new caption, which the next step fills. Because
    // the map holds pointers, a returned folder keeps its address when later folders make the
    // table grow.
    auto& folder = folders_[caption];
    if (!folder) {
        folder = std::make_unique<Window::BaseMenu>(menu_, caption);
    }
    return *folder;
}

// Takes the stored label, as target does, and translates it the same way. It searches with find,
// so asking for a folder never creates one.
Window::BaseMenu* LabelFolders::folder(const std::string& label) const {
    const auto found = folders_.find(Translate::translate(Translate::Table::Effect, label));
    return found == folders_.end() ? nullptr : found->second.get();
}

bool passesMediaKind(Effect::EffectMedia entry, Effect::EffectMedia wanted) {
    return wanted == Effect::EffectMedia::Any || Effect::isMediaKindCompatible(entry, wanted);
}

void fillEntryMenu(Window::BaseMenu& menu, const EntryList& entries, const EntryPick& pick,
                   const Effect::EffectBase* current) {
    // With a null current the test fails for each entry and nothing is marked. The pointer is read
    // only during the build; the item handlers do not capture it.
    fillDefines(menu, entries, pick,
                [current](Effect::EffectMenuDefine& entry) { return current && entry.isDefineOf(*current); });
}

void buildObjectAddMenu(Window::BaseMenu& menu, Effect::EffectService& registry, int layer, int frame,
                        Effect::EffectRole menuKind) {
    // The layer and frame are copied now, so the pick uses the place the menu was built for.
    fillEntryMenu(
        menu, registry.getEffectEntries(menuKind, Effect::EffectMedia::Any, Effect::EffectMedia::Any),
        [layer, frame](const std::shared_ptr<Effect::EffectMenuDefine>& entry) { entry->createObject(layer, frame); },
        nullptr);
}

void buildEffectAddMenu(Window::BaseMenu& menu, Effect::EffectService& registry, Edit::EditService& edit,
                        const std::shared_ptr<Edit::Object>& object, Effect::EffectRole menuKind,
                        Effect::EffectMedia wanted, Effect::EffectBase* position) {
    // The current choice: the source for the source menu, the output behind a source for the
    // output menu; none for the filters.
    const Effect::EffectBase* current = nullptr;
    // For effects [Input, Output, Filter] the Input menu marks the first and the Output menu the
    // second. With [Input] alone the Output menu marks nothing, and an object that does not start
    // with a source gets no mark at all.
    if (object && !object->effects.empty() && object->effects.front()->role == Effect::EffectRole::Input) {
        if (menuKind == Effect::EffectRole::Input) {
            current = object->effects.front().get();
        } else if (menuKind == Effect::EffectRole::Output && object->effects.size() > 1) {
            current = object->effects[1].get();
        }
    }
    fillEntryMenu(
        menu, registry.getEffectEntries(menuKind, wanted, Effect::EffectMedia::Any),
        [object, position, &edit](const std::shared_ptr<Effect::EffectMenuDefine>& entry) {
            // The edit service is captured by reference and must outlive the menu, while the
            // object is held by its handle.
            Edit::EditCommand command(edit, object);
            entry->addToObject(command, position, false);
        },
        current);
}

void buildEffectSwitchMenu(Window::BaseMenu& menu, Effect::EffectService& registry, Edit::EditService& edit,
                           const std::shared_ptr<Edit::Object>& object, Effect::EffectBase& current,
                           Effect::EffectRole role) {
    // Pointers into the registry's own map; the definitions are not copied.
    std::vector<Effect::EffectDefine*> candidates;
    for (auto& [name, define] : registry.effectMap) {
        if (define.getRole() != role || !passesMediaKind(define.getMediaKind(), current.media)) continue;
        // Only the controls that may stand in for the scene change or the time control.
        if (role == Effect::EffectRole::Control && define.getMenuKind() != Effect::EffectMedia::VideoAudio &&
            define.getMenuKind() != Effect::EffectMedia::ReplaceableControl)
            continue;
        candidates.push_back(&define);
    }
    // The map is walked in its own order, so the candidates have to be sorted to follow the order
    // setting.
    sortByOrder(candidates);
    // Throws "not found effect." for an effect the registry does not know: then there is no menu.
    const std::string label = registry.findEffect(current.name ? current.name : "").label;
    // The handler keeps the replaced effect alive with its object.
    std::shared_ptr<Effect::EffectBase> replaced;
    // Finds the owning handle for the plain reference. It stays empty when there is no object or
    // the object does not contain the effect.
    if (object) {
        for (const auto& effect : object->effects)
            if (effect.get() == &current) replaced = effect;
    }
    // A filter passes the old effect as the position with the replace flag set; other roles pass
    // null and false, which leaves the placement to addToObject.
    const bool replace = role == Effect::EffectRole::Filter;
    for (Effect::EffectDefine* define : candidates) {
        if (define->hide != 0 || define->label != label) continue;
        const Window::MenuItemRef item =
            menu.insertItem(define->getDisplayName(), [define, object, replaced, replace, &edit] {
                Edit::EditCommand command(edit, object);
                define->addToObject(command, replace ? replaced.get() : nullptr, replace);
            });
        // Each sibling gets the radio look here, not just the current one as in fillDefines.
        menu.setRadioItem(item);
        Window::checkMenuItem(item, define->isDefineOf(current));
    }
}

void buildMovementMenu(Window::BaseMenu& menu, Effect::EffectService& registry, Edit::EditService& edit,
                       const std::shared_ptr<Edit::Object>& object, Effect::EffectItemNumber& item) {
    // Stays empty when the item brings no provider, and getMovementList is then called with an
    // empty function.
    std::function<void(std::vector<Effect::MovementDefine*>&)> filter;
    if (item.movementProvider()) filter = item.movementProvider();
    Effect::EffectItemNumber* target = &item;
    fillDefines(
        menu, registry.getMovementList(filter),
        [&edit, object, target](Effect::MovementDefine* define) {
            // The command is a temporary, so it is destroyed as soon as setMovement has returned.
            // The movement is handed over by name.
            Edit::EditCommand(edit, object).setMovement(object, *target, define->getName());
        },
        [target](const Effect::MovementDefine& define) { return define.movement.get() == target->movement(); });
}

void buildMovementParamsMenu(Window::BaseMenu& menu, Effect::EffectService& registry,
                             const std::function<void(const Effect::MovementParamsDefine&)>& take) {
    // The callback is copied into the handler, since the caller's reference may be gone by the
    // time of the pick.
    fillDefines(
        menu, registry.movementParamsManager.getList(), [take](Effect::MovementParamsDefine* define) { take(*define); },
        noCurrent);
}

void buildPresetColorMenu(Window::BaseMenu& menu, Effect::EffectService& registry,
                          const std::function<void(const Effect::PresetColorDefine&)>& take) {
    fillDefines(
        menu, registry.paletteManager.getPresetColorList(),
        [take](Effect::PresetColorDefine* define) { take(*define); }, noCurrent);
}

// The name may be captured by reference because it is compared only while the menu is built; the
// callback is copied for the later pick.
void buildFontMenu(Window::BaseMenu& menu, const Media::FontManager& fonts,
                   const std::function<void(const Media::FontDefine&)>& take, const std::string& currentName) {
    // Exact and case-sensitive: a name differing in case is another family on this system.
    fillDefines(
        menu, fonts.getFontListByOrder(), [take](const Media::FontDefine* define) { take(*define); },
        [&currentName](const Media::FontDefine& define) { return define.name == currentName; });
}

} // namespace Menu
