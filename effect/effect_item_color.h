#pragma once
// A colour parameter: six lower-case hexadecimal digits in files, or an empty text for "no colour"
// (ItemType::ColorOrNone, whose control offers the unspecified state).
#include "effect/effect_item.h"

#include <cstdint>

namespace Effect {

class EffectItemColor : public EffectItem {
public:
    using EffectItem::EffectItem;
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    // "rrggbb", or "" when there is no colour.
    std::string toString() const override;
    // "" gives no colour; otherwise six hexadecimal digits (blanks around them ignored), else
    // throws "RGB argument is invalid.".
    void fromString(std::string_view text) override;
    // A script's number 0xRRGGBB in decimal; a text that is no decimal number is read as fromString.
    void fromNumberText(std::string_view text) override;
    // Older forms: "no_..." keys hold a switch, "color_yc..." keys a YCbCr triple.
    void fromOldString(std::string_view text, std::string_view key, std::string_view effectName, bool current) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place) override;

    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool none = false;

protected:
    EffectItemColor(const EffectItemColor&) = default;

private:
    void setNone();
    void readHex(std::string_view text);
    void readYCbCr(std::string_view text);
};

} // namespace Effect
