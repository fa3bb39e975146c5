#pragma once
// The rows of the object setting panel: for each control kind an item asks for, the row that
// edits it. The panel owns one and hands it to its blocks; items build their row through it.
#include "effect/effect_item.h"

#include <memory>

namespace Component {

class SettingRows final : public Effect::RowFactory {
public:
    // None without a block to hold the row, or for an item of another class than the kind's.
    std::shared_ptr<EffectItemBaseControl> createRow(Effect::ControlKind kind, const Effect::ControlPlace& place,
                                                     Effect::EffectItem& item) const override;
};

} // namespace Component
