#pragma once
// "シーンチェンジ": the transition between the previous picture and the current one.
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effect/output_shader_effect.h"
#include "effects/builtin_effect.h"

#include <vector>

namespace Effect {

class SceneChange : public EffectBase, public OutputShaderEffect {
public:
    // Which items a transition shows besides "種類".
    static constexpr int ShowsReverse = 1;
    static constexpr int ShowsAngle = 2;
    static constexpr int ShowsDivisions = 4;
    static constexpr int ShowsBlur = 8;
    static constexpr int ShowsKeepAspect = 16;
    static constexpr int ShowsVertical = 32;
    // The flags of the wipes, the values from 13 on.
    static constexpr int WipeFlags = ShowsReverse | ShowsKeepAspect;
    static constexpr int firstWipeValue = 13;

    // One built-in transition: its name and the items it shows.
    struct SceneChangeDefine {
        const char* name;
        int flags;
    };
    // The 13 built-in transitions, value = position.
    static const std::vector<SceneChangeDefine>& transitions();
    // The built-in transitions, then every entry of the transition list from value 13 on; built
    // with the first scene change and never rebuilt.
    static const OptionList& transitionList();

    SceneChange();
    std::shared_ptr<EffectBase> createInstance() override;

    EffectItemSelect kind{&items, "種類", 0, transitionList()};
    EffectItemNumber angle{&items, "角度", 0, 0, 360, 1};
    EffectItemNumber divisions{&items, "分割数", 5, 2, 1000, 1};
    EffectItemNumber blur{&items, "ぼかし", 2, 0, 100, 1};
    EffectItemCheck vertical{&items, ItemType::Check, "縦方向"};
    EffectItemCheck reverse{&items, ItemType::Check, "反転"};
    EffectItemCheck keepAspect{&items, ItemType::Check, "縦横比固定"};
};

} // namespace Effect
