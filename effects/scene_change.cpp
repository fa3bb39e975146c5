#include "effects/scene_change.h"

namespace Effect {

const std::vector<SceneChange::SceneChangeDefine>& SceneChange::transitions() {
    static const std::vector<SceneChangeDefine> table{
        {"クロスフェード", 0},
        {"暗転", 0},
        {"ホワイトアウト", 0},
        {"スライス", ShowsReverse | ShowsDivisions | ShowsVertical},
        {"ランダムライン", ShowsDivisions | ShowsVertical},
        {"スライド", ShowsReverse | ShowsAngle},
        {"押し出し", ShowsReverse | ShowsVertical},
        {"スワップ", ShowsReverse | ShowsVertical},
        {"縮小回転", ShowsReverse},
        {"回転", ShowsReverse | ShowsVertical},
        {"キューブ回転", ShowsReverse | ShowsVertical},
        {"放射ブラー", 0},
        {"ぼかし", 0},
    };
    return table;
}

const OptionList& SceneChange::transitionList() {
    static const OptionList list = [] {
        OptionList built;
        int value = 0;
        for (const auto& row : transitions()) built.add(value++, row.name);
        for (const auto& [position, name] : transitionChoiceList().labels) built.add(firstWipeValue + position, *name);
        return built;
    }();
    return list;
}

SceneChange::SceneChange() {
    writeEffectHeader(*this, "シーンチェンジ", EffectRole::Control, EffectMedia::Video);
    kind.notifyChange = true;
    setDefaultCheck(vertical, false);
    setDefaultCheck(reverse, false);
    setDefaultCheck(keepAspect, true);
    label = "シーンチェンジ";
    menuKind = EffectMedia::ReplaceableControl;
}

std::shared_ptr<EffectBase> SceneChange::createInstance() { return std::make_shared<SceneChange>(); }

} // namespace Effect
