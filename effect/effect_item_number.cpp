/*
 * Keeps an animated number as whole steps: a stored value is the shown number times a scale, and a
 * moving item holds the start value first and the end value last. Settings that repeat across
 * items sit in a shared table, and an item carries just a number into it. Movement, time curve and
 * parameters live in an optional record that a plain item goes without. Texts pass through
 * fromString() and toString(); playback passes through getValue(), which picks the section of the
 * object and lets the movement compute the result. Movement and flags must be set before
 * resizeValues(), which reads both.
 */
#include "effect/effect_item_number.h"

#include "effect/curve.h"
#include "effect/effect_service.h"
#include "effect/movement_base.h"
#include "effect/number_text.h"
#include "effect/object_frames.h"
#include "foundation/exception.h"
#include "foundation/format.h"
#include "foundation/hook.h"
#include "foundation/log.h"
#include "foundation/string_util.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace Effect {
namespace {

// Installed at start-up by the project converter; read-only afterwards.
System::Hook<EffectItemNumber::OldValueConverter> oldValueConverter{{"Effect::EffectItemNumber::setOldValueConverter",
                                                                     "older exchange file import",
                                                                     "older texts are read as they stand"}};

// Scales of 10^d for d >= 0, else -1.
int decimalsOfScale(int scale) {
    // Scale 1000 loses three zeros and ends at 1, giving 3; 250 stops at 25, which is no power of
    // ten, and gives -1.
    int decimals = 0;
    while (scale >= 10 && scale % 10 == 0) {
        scale /= 10;
        ++decimals;
    }
    return scale == 1 ? decimals : -1;
}

// Digits of |value| with the decimal point put so that `decimals` digits follow it.
std::string fixedPointText(int value, int decimals) {
    // Widened first, because the absolute value of the lowest int does not fit an int. Value -5
    // with 2 decimals is padded from "5" to "005", becomes "0.05" and gets its sign back last.
    std::string digits = std::to_string(std::llabs(static_cast<long long>(value)));
    if (decimals > 0) {
        int pad = decimals - static_cast<int>(digits.size()) + 1;
        if (pad > 0) digits.insert(0, static_cast<std::size_t>(pad), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    }
    return value < 0 ? "-" + digits : digits;
}

// The pieces of the text between separators, empty ones included, at least one; views into the
// text, so that reading an item's text copies nothing (a large project reads millions of them).
void splitViews(std::string_view text, char separator, std::vector<std::string_view>& pieces) {
    pieces.clear();
    // An empty text still gives one empty piece, which lets fromString() use parts[0] without a
    // test.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Appends the comma-separated numbers of the text.
void appendParsedNumbers(EffectItemNumber::NumberList& list, std::string_view text) {
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(',', start);
        list.push_back(parseDecimalDouble(text.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) return;
        start = end + 1;
    }
}

void appendNumberList(std::string& text, const EffectItemNumber::NumberList& numbers) {
    text += '|';
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i) text += ',';
        text += System::formatNumber(numbers[i]);
    }
}

bool sameNumbers(const EffectItemNumber::NumberList& a, const EffectItemNumber::NumberList& b) {
    // Element by element with ==, so a NaN never equals.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

std::uint64_t fnv1a64(const std::u16string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (char16_t unit : text) {
        // The low byte goes in first by shifting, not by reading memory, so the hash does not
        // depend on the byte order of the machine.
        for (int shift : {0, 8}) {
            hash ^= static_cast<std::uint8_t>(unit >> shift);
            hash *= 0x100000001b3ULL;
        }
    }
    return hash;
}

using Definition = EffectItemNumber::Definition;

struct DefinitionHash {
    std::size_t operator()(const Definition& d) const noexcept {
        // Two ints share one 64-bit word. The lower one passes through an unsigned type, because a
        // negative value would otherwise spread its sign over the upper half.
        std::size_t hash = std::hash<std::int64_t>{}((static_cast<std::int64_t>(d.defaultValue) << 32) ^
                                                     static_cast<std::uint32_t>(d.scale));
        hash = hash * 31 + std::hash<std::int64_t>{}((static_cast<std::int64_t>(d.minValue) << 32) ^
                                                     static_cast<std::uint32_t>(d.maxValue));
        hash = hash * 31 + std::hash<const void*>{}(reinterpret_cast<const void*>(d.movementProvider));
        hash = hash * 31 + std::hash<std::ptrdiff_t>{}(d.linkOffset);
        return hash * 31 + std::hash<const void*>{}(d.zeroLabel);
    }
};

// Every distinct definition, numbered in the order first seen. Entries sit in blocks that never
// move or change, so an item reads its entry by number without a lock; a number is only handed out
// (under the lock, or from the asking thread's own cache of what it got under the lock) after its
// entry is written. Items are made on several threads while a project loads.
class DefinitionTable {
public:
    DefinitionTable() { find(Definition{}); } // number 0, what a fresh item holds

    // The upper bits choose the block and the lower ten the slot: number 2500 is slot 452 of block
    // 2.
    const Definition& at(std::uint32_t number) const { return blocks_[number >> blockBits][number & (blockSize - 1)]; }

    std::uint32_t find(const Definition& definition) {
        // This cache belongs to the function and not to a table object, so a second table would be
        // handed the numbers of the first. Keep to the one instance that definitions() makes.
        thread_local std::unordered_map<Definition, std::uint32_t, DefinitionHash> seen;
        if (auto found = seen.find(definition); found != seen.end()) return found->second;
        std::uint32_t number;
        {
            const std::lock_guard lock(mutex_);
            // size_ is the number a new definition would get; a definition already known keeps the
            // number it has.
            auto [entry, added] = numbers_.try_emplace(definition, size_);
            if (added) {
                const std::uint32_t block = size_ >> blockBits;
                if (block >= blockCount) {
                    // The entry just added is taken out again, or a later search would find a
                    // number that has no block behind it.
                    numbers_.erase(entry);
                    throw System::buildMessageException("Effect::EffectItemNumber", "too many item definitions.");
                }
                // Blocks are made on demand and the pointer array has a fixed size, so growing the
                // table moves no entry that another thread may be reading.
                if (!blocks_[block]) blocks_[block] = new Definition[blockSize];
                blocks_[block][size_ & (blockSize - 1)] = definition;
                ++size_;
            }
            number = entry->second;
        }
        seen.emplace(definition, number);
        return number;
    }

private:
    static constexpr std::uint32_t blockBits = 10;
    static constexpr std::uint32_t blockSize = 1u << blockBits;
    // 4096 blocks of 1024 entries allow 4194304 distinct definitions.
    static constexpr std::uint32_t blockCount = 4096;

    std::mutex mutex_;
    std::unordered_map<Definition, std::uint32_t, DefinitionHash> numbers_;
    std::uint32_t size_ = 0;
    Definition* blocks_[blockCount] = {};
};

// Never freed: items of static prototypes may outlive any other static.
DefinitionTable& definitions() {
    static DefinitionTable* const table = new DefinitionTable;
    return *table;
}

// The link offset of a clone, which holds its original's group itself: a clone lies anywhere, and
// an offset of its own would add a definition for every clone made.
constexpr std::ptrdiff_t heldLink = PTRDIFF_MIN;

// A clone of a linked item.
class LinkedClone final : public EffectItemNumber {
public:
    LinkedClone(const EffectItemNumber& original, LinkedItems* group) : EffectItemNumber(original), group(group) {
        // The base copy brought along the original's offset, which is measured from the original's
        // address and would lead elsewhere from here. With heldLink in its place, clones of items
        // with equal settings share one definition.
        Definition held = definition();
        held.linkOffset = heldLink;
        setDefinition(held);
    }
    // Not owned: the group lives with the original's side and must outlive any use through this
    // clone.
    LinkedItems* const group;
};

} // namespace

EffectItemNumber::EffectItemNumber(ItemList* owner, std::string name, double defaultValue, double minimum,
                                   double maximum, double step)
    : EffectItem(owner, ItemType::Number, std::move(name)) {
    Definition made;
    // Step 0.01 gives scale 100, so a minimum of -100000 is stored as -10000000 below.
    made.scale = roundToInt(1.0 / step);
    if (made.scale < 1) {
        // A step above 2, of 0 or below 0 (a script header may ask for one) would give no scale at
        // all and break every division by it; such items count in whole units instead.
        System::Log::warn("Effect::EffectItemNumber::EffectItemNumber",
                          "invalid step %s for the item [%s]; the step 1 is used instead.", System::formatNumber(step),
                          this->name);
        made.scale = 1;
        step = 1.0;
    }
    made.defaultValue = roundToInt(defaultValue / step);
    made.minValue = roundToInt(minimum / step);
    made.maxValue = roundToInt(maximum / step);
    // Must come before setMovement(), which fills new values from defaultValue() and so reads the
    // registered definition.
    setDefinition(made);
    values.assign(1, made.defaultValue);
    setMovement(noMoveMovement);
}

EffectItemNumber::EffectItemNumber(const EffectItemNumber& other)
    : EffectItem(other),
      visible(other.visible),
      flags(other.flags),
      definition_(other.definition_),
      values(other.values) {
    // The definition number was copied as it is, link offset included. That offset holds for the
    // original's address alone, so linkedItems() must not be asked on a plain copy of a linked
    // item; clone() makes a LinkedClone for that case.
    copyMotionFrom(other);
}

// A large project holds millions of numeric items: the values' word carries the rare motion record.
static_assert(sizeof(EffectItemNumber) <= 32);

// The reference stays valid for good, but it shows the settings as they were: after
// setDefinition() it still refers to the old entry.
const EffectItemNumber::Definition& EffectItemNumber::definition() const { return definitions().at(definition_); }

void EffectItemNumber::setDefinition(const Definition& definition) { definition_ = definitions().find(definition); }

void EffectItemNumber::setMovementProvider(MovementProvider provider) {
    // Table entries are shared by items with equal settings, so a change is made on a copy, which
    // then gets its own number or finds an existing one.
    Definition changed = definition();
    changed.movementProvider = provider;
    setDefinition(changed);
}

void EffectItemNumber::setZeroLabel(const char* label) {
    // The pointer itself is stored and hashed, not the characters. The label must therefore live
    // as long as the table, as a string literal does.
    Definition changed = definition();
    changed.zeroLabel = label;
    setDefinition(changed);
}

void EffectItemNumber::setOldValueConverter(OldValueConverter converter) { oldValueConverter.set(converter); }

bool EffectItemNumber::hasOldValueConverter() { return oldValueConverter.filled(); }

void EffectItemNumber::copyValue(const EffectItem& other) {
    auto* source = dynamic_cast<const EffectItemNumber*>(&other);
    // An item of another type is ignored without an error, and copying onto itself does nothing.
    if (!source || source == this) return;
    values = source->values;
    if (source->definition_ != definition_) {
        // The numbers come along; the control's settings stay this item's own.
        Definition copied = definition();
        const Definition& other = source->definition();
        copied.defaultValue = other.defaultValue;
        copied.minValue = other.minValue;
        copied.maxValue = other.maxValue;
        copied.scale = other.scale;
        setDefinition(copied);
    }
    copyMotionFrom(*source);
    flags = source->flags;
}

bool EffectItemNumber::equals(const EffectItem& other) const {
    auto* source = dynamic_cast<const EffectItemNumber*>(&other);
    if (!source) return false;
    // Visibility, link, zero label and movement provider do not count. A NaN in a curve or
    // parameter list makes an item unequal even to itself.
    return values == source->values && sameNumbers(timeCurve(), source->timeCurve()) &&
           sameNumbers(movementParams(), source->movementParams()) && defaultValue() == source->defaultValue() &&
           minValue() == source->minValue() && maxValue() == source->maxValue() && scale() == source->scale() &&
           movement() == source->movement() && flags == source->flags;
}

std::unique_ptr<EffectItem> EffectItemNumber::clone() const {
    // The clone keeps the original's linked group. A camera target is cloned as its numeric part:
    // its position items belong to the original.
    if (LinkedItems* group = linkedItems()) return std::make_unique<LinkedClone>(*this, group);
    return std::unique_ptr<EffectItem>(new EffectItemNumber(*this));
}

std::string EffectItemNumber::valueText(int value) const {
    // With scale 100 the stored 150 becomes "1.50". With scale 3 the stored 1 is tried with one
    // decimal as "0.3", and 0.3 * 3 = 0.9 rounds back to 1, so that text is taken.
    const int scale = this->scale();
    int decimals = decimalsOfScale(scale);
    if (decimals >= 0) return fixedPointText(value, decimals);
    // A scale that is no power of ten (any step a script declares): the shortest text with at
    // least as many decimals as the scale has digits that reads back to the same stored value.
    int digits = static_cast<int>(std::to_string(scale).size());
    double display = static_cast<double>(value) / scale;
    std::string text;
    // Four tries at most; the text of the last one stands even if it does not read back to the
    // same value.
    for (int extra = 0; extra < 4; ++extra) {
        text = System::format("%.*f", digits + extra, display);
        if (roundToInt(parseDecimalDouble(text) * scale) == value) break;
    }
    return text;
}

bool EffectItemNumber::usesNoMove() const {
    // A null movement counts as no movement, so callers need no separate test for it.
    const MovementBase* current = movement();
    return !current || current == noMoveMovement;
}

void EffectItemNumber::useMovement(const MovementBase* newMovement) {
    // An item without a motion record already stands still, so none is made just to say so. The
    // number of values is left alone here; the caller adjusts it through setMovement() or
    // resizeValues().
    if (!values.extra() && newMovement == noMoveMovement) return;
    makeMotion().movement = newMovement;
    dropPlainMotion();
}

void EffectItemNumber::setTimeCurve(NumberList curve) {
    // Clearing a curve that was never set must not create a record. Clearing an existing one may
    // leave the record plain, in which case it is dropped below.
    if (!values.extra() && curve.empty()) return;
    makeMotion().timeCurve = std::move(curve);
    dropPlainMotion();
}

void EffectItemNumber::setMovementParams(NumberList params) {
    if (!values.extra() && params.empty()) return;
    makeMotion().movementParams = std::move(params);
    dropPlainMotion();
}

// Makes the record if there is none and hands out a reference into it. Do not keep the reference
// across useMovement(), setTimeCurve() or setMovementParams(), which may drop the record.
EffectItemNumber::NumberList& EffectItemNumber::editTimeCurve() { return makeMotion().timeCurve; }

EffectItemNumber::NumberList& EffectItemNumber::editMovementParams() { return makeMotion().movementParams; }

EffectItemNumber::Motion& EffectItemNumber::makeMotion() {
    // Has to be read before makeExtra(), after which a record exists either way. A new record
    // starts with noMoveMovement so that the item behaves as it did without one.
    const bool made = values.extra() != nullptr;
    Motion& motion = values.makeExtra();
    if (!made) motion.movement = noMoveMovement;
    return motion;
}

void EffectItemNumber::copyMotionFrom(const EffectItemNumber& other) {
    if (&other == this) return;
    if (const Motion* motion = other.values.extra())
        values.makeExtra() = *motion;
    else
        values.dropExtra();
}

void EffectItemNumber::dropPlainMotion() {
    // The record goes when movement, curve and parameters are all back at their plain state; one
    // non-empty list is enough to keep it.
    const Motion* motion = values.extra();
    if (motion && motion->movement == noMoveMovement && motion->timeCurve.empty() && motion->movementParams.empty())
        values.dropExtra();
}

std::string EffectItemNumber::toString() const {
    // An item made before the registry existed has no movement and is as constant as one without.
    if (usesNoMove()) return valueText(values[static_cast<std::size_t>(clampValueIndex(0))]);
    // The values come first, then the movement's name and the flags. With scale 100, values 0 and
    // 150, a movement named M and no flags, the text is "0.00,1.50,M,0".
    std::string text;
    for (int value : values) {
        text += valueText(value);
        text += ',';
    }
    text += movement()->name;
    text += ',';
    text += std::to_string(flags);
    // Parameters go before the curve, and an empty list leaves no gap. fromString() tells the two
    // apart by whether the movement has default parameters, so this order must stay.
    if (!movementParams().empty()) appendNumberList(text, movementParams());
    if (!timeCurve().empty()) appendNumberList(text, timeCurve());
    return text;
}

void EffectItemNumber::fromString(std::string_view text) {
    // Everything is read into a scratch copy first, so that a text that fails anywhere leaves the
    // item as it was.
    EffectItemNumber scratch(*this);
    // Kept per thread: project files are read on several threads at once.
    thread_local std::vector<std::string_view> parts;
    thread_local std::vector<std::string_view> fields;
    thread_local std::vector<double> numbers;
    splitViews(text, '|', parts);
    // The views in parts and fields point into the caller's text and are used up before this call
    // returns.
    splitViews(parts[0], ',', fields);
    if (fields.size() == 1) {
        // Movement and flags are reset before the resize, because a fixed point count or
        // IgnoreMidpoints would override the single value asked for.
        scratch.useMovement(noMoveMovement);
        scratch.setTimeCurve({});
        scratch.flags = 0;
        scratch.resizeValues(1);
        scratch.setPointValue(parseDecimalDouble(text), 0);
    } else {
        // The last two fields are the name and the flags. "0.00,1.50,M,0" has four fields, so
        // count is 2, the name is field 2 and the flags are field 3. Two fields leave no value and
        // are refused.
        int count = static_cast<int>(fields.size()) - 2;
        if (count < 1)
            throw System::buildMessageException("Effect::EffectItemNumber::fromString", "invalid effect parameter.");
        const MovementBase* found =
            EffectService::get().findMovement(fields[static_cast<std::size_t>(count)]).movement.get();
        numbers.clear();
        for (int i = 0; i < count; ++i) numbers.push_back(parseDecimalDouble(fields[static_cast<std::size_t>(i)]));
        scratch.useMovement(found);
        scratch.setTimeCurve({});
        scratch.setMovementParams({});
        // Only the known bits are kept, so that a stored -1 (or the 4294967295 an older writer made
        // of it) reads as a flag value that is written back readably.
        scratch.flags =
            static_cast<std::uint32_t>(parseDecimalLongLong(fields[static_cast<std::size_t>(count) + 1])) & KnownFlags;
        // The item may end up with fewer values than the text has: four values with
        // IgnoreMidpoints set, on a movement without a fixed count, resize to two. setPointValue()
        // then ignores indexes 2 and 3.
        scratch.resizeValues(count);
        for (int i = 0; i < count; ++i) scratch.setPointValue(numbers[static_cast<std::size_t>(i)], i);
    }
    if (const MovementBase* read = scratch.movement(); parts.size() >= 2 && read) {
        // A movement with default parameters has them in part 1 and its curve in part 2; one
        // without has the curve in part 1.
        std::size_t curvePart = 1;
        if (!read->defaultParams.empty()) {
            appendParsedNumbers(scratch.editMovementParams(), parts[1]);
            curvePart = 2;
        }
        if (read->usesTimeCurve && curvePart < parts.size()) {
            appendParsedNumbers(scratch.editTimeCurve(), parts[curvePart]);
        }
    }
    // The one step that changes this item. The scratch has the same definition number, so values,
    // motion and flags are what comes over.
    copyValue(scratch);
}

void EffectItemNumber::fromOldString(std::string_view text, std::string_view, std::string_view, bool current) {
    // Fetched once, so that the test and the call below use the same converter.
    const auto convert = oldValueConverter.get();
    if (current || !convert) {
        fromString(text);
        return;
    }
    fromString(convert(text));
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemNumber::createControl(const ControlPlace& place) {
    // A hidden item answers with an empty pointer, which callers must expect.
    if (!visible) return {};
    return makeControl(ControlKind::Number, place, *this);
}

void EffectItemNumber::setMovement(const MovementBase* newMovement) {
    useMovement(newMovement);
    // A negative point count means that the movement fixes none; such an item starts with one
    // value. Slots added here get the default, whereas resizeValues() repeats the last value.
    int count = newMovement ? newMovement->pointCount : 1;
    if (count < 1) count = 1;
    values.resize(static_cast<std::size_t>(count), defaultValue());
}

void EffectItemNumber::resizeValues(int pointCount) {
    // A count fixed by the movement wins over IgnoreMidpoints, which wins over the count asked
    // for. That count includes start and end, so it is the number of midpoints plus 2.
    int target = pointCount;
    if (const MovementBase* current = movement(); current && current->pointCount >= 0)
        target = current->pointCount;
    else if (flags & IgnoreMidpoints)
        target = 2;
    // Every item keeps at least one value, so that reading one never fails.
    if (target < 1) target = 1;
    // The loops below need a value to repeat or keep. With a target of at least 1, the first loop
    // runs on two values or more, so end() - 2 exists; values 1, 2, 3, 4 shrunk to two become 1,
    // 4.
    if (values.empty()) values.push_back(defaultValue());
    // The end value stays last: shrinking drops the values just before it.
    while (static_cast<int>(values.size()) > target) values.erase(values.end() - 2);
    while (static_cast<int>(values.size()) < target) values.push_back(values.back());
}

void EffectItemNumber::updateMovement(int midpointCount) {
    const MovementBase* movement = this->movement();
    if (!movement) return;
    // The values are resized when a flag really changes and not otherwise. With 3 midpoints the
    // count asked for is 5.
    auto setBit = [&](std::uint32_t bit, bool on) {
        std::uint32_t changed = on ? (flags | bit) : (flags & ~bit);
        if (changed == flags) return;
        flags = changed;
        resizeValues(midpointCount + 2);
    };
    setBit(Acceleration, movement->acceleration == 1);
    setBit(Deceleration, movement->deceleration == 1);
    setBit(IgnoreMidpoints, movement->ignoreMidpoints >= 1);
    // The item's own curve and parameters are replaced by the movement's defaults even when no
    // flag changed, so edits to them must come after this call.
    setTimeCurve(movement->defaultCurve);
    setMovementParams(movement->defaultParams);
}

const EffectItemNumber::NumberList& EffectItemNumber::getMovementParams() {
    const MovementBase* current = movement();
    // A list of the wrong length, such as one read from a text with fewer numbers, is replaced as
    // a whole by the defaults. This is why a getter changes the item.
    if (current && movementParams().size() != current->defaultParams.size()) setMovementParams(current->defaultParams);
    return movementParams();
}

EffectItemNumber::LinkedItems::LinkedItems(std::initializer_list<EffectItemNumber*> members) {
    if (members.size() > capacity) throw std::length_error("Effect::EffectItemNumber::LinkedItems");
    std::copy(members.begin(), members.end(), members_);
}

void EffectItemNumber::linkItems(LinkedItems& list, std::initializer_list<EffectItemNumber*> members) {
    // The items remember how far away the list is, not a pointer to it. List and items must
    // therefore keep their distance, as members of one object do.
    list = LinkedItems(members);
    for (auto* item : list) item->setLinkedItems(&list);
}

EffectItemNumber::LinkedItems* EffectItemNumber::linkedItems() const {
    const std::ptrdiff_t offset = definition().linkOffset;
    if (offset == 0) return nullptr;
    // heldLink is put in by LinkedClone, so the cast relies on this item really being of that
    // class.
    if (offset == heldLink) return static_cast<const LinkedClone*>(this)->group;
    return reinterpret_cast<LinkedItems*>(reinterpret_cast<std::uintptr_t>(this) + offset);
}

void EffectItemNumber::setLinkedItems(LinkedItems* list) {
    Definition changed = definition();
    // Owners of the same class place item and list equally far apart, so their items share one
    // definition where a pointer would need one per owner. The distance may be negative: an item
    // at 4096 with its list at 4000 stores -96.
    changed.linkOffset = list ? static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(list) -
                                                            reinterpret_cast<std::uintptr_t>(this))
                              : 0;
    setDefinition(changed);
}

void EffectItemNumber::copyMovementTo(EffectItemNumber& other) const {
    // The other item gets as many values as this one but not their contents; added slots start at
    // 0 and not at its default.
    other.values.resize(values.size(), 0);
    other.copyMotionFrom(*this);
    other.flags = flags;
}

int EffectItemNumber::clampValueIndex(int index) const {
    // With three values, index -4 gives 0, 1 stays 1 and 9 gives 2. An empty list has nothing to
    // clamp to and throws.
    if (index <= 0 && !values.empty()) return 0;
    if (index < static_cast<int>(values.size())) return index;
    if (values.empty())
        throw System::buildMessageException("Effect::EffectItemNumber::clampValueIndex",
                                            "item value index out of range.");
    return static_cast<int>(values.size()) - 1;
}

int EffectItemNumber::roundAndClamp(double value) const {
    const Definition& limits = definition();
    // Works in stored units: at scale 100, 1.237 becomes 124, which is then held between the
    // stored limits.
    int v = roundToInt(limits.scale * value);
    if (v > limits.maxValue) return limits.maxValue;
    if (v < limits.minValue) return limits.minValue;
    return v;
}

void EffectItemNumber::setPointValue(double value, int index) {
    // An index outside the list is skipped silently; fromString() counts on that when a text has
    // more values than the item keeps.
    if (index < 0 || index >= static_cast<int>(values.size())) return;
    values[static_cast<std::size_t>(index)] = roundAndClamp(value);
}

void EffectItemNumber::applyAtPoint(int pointIndex, int midpointCount, const std::function<void(int&)>& change) {
    int n = static_cast<int>(values.size());
    // Tested before the range tests, which would take the marker for an ordinary index.
    if (pointIndex == EveryPoint) {
        for (int& value : values) change(value);
        return;
    }
    int index;
    // A single value serves for any point. With 2 midpoints, an item of four values maps points 0
    // to 3 directly, while an item of two values has point 0 and point 3 and nothing to change at
    // 1 or 2.
    if (n < 2 || pointIndex <= 0)
        index = 0;
    else if (pointIndex >= midpointCount + 1)
        index = n - 1;
    else if (n == midpointCount + 2)
        index = pointIndex;
    else
        return; // no value of its own at that point
    // Reached with an empty list, where index is 0 and n is 0.
    if (index >= n) return;
    change(values[static_cast<std::size_t>(index)]);
}

void EffectItemNumber::setValue(int pointIndex, int midpointCount, double value) {
    int stored = roundAndClamp(value);
    applyAtPoint(pointIndex, midpointCount, [&](int& target) { target = stored; });
}

bool EffectItemNumber::updateValue(int pointIndex, int midpointCount, double delta) {
    const Definition& limits = definition();
    // The delta is rounded to whole steps: at scale 100, 0.004 becomes 0 and moves nothing within
    // the limits.
    int step = roundToInt(limits.scale * delta);
    bool changed = false;
    applyAtPoint(pointIndex, midpointCount, [&](int& target) {
        // In 64 bits, so that a large step cannot wrap around before the clamp.
        long long sum = static_cast<long long>(target) + step;
        int next = sum > limits.maxValue   ? limits.maxValue
                   : sum < limits.minValue ? limits.minValue
                                           : static_cast<int>(sum);
        // A value already at its limit and pushed further does not count as a change. For every
        // point, one changed value is enough to return true.
        if (next != target) changed = true;
        target = next;
    });
    return changed;
}

void EffectItemNumber::insertPoint(int pointIndex, const PointValueMap* map) {
    // Items with a fixed number of points, or with start and end alone, have no place for a
    // midpoint value.
    if ((movement() && movement()->pointCount >= 0) || (flags & IgnoreMidpoints)) return;
    int value = defaultValue();
    // Clamping to the last index puts the new value before the end value: with two values, point 0
    // gives position 1, between start and end, and so does point 5.
    int position = clampValueIndex(pointIndex + 1);
    if (map) {
        if (auto found = map->find(this); found != map->end()) {
            // The map holds shown values, so they are scaled here; unlike in setPointValue(), the
            // limits are not applied. An index of -1 in the map keeps the position worked out
            // above.
            value = roundToInt(scale() * found->second.value);
            if (found->second.pointIndex != -1) position = clampValueIndex(found->second.pointIndex + 1);
        }
    }
    values.insert(values.begin() + position, value);
}

void EffectItemNumber::restorePoint(int pointIndex, const PointValueMap* map) {
    if ((movement() && movement()->pointCount >= 0) || (flags & IgnoreMidpoints)) return;
    // Overwrites the value at the point where insertPoint() adds one, and takes just the value
    // from the map, not its point index.
    int value = defaultValue();
    if (map) {
        if (auto found = map->find(this); found != map->end()) value = roundToInt(scale() * found->second.value);
    }
    values[static_cast<std::size_t>(clampValueIndex(pointIndex))] = value;
}

SectionPosition EffectItemNumber::sectionAt(const EffectContextCommon& context, int frame, double time) const {
    SectionPosition section;
    if (!context.object) return section;
    // The whole object counts as one section. From frame 100 to 160, time 130 gives offset 30,
    // length 60 and position 0.5; the lower bound of 1 keeps an object without length from
    // dividing by zero.
    if (flags & IgnoreMidpoints) {
        auto frames = context.objectFrames();
        section.offset = time - frames.start;
        section.length = std::max(frames.end - frames.start, 1);
        section.position = section.offset / section.length;
        return section;
    }
    context.facts.sectionAt(section, *context.object, frame, time);
    return section;
}

double EffectItemNumber::getValue(const EffectContextCommon& context) const {
    const MovementBase* movement = this->movement();
    if (!movement) return getPointValue(0);
    // The section held by the context ends at midpoints, which this item skips, so a section over
    // the whole object is worked out instead.
    if (flags & IgnoreMidpoints)
        return movement->getValue(*this, sectionAt(context, context.frame, context.time), context);
    return movement->getValue(*this, context.section, context);
}

double EffectItemNumber::getValueAtFrame(const EffectContextCommon& context, int frame) const {
    return getValueAtFrame(context, static_cast<double>(frame));
}

double EffectItemNumber::getValueAtFrame(const EffectContextCommon& context, double time) const {
    const MovementBase* movement = this->movement();
    if (!movement) return getPointValue(0);
    // Time 12.75 looks up frame 12 but keeps its fraction for the offset. The context passed on
    // still has its own frame and time, so the asked time reaches the movement through the
    // section.
    return movement->getValue(*this, sectionAt(context, static_cast<int>(time), time), context);
}

double EffectItemNumber::getSectionPosition(const EffectContextCommon& context, double time) const {
    auto section = sectionAt(context, static_cast<int>(time), time);
    // A quarter of the way through section 2, offset 15 of length 60, gives 2.25.
    return section.index + section.offset / section.length;
}

double EffectItemNumber::applyEasing(double x) const {
    const MovementBase* movement = this->movement();
    const NumberList& timeCurve = this->timeCurve();
    // A movement without a curve, or a list that is not whole groups of four, leaves x unchanged.
    if (!movement || !movement->usesTimeCurve || timeCurve.size() < 4 || timeCurve.size() % 4 != 0) return x;
    constexpr double tolerance = 0.000001;
    if (timeCurve.size() == 4) {
        double a = timeCurve[0], b = timeCurve[1], c = timeCurve[2], d = timeCurve[3];
        // The second handle is measured back from the end point (1, 1). The curve is solved along
        // X for its parameter t, and the result is Y at that t, not at x.
        double t = solveCubicBezier(0.0, a, 1.0 - c, 1.0, x, tolerance);
        return cubicBezier(0.0, b, 1.0 - d, 1.0, t);
    }
    // Key points (X, Y) with handles (A, B), four numbers each.
    std::size_t keys = timeCurve.size() / 4;
    // At least two keys exist here. The first key at or beyond x closes the segment, so the keys
    // must be in ascending order of X.
    for (std::size_t k = 1; k < keys; ++k) {
        const double* previous = &timeCurve[(k - 1) * 4];
        const double* key = &timeCurve[k * 4];
        if (key[0] < x) continue;
        // One handle serves both sides of a key: a key at X 0.5 with handle 0.1 has control points
        // at 0.4 on the way in and 0.6 on the way out.
        double t = solveCubicBezier(previous[0], previous[0] + previous[2], key[0] - key[2], key[0], x, tolerance);
        return cubicBezier(previous[1], previous[1] + previous[3], key[1] - key[3], key[1], t);
    }
    // Beyond the last key the curve holds that key's Y.
    return timeCurve[(keys - 1) * 4 + 1];
}

namespace {

bool pointEditable(const EffectContextCommon& context, int length) {
    // Throughout this function a length below 2 means a constant, which can be edited at any
    // frame.
    if (!context.object) return length < 2;
    auto frames = context.objectFrames();
    int point;
    // The last frame is taken as the end point, although its offset in the section need not be 0.
    // Elsewhere a frame counts as a point only where a section begins.
    if (context.frame == frames.end)
        point = context.section.count;
    else if (context.section.offset == 0.0)
        point = context.section.index;
    else
        return length < 2;
    int midpoints = frames.midpointCount();
    if (point < 0) return length < 2;
    // Start and end have a value in any moving item. A midpoint is editable when the item has one
    // value per point, the same rule that applyAtPoint() follows.
    if (point == 0 || point >= midpoints + 1) return true;
    return length < 2 || length == midpoints + 2;
}

} // namespace

bool EffectItemNumber::isPointEditable(const EffectContextCommon& context) const {
    return pointEditable(context, static_cast<int>(values.size()));
}

bool EffectItemNumber::isPointEditable(const EffectContextCommon& context, const LinkedItems& items) {
    int length = 0;
    // The longest member decides for the whole group, so linked items are editable or locked
    // together.
    for (const auto* item : items) length = std::max(length, static_cast<int>(item->values.size()));
    return pointEditable(context, length);
}

std::int32_t EffectItemNumber::getRandomSeed() const {
    // The seed comes from name, scale and limits and not from the values, so editing a value keeps
    // it. Two items that agree in these get the same seed, and changing the mix would change
    // results that depend on it.
    std::uint64_t hash = fnv1a64(System::utf8ToWide(name));
    std::uint32_t mixed = (static_cast<std::uint32_t>(scale()) << 16) ^ (static_cast<std::uint32_t>(maxValue()) << 8) ^
                          static_cast<std::uint32_t>(minValue()) ^ static_cast<std::uint32_t>(hash >> 32) ^
                          static_cast<std::uint32_t>(hash);
    return static_cast<std::int32_t>(mixed);
}

} // namespace Effect
