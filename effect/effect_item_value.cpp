/*
 * Implements how the plain-value items copy, compare, clone, turn into text and back, and build
 * their controls. Copying and comparing first cast the other item to the item's own class, so an
 * item of an unrelated class changes nothing and compares unequal. The integer, check, string and
 * file items assign only after the new text has been parsed or accepted, so an exception on the
 * way leaves the old value in place. Where a kind has a control, createControl passes the item
 * itself to makeControl, or returns an empty pointer for an integer or check item that is hidden.
 */
#include "effect/effect_item_value.h"

#include "effect/effect_environment.h"
#include "effect/number_text.h"
#include "foundation/exception.h"
#include "foundation/string_util.h"

#include <stdexcept>

namespace Effect {

// ---- integer, scene, layer range

void EffectItemInteger::copyValue(const EffectItem& other) {
    // The cast also accepts derived classes, so scene and layer range items, which inherit this
    // method, exchange values with plain integers. The default and the range travel with the
    // value, while visible and zeroLabel stay as they are here.
    auto* source = dynamic_cast<const EffectItemInteger*>(&other);
    if (!source) return;
    value = source->value;
    defaultValue = source->defaultValue;
    minValue = source->minValue;
    maxValue = source->maxValue;
}

bool EffectItemInteger::equals(const EffectItem& other) const {
    auto* source = dynamic_cast<const EffectItemInteger*>(&other);
    // Only the current value counts: two items holding 5 are equal even when their ranges are 0 to
    // 10 and 0 to 100.
    return source && source->value == value;
}

std::unique_ptr<EffectItem> EffectItemInteger::clone() const {
    // The copy constructor is protected, so std::make_unique could not call it; a member of the
    // class can.
    return std::unique_ptr<EffectItem>(new EffectItemInteger(*this));
}

std::string EffectItemInteger::toString() const { return std::to_string(value); }

void EffectItemInteger::fromString(std::string_view text) { value = parseDecimalInt(text); }

std::shared_ptr<Component::EffectItemBaseControl> EffectItemInteger::createControl(const ControlPlace& place) {
    // The layer range item shares this method and is told apart by its type code, not its class.
    if (typeCode == ItemType::HiddenInteger || !visible) return {};
    return makeControl(typeCode == ItemType::LayerRange ? ControlKind::LayerRange : ControlKind::Integer, place, *this);
}

std::unique_ptr<EffectItem> EffectItemScene::clone() const {
    // Without this override the inherited clone would build a plain EffectItemInteger, and the
    // copy would lose the scene's createControl.
    return std::unique_ptr<EffectItem>(new EffectItemScene(*this));
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemScene::createControl(const ControlPlace& place) {
    return makeControl(ControlKind::Scene, place, *this);
}

std::unique_ptr<EffectItem> EffectItemLayerRange::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemLayerRange(*this));
}

// ---- check, check button

void EffectItemCheck::copyValue(const EffectItem& other) {
    // A check button and a plain check both pass the cast, so either can take the other's switch;
    // visible is not copied.
    if (auto* source = dynamic_cast<const EffectItemCheck*>(&other)) value = source->value;
}

bool EffectItemCheck::equals(const EffectItem& other) const {
    auto* source = dynamic_cast<const EffectItemCheck*>(&other);
    return source && source->value == value;
}

std::unique_ptr<EffectItem> EffectItemCheck::clone() const {
    // A check button is cloned as its check part: clones carry values, not the button's place.
    return std::unique_ptr<EffectItem>(new EffectItemCheck(*this));
}

std::string EffectItemCheck::toString() const { return value ? "1" : "0"; }

// Saving normalises the number: "2" is read as true and written back as "1".
void EffectItemCheck::fromString(std::string_view text) { value = parseDecimalInt(text) != 0; }

std::shared_ptr<Component::EffectItemBaseControl> EffectItemCheck::createControl(const ControlPlace& place) {
    if (!visible) return {};
    return makeControl(ControlKind::Check, place, *this);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemCheckButton::createControl(const ControlPlace& place) {
    return makeControl(ControlKind::CheckButton, place, *this);
}

// ---- string

void EffectItemString::copyValue(const EffectItem& other) {
    if (auto* source = dynamic_cast<const EffectItemString*>(&other)) text = source->text;
}

bool EffectItemString::equals(const EffectItem& other) const {
    auto* source = dynamic_cast<const EffectItemString*>(&other);
    return source && source->text == text;
}

std::unique_ptr<EffectItem> EffectItemString::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemString(*this));
}

std::string EffectItemString::toString() const { return text; }

