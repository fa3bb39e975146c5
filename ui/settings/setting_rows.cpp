/*
 * Turns a control kind into the row control that edits an item. createRow checks the parent and
 * switches on the kind; kinds whose row takes a plain item go through rowOf, while the number and
 * integer kinds first cast the item to the class their row needs. A null result means that no row
 * was built.
 */
#include "ui/settings/setting_rows.h"

#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "ui/settings/effect_item_color_control.h"
#include "ui/settings/effect_item_list_control.h"
#include "ui/settings/effect_item_number_control.h"
#include "ui/settings/effect_item_text_control.h"
#include "ui/settings/effect_item_value_controls.h"

namespace Component {
namespace {

template <typename Row>
std::shared_ptr<EffectItemBaseControl> rowOf(const Effect::ControlPlace& place, Effect::EffectItem& item) {
    if (!place.effect) return nullptr;
    return std::make_shared<Row>(*place.parent, place.effect, item);
}

} // namespace

std::shared_ptr<EffectItemBaseControl>
SettingRows::createRow(Effect::ControlKind kind, const Effect::ControlPlace& place, Effect::EffectItem& item) const {
    using Effect::ControlKind;
    if (!place.parent) return nullptr;
    switch (kind) {
    case ControlKind::Number:
        if (auto* numeric = dynamic_cast<Effect::EffectItemNumber*>(&item))
            return std::make_shared<EffectItemNumberControl>(*place.parent, place.effect, *numeric);
        return nullptr;
    case ControlKind::Integer:
    case ControlKind::LayerRange:
        // The cast yields null for an item of another class, and then no row is built. Both kinds
        // share one control, and its last argument tells a layer range from a plain integer.
        // Unlike rowOf, this path hands place.effect on without testing it.
        if (auto* value = dynamic_cast<Effect::EffectItemInteger*>(&item))
            return std::make_shared<EffectItemIntegerControl>(*place.parent, place.effect, *value,
                                                              kind == ControlKind::LayerRange);
        return nullptr;
    case ControlKind::Scene: return rowOf<EffectItemSceneControl>(place, item);
    case ControlKind::Check: return rowOf<EffectItemCheckControl>(place, item);
    case ControlKind::CheckButton: return rowOf<EffectItemCheckButtonControl>(place, item);
    case ControlKind::Text: return rowOf<EffectItemTextControl>(place, item);
    case ControlKind::String: return rowOf<EffectItemStringControl>(place, item);
    case ControlKind::File: return rowOf<EffectItemFileControl>(place, item);
    case ControlKind::Color: return rowOf<EffectItemColorControl>(place, item);
    case ControlKind::Button: return rowOf<EffectItemButtonControl>(place, item);
    case ControlKind::Select: return rowOf<EffectItemSelectControl>(place, item);
    case ControlKind::SelectButton: return rowOf<EffectItemSelectButtonControl>(place, item);
    case ControlKind::FontSelect: return rowOf<EffectItemFontSelectControl>(place, item);
    case ControlKind::ComboFile: return rowOf<EffectItemComboFileControl>(place, item);
    case ControlKind::MaskSelect: return rowOf<EffectItemMaskSelectControl>(place, item);
    case ControlKind::Count: break;
    }
    return nullptr;
}

} // namespace Component
