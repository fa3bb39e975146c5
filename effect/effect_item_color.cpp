/*
 * Converts a colour between three bytes with a no-colour flag and its stored texts. fromString
 * takes hexadecimal digits or an empty text, fromNumberText tries a decimal number first, and
 * fromOldString picks a reader by the key. The readers parse the whole text before they assign, so
 * a text that throws leaves the former colour in place.
 */
#include "effect/effect_item_color.h"

#include "effect/number_text.h"
#include "foundation/exception.h"
#include "foundation/format.h"
#include "foundation/string_util.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Effect {
namespace {

// Two hexadecimal digits as one byte, or -1.
int hexByte(std::string_view text, std::size_t at) {
    // Reads two characters unchecked, so callers test the length first. "7f" gives 7 * 16 + 15 =
    // 127.
    int high = hexDigitValue(text[at]), low = hexDigitValue(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

std::uint8_t toComponent(float value) {
    // Rounded half away from zero, then limited to a byte.
    return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f));
}

} // namespace

void EffectItemColor::copyValue(const EffectItem& other) {
    auto* source = dynamic_cast<const EffectItemColor*>(&other);
    if (!source) return;
    red = source->red;
    green = source->green;
    blue = source->blue;
    none = source->none;
}

bool EffectItemColor::equals(const EffectItem& other) const {
    auto* source = dynamic_cast<const EffectItemColor*>(&other);
    return source && source->red == red && source->green == green && source->blue == blue && source->none == none;
}

std::unique_ptr<EffectItem> EffectItemColor::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemColor(*this));
}

// Leading zeros keep the six digits that readHex demands: 255, 128, 0 gives "ff8000".
std::string EffectItemColor::toString() const {
    if (none) return {};
    return System::format("%02x%02x%02x", int(red), int(green), int(blue));
}

void EffectItemColor::setNone() {
    red = green = blue = 0;
    none = true;
}

void EffectItemColor::readHex(std::string_view text) {
    std::string trimmed(text);
    System::trim(trimmed);
    // -1 means not read, so a wrong length fails the same test as a bad digit.
    int bytes[3] = {-1, -1, -1};
    if (trimmed.size() == 6) {
        for (int k = 0; k < 3; ++k) bytes[k] = hexByte(trimmed, 2 * k);
    }
    if (bytes[0] < 0 || bytes[1] < 0 || bytes[2] < 0) throw System::Exception("RGB argument is invalid.");
    red = static_cast<std::uint8_t>(bytes[0]);
    green = static_cast<std::uint8_t>(bytes[1]);
    blue = static_cast<std::uint8_t>(bytes[2]);
    none = false;
}

void EffectItemColor::fromString(std::string_view text) {
    if (text.empty()) {
        setNone();
        return;
    }
    readHex(text);
}

void EffectItemColor::fromNumberText(std::string_view text) {
    int value = 0;
    try {
        // Decimal comes first, so "100000" is the number 0x0186a0 (red 1, green 134, blue 160) and
        // not six hexadecimal digits.
        value = parseDecimalInt(text);
    } catch (const std::logic_error&) {
        fromString(text);
        return;
    }
    red = static_cast<std::uint8_t>((value >> 16) & 255);
    green = static_cast<std::uint8_t>((value >> 8) & 255);
    blue = static_cast<std::uint8_t>(value & 255);
    none = false;
}

void EffectItemColor::readYCbCr(std::string_view text) {
    // Any other length changes nothing, whereas a bad digit in a text of 12 throws.
    if (text.size() != 12) return;
    float channel[3];
    for (int k = 0; k < 3; ++k) {
        // Four digits per value, the low byte first, read as a signed 16-bit number.
        int low = hexByte(text, 4 * k), high = hexByte(text, 4 * k + 2);
        if (low < 0 || high < 0) throw std::invalid_argument("invalid stoi argument");
        // "0010" gives 0 | 16 << 8 = 4096; "00f0" gives 0xf000, which is -4096 once signed.
        channel[k] = static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8)));
    }
    const float y = channel[0], cb = channel[1], cr = channel[2];
    // 4096 is full strength: y = 4096 with cb = cr = 0 gives 255 in each component, and y = 2048
    // gives 127.5, rounded to 128.
    red = toComponent((y + 1.402f * cr) * 255.0f / 4096.0f);
    green = toComponent((y - 0.344f * cb - 0.714f * cr) * 255.0f / 4096.0f);
    blue = toComponent((y + 1.722f * cb) * 255.0f / 4096.0f);
    none = false;
}

void EffectItemColor::fromOldString(std::string_view text, std::string_view key, std::string_view, bool current) {
    if (key.starts_with("no_")) {
        try {
            // Zero or less leaves the colour unchanged.
            if (parseDecimalInt(text) > 0) setNone();
        } catch (const std::logic_error&) {
            // Not a switch: the colour stays as it is.
        }
    } else if (key.starts_with("color_yc")) {
        readYCbCr(text);
    } else if (current) {
        fromNumberText(text);
    } else {
        // Unlike fromString, this throws on an empty text.
        readHex(text);
    }
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemColor::createControl(const ControlPlace& place) {
    return makeControl(ControlKind::Color, place, *this);
}

} // namespace Effect