void EffectItemString::fromString(std::string_view value) {
    // Files hold the text unescaped on one line: a line feed, or a CR the line would end with, would
    // make every later save fail. A CR inside the line is written back as it was read and stays.
    if (value.find('\n') != std::string_view::npos || value.ends_with('\r'))
        throw System::buildMessageException("Effect::EffectItemString::fromString",
                                            "string value contains a line break.");
    // Nothing has been assigned before this point, so a refused value leaves the previous text. An
    // empty value passes both tests and clears it.
    text = value;
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemString::createControl(const ControlPlace& place) {
    return makeControl(ControlKind::String, place, *this);
}

// ---- file

void EffectItemFile::copyValue(const EffectItem& other) {
    // The path is taken as stored, without a second expansion; filter, emptyText and clearOnCancel
    // stay those of this item.
    if (auto* source = dynamic_cast<const EffectItemFile*>(&other)) path = source->path;
}

bool EffectItemFile::equals(const EffectItem& other) const {
    auto* source = dynamic_cast<const EffectItemFile*>(&other);
    return source && source->path == path;
}

std::unique_ptr<EffectItem> EffectItemFile::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemFile(*this));
}

// Returns the stored path, so a path variable that was expanded on loading is saved in its
// expanded form.
std::string EffectItemFile::toString() const { return path; }

void EffectItemFile::fromString(std::string_view text) { setFilePath(text); }

std::shared_ptr<Component::EffectItemBaseControl> EffectItemFile::createControl(const ControlPlace& place) {
    return makeControl(ControlKind::File, place, *this);
}

// The optional is always filled here: with no file chosen it holds an empty string, not nullopt.
std::optional<std::string> EffectItemFile::getFilePath() const { return path; }

void EffectItemFile::setFilePath(std::string_view value) {
    path = expandItemFilePath(value, "Effect::EffectItemFile::setFilePath");
}

// ---- button

void EffectItemButton::copyValue(const EffectItem&) {}

bool EffectItemButton::equals(const EffectItem& other) const {
    return dynamic_cast<const EffectItemButton*>(&other) != nullptr;
}

std::unique_ptr<EffectItem> EffectItemButton::clone() const {
    // The clone gets its own copy of action, including whatever that function has captured.
    return std::unique_ptr<EffectItem>(new EffectItemButton(*this));
}

std::string EffectItemButton::toString() const { return {}; }

void EffectItemButton::fromString(std::string_view) {}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemButton::createControl(const ControlPlace& place) {
    return makeControl(ControlKind::Button, place, *this);
}

// ---- YUV

void EffectItemYUV::copyValue(const EffectItem& other) {
    if (auto* source = dynamic_cast<const EffectItemYUV*>(&other)) {
        colorSpace = source->colorSpace;
        range = source->range;
    }
}

bool EffectItemYUV::equals(const EffectItem& other) const {
    auto* source = dynamic_cast<const EffectItemYUV*>(&other);
    return source && source->colorSpace == colorSpace && source->range == range;
}

std::unique_ptr<EffectItem> EffectItemYUV::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemYUV(*this));
}

std::string EffectItemYUV::toString() const {
    // Both defaults give an empty text, which fromString reads back as 0 and 0. With only the
    // range set, as in 0 and 1, the result is ",1".
    if (colorSpace == 0 && range == 0) return {};
    std::string text;
    const auto& names = colorSpaceNames();
    // The names count from 0 and colorSpace from 1, so colour space 1 is names[0]; the upper test
    // keeps the index inside the list.
    if (colorSpace >= 1 && static_cast<std::size_t>(colorSpace) <= names.size()) {
        text = names[colorSpace - 1];
    } else if (colorSpace != 0) {
        // A number outside the list has no name to save, so this word stands in and the number
        // itself is not kept.
        text = "自動";
    }
    if (range != 0) text += "," + std::to_string(range);
    return text;
}

void EffectItemYUV::fromString(std::string_view text) {
    // Asked first: without the names the item stays as it was.
    const auto& names = text.empty() ? std::vector<std::string>() : colorSpaceNames();
    // Both fields are reset before reading, so a text that gives only one of them leaves the other
    // at its default instead of its earlier value.
    colorSpace = 0;
    range = 0;
    if (text.empty()) return;
    auto fields = System::split(text, ',');
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (names[k] == fields[0]) {
            colorSpace = static_cast<int>(k) + 1;
            break;
        }
    }
    if (fields.size() < 2) return;
    try {
        // A failed conversion throws before the assignment, so range stays 0 while the colour
        // space found above is kept.
        range = parseDecimalInt(fields[1]);
    } catch (const std::logic_error&) {
        // A damaged range keeps what was read so far.
    }
}

} // namespace Effect
