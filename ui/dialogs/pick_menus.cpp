#include "ui/dialogs/pick_menus.h"

#include "effect/effect_base.h"
#include "effect/effect_menu_define.h"
#include "effect/effect_service.h"
#include "foundation/translate_service.h"
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "ui/window/window_menu.h"

namespace Menu {

Window::BaseMenu& LabelFolders::target(const std::string& label) {
    if (label.empty()) {
        return menu_;
    }
    const std::string caption = Translate::translate(Translate::Table::Effect, label);
    auto& folder = folders_[caption];
    if (!folder) {
        folder = std::make_unique<Window::BaseMenu>(menu_, caption);
    }
    return *folder;
}

Window::BaseMenu* LabelFolders::folder(const std::string& label) const {
    const auto found = folders_.find(Translate::translate(Translate::Table::Effect, label));
    return found == folders_.end() ? nullptr : found->second.get();
}

bool passesMediaKind(Effect::EffectMedia entry, Effect::EffectMedia wanted) {
    using Effect::EffectMedia;
    if (wanted == EffectMedia::Any || entry == wanted) {
        return true;
    }
    if (entry == EffectMedia::Camera || wanted == EffectMedia::Camera) {
        return false;
    }
    return ((entry == EffectMedia::Video || entry == EffectMedia::Audio) && wanted == EffectMedia::VideoAudio) ||
           entry == EffectMedia::VideoAudio;
}

void fillEntryMenu(Window::BaseMenu& menu, const EntryList& entries, const EntryPick& pick,
                   const Effect::EffectBase* current) {
    LabelFolders folders(menu);
    for (const auto& entry : entries) {
        if (entry->hide != 0) continue;
        Window::BaseMenu& target = folders.target(entry->label);
        const Window::MenuItemRef item = target.insertItem(entry->getDisplayName(), [pick, entry] { pick(entry); });
        if (current && entry->isDefineOf(*current)) {
            target.setRadioItem(item);
            Window::checkMenuItem(item, true);
            if (&target != &menu) menu.checkSubMenu(target.menu());
        }
    }
}

void buildObjectAddMenu(Window::BaseMenu& menu, Effect::EffectService& registry, int layer, int frame,
                        Effect::EffectRole menuKind) {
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
            Edit::EditCommand command(edit, object);
            entry->addToObject(command, position, false);
        },
        current);
}

} // namespace Menu
