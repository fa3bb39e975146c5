/*
 * Converts a multi-line text to and from its one-line stored form, reads the older hexadecimal
 * form, and shrinks pairs of undo records. makeUndoDiff strips the shared ends from both records
 * and notes their byte lengths; copyValue later puts a record's middle back between the ends of
 * the current text. That works only while the current text still has those ends.
 */
#include "effect/effect_item_text.h"

#include "effect/number_text.h"
#include "foundation/log.h"
#include "foundation/string_util.h"

#include <algorithm>
#include <stdexcept>

namespace Effect {
namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Throwing on a bad digit leaves fromOldString before it assigns anything, so the item keeps its
// text.
int hexDigit(char c) {
    int value = hexDigitValue(c);
    if (value < 0) throw std::invalid_argument("invalid stoi argument");
    return value;
}

} // namespace

void EffectItemText::copyValue(const EffectItem& other) {
    auto* source = dynamic_cast<const EffectItemText*>(&other);
    if (!source) return;
    // Two zero counts mean the record holds a whole text, either never cut or sharing no ends with
    // its partner.
    if (source->diffPrefix == 0 && source->diffSuffix == 0) {
        text = source->text;
        return;
    }
    // The suffix is limited to what the prefix leaves, so the two ends cannot overlap or run past
    // a shorter text.
    const std::size_t prefix = std::min<std::size_t>(source->diffPrefix, text.size());
    const std::size_t suffix = std::min<std::size_t>(source->diffSuffix, text.size() - prefix);
    text = text.substr(0, prefix) + source->text + text.substr(text.size() - suffix);
}

bool EffectItemText::equals(const EffectItem& other) const {
    auto* source = dynamic_cast<const EffectItemText*>(&other);
    return source && source->text == text;
}

std::unique_ptr<EffectItem> EffectItemText::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemText(*this));
}

std::string EffectItemText::toString() const {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        if (c == '\\') {
            // Without the doubling, a typed backslash followed by "n" would come back as a line
            // break.
            out += "\\\\";
        } else if (c == '\r' || c == '\n') {
            // CR LF, CR and LF are each one line break.
            if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

void EffectItemText::fromString(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t at = 0; at < value.size(); ++at) {
        char c = value[at];
        // Pairs are consumed left to right, so two backslashes and an "n" give one backslash and
        // an "n". A lone backslash at the end is kept.
        if (c == '\\' && at + 1 < value.size() && (value[at + 1] == '\\' || value[at + 1] == 'n')) {
            out += value[++at] == 'n' ? '\n' : '\\';
        } else {
            out += c;
        }
    }
    text = std::move(out);
}

void EffectItemText::fromOldString(std::string_view value, std::string_view key, std::string_view, bool) {
    if (key != "text") {
        fromString(value);
        return;
    }
    std::u16string units;
    units.reserve(value.size() / 4);
    // "4100" gives low 0x41 and high 0x00, the letter A. One to three leftover digits at the end
    // are ignored.
    for (std::size_t group = 0; group < value.size() / 4; ++group) {
        const char* digits = value.data() + group * 4;
        int low = hexDigit(digits[0]) * 16 + hexDigit(digits[1]);
        int high = hexDigit(digits[2]) * 16 + hexDigit(digits[3]);
        units.push_back(static_cast<char16_t>(low | high << 8));
    }
    // A zero unit would end the text where the project file stores it, losing what follows.
    if (std::erase(units, u'\0') > 0)
        System::Log::warn("Effect::EffectItemText::fromOldString", "null character dropped from the text. [%s]", name);
    text = System::wideToUtf8(units);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemText::createControl(const ControlPlace& place) {
    return makeControl(ControlKind::Text, place, *this);
}

// "one red hat" and "one blue hat" share 4 bytes at each end, leaving "red" and "blue" with both
// counts 4.
void EffectItemText::makeUndoDiff(EffectItemText& before, EffectItemText& after) {
    const std::string& a = before.text;
    const std::string& b = after.text;
    if (a.empty() || b.empty()) return;
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
    if (prefix == a.size() && prefix == b.size()) return;
    // Equal lead bytes mean equal sequence lengths, so one text tells whether the cut is inside a character.
    while (prefix > 0 &&
           ((prefix < a.size() && isContinuation(a[prefix])) || (prefix < b.size() && isContinuation(b[prefix]))))
        --prefix;
    // Counting stops at the prefix so no byte belongs to both ends: "aa" and "aaa" give prefix 2,
    // suffix 0, and middles "" and "a".
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && (isContinuation(a[a.size() - suffix]) || isContinuation(b[b.size() - suffix]))) --suffix;
    // a refers to before.text, so its old size is gone after this assignment.
    before.text = a.substr(prefix, a.size() - suffix - prefix);
    after.text = b.substr(prefix, b.size() - suffix - prefix);
    before.diffPrefix = after.diffPrefix = static_cast<int>(prefix);
    before.diffSuffix = after.diffSuffix = static_cast<int>(suffix);
}

} // namespace Effect
