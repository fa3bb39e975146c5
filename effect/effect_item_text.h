#pragma once
// A multi-line text parameter. Files hold it on one line: backslashes doubled and line breaks
// written as backslash and "n". Undo records keep only the changed middle of long texts.
#include "effect/effect_item.h"

namespace Effect {

class EffectItemText : public EffectItem {
public:
    using EffectItem::EffectItem;
    // Assigns the other's text; when the other is an undo record (diffPrefix or diffSuffix set), the
    // full text is rebuilt from this item's ends around the other's middle.
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    // "\\" gives one backslash and "\n" a line feed; any other escape stays as it is.
    void fromString(std::string_view text) override;
    // Under the key "text" the older form: four hexadecimal digits per UTF-16 code unit, low byte first.
    void fromOldString(std::string_view text, std::string_view key, std::string_view effectName, bool current) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place) override;

    // Cuts two undo records of one item down to their differing middles. Both texts must be
    // non-empty and differ, else nothing changes. Prefix and suffix are counted in bytes and never
    // cut a UTF-8 sequence.
    static void makeUndoDiff(EffectItemText& before, EffectItemText& after);

    std::string text;
    int diffPrefix = 0;
    int diffSuffix = 0;

protected:
    EffectItemText(const EffectItemText&) = default;
};

} // namespace Effect
