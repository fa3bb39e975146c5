#include "model/edit_service.h"

#include <utility>

namespace Edit {

void EditService::buildSceneMenu(const std::shared_ptr<Scene>& scene, std::vector<ContextMenuEntry>& menu) {
    const int number = scene ? scene->number : 0;
    menu.push_back({"シーンを新規作成", true, [this] { createSceneFromCurrent(); }});
    menu.push_back({"シーンを削除", number != 0, [this, number] { deleteScene(number); }});
    menu.push_back({});
    menu.push_back({"シーン名を変更", true, [this, number] { renameScene(number); }});
    menu.push_back({"シーンの設定", true, [this, number] { settingScene(number); }});
}

void EditService::swapSceneOrder(Scene& first, Scene& second) {
    UpdateSection section;
    beginUpdateSection(section);
    std::swap(first.displayOrder, second.displayOrder);
    markModified();
    endUpdateSection(section);
}

} // namespace Edit
