// The entries the edit service adds to the object context menus, with their enable states.
#include "model/edit_command.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/selection.h"

#include <algorithm>

namespace Edit {

// The enable states are fixed while the menu is built; each action builds its own EditCommand when
// it runs. The actions hold `this`, so the service must outlive the menu.
void EditService::buildEditMenu(std::vector<ContextMenuEntry>& menu) {
    const bool targets = anyTargetObject(*currentScene_, [](const Object&) { return true; });
    const auto command = [this](void (EditCommand::*run)()) {
        return [this, run] {
            EditCommand command(*this);
            (command.*run)();
        };
    };
    menu.push_back({"切り取り", targets, [this] { EditCommand(*this).cutObject(false); }});
    menu.push_back({"コピー", targets, command(&EditCommand::copyObject)});
    menu.push_back({"貼り付け", !clipboard.objects.empty(), [this] { EditCommand(*this).pasteObject(); }});
    menu.push_back({"削除", targets, command(&EditCommand::deleteObject)});
    menu.push_back({"複製", targets, command(&EditCommand::duplicateObject)});
}

void EditService::buildSceneMenu(const Scene& scene, std::vector<ContextMenuEntry>& menu) {
    // Copied so that the entries keep the number and not a reference to the scene.
    const int number = scene.number;
    menu.push_back({"シーンを新規作成", true, [this] { createSceneFromCurrent(); }});
    // Scene 0 cannot be deleted from this menu.
    menu.push_back({"シーンを削除", number != 0, [this, number] { deleteScene(number); }});
    menu.push_back({});
    menu.push_back({"シーン名を変更", true, [this, number] { renameScene(number); }});
    menu.push_back({"シーンの設定", true, [this, number] { settingScene(number); }});
}

void EditService::buildGroupMenu(std::vector<ContextMenuEntry>& menu) {
    const auto& selected = currentScene_->selection.objects;
    const auto& focus = currentScene_->focusObject;
    // Without a selection the focus object decides and must have a layer other than -1 and a
    // group. With one, a single ungrouped object disables the entry. The empty case is split off
    // because all_of is true for an empty range.
    const bool canClear =
        selected.empty() ? focus && focus->layer != -1 && focus->group
                         : std::all_of(selected.begin(), selected.end(), [](const auto& o) { return bool(o->group); });
    menu.push_back({"グループ化", selected.size() >= 2, [this] { EditCommand(*this).setGroup(); }});
    menu.push_back({"グループ解除", canClear, [this] { EditCommand(*this).clearGroup(); }});
}

void EditService::buildLayerRangeMenu(std::vector<ContextMenuEntry>& menu) {
    // When there is nothing to adjust the menu gets neither a disabled entry nor the blank one
    // after it.
    if (!EditCommand(*this).canAdjustLayerRange()) return;
    menu.push_back({"対象レイヤー範囲を調整", true, [this] { EditCommand(*this).adjustLayerRange(); }});
    menu.push_back({"", false, {}});
}

} // namespace Edit
