#pragma once
// The animated numeric parameter of an effect: one fixed-point value per point of the object (its
// start, each midpoint, its end), the movement that turns them into the value at any frame, the
// movement's parameters, an optional time-control curve and three movement options.
#include "effect/compact_list.h"
#include "effect/effect_context.h"
#include "effect/effect_item.h"
#include "effect/round_to_int.h" // most items and effects round through it

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Edit {
class Object;
}

namespace Effect {

class MovementBase;
class MovementDefine;

// The movement "移動無し" of the registry; none while there is no registry.
extern const MovementBase* noMoveMovement;

class EffectItemNumber : public EffectItem {
    // The movement (never owned: movements live in the registry), the time-control curve and the
    // movement's parameters. Most items of a project keep one value without movement, curve or
    // parameters; only an item that has one of them holds this record, behind its values' block.
    struct Motion {
        const MovementBase* movement = nullptr;
        CompactList<double> timeCurve;
        CompactList<double> movementParams;
    };

public:
    // Movement options (`flags`).
    static constexpr std::uint32_t Acceleration = 1;
    static constexpr std::uint32_t Deceleration = 2;
    static constexpr std::uint32_t IgnoreMidpoints = 4;
    static constexpr std::uint32_t KnownFlags = Acceleration | Deceleration | IgnoreMidpoints;

    // The point index that addresses every point at once.
    static constexpr int EveryPoint = 100000000;

    // A value carried over a midpoint operation: display units, and the point it came from (-1 none).
    struct PointValue {
        double value = 0.0;
        int pointIndex = -1;
    };
    using PointValueMap = std::unordered_map<const EffectItemNumber*, PointValue>;

    // The stored values, one per point (and the item's motion record, where it has one), and the
    // movement's parameter and curve lists: most items hold one value and empty lists, kept inside
    // the item.
    using ValueList = CompactList<int, Motion>;
    using NumberList = CompactList<double>;

    // The members of a linked group, at most three (the X, Y and Z of a position), kept inside
    // the effect without a block of their own: nearly every object of a project holds one.
    class LinkedItems {
    public:
        static constexpr std::size_t capacity = 3;
        using value_type = EffectItemNumber*;
        using const_iterator = EffectItemNumber* const*;
        using iterator = const_iterator;

        LinkedItems() = default;
        // More than `capacity` members raise std::length_error.
        LinkedItems(std::initializer_list<EffectItemNumber*> members);

        std::size_t size() const {
            std::size_t count = 0;
            while (count < capacity && members_[count]) ++count;
            return count;
        }
        bool empty() const { return !members_[0]; }
        EffectItemNumber* operator[](std::size_t index) const { return members_[index]; }
        EffectItemNumber* front() const { return members_[0]; }
        const_iterator begin() const { return members_; }
        const_iterator end() const { return members_ + size(); }
        bool operator==(const LinkedItems& other) const {
            return std::equal(begin(), end(), other.begin(), other.end());
        }

    private:
        EffectItemNumber* members_[capacity] = {}; // the members first, then nulls
    };
    // Adds the movements the item offers beyond the common ones; a plain function, as every item
    // carries one.
    using MovementProvider = void (*)(std::vector<MovementDefine*>& list);

    // The four numbers in display units. The item starts with the default movement and one value.
    EffectItemNumber(ItemList* owner, std::string name, double defaultValue, double minimum, double maximum,
                     double step);

    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    // "100.00" for an item without movement, else "v0,...,vn,movement,flags[|params][|curve]".
    std::string toString() const override;
    // Reads the text form; on any failure the item is left as it was.
    void fromString(std::string_view text) override;
    void fromOldString(std::string_view text, std::string_view key, std::string_view effectName, bool current) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place) override;

    // Sets a movement of fixed point count and gives the item that many values.
    void setMovement(const MovementBase* newMovement);
    // Whether the item keeps its first value throughout: the movement "移動無し", or none yet.
    bool usesNoMove() const;
    // Number of values for an object of n points (kept by a fixed point count or ignore midpoints).
    void resizeValues(int pointCount);
    // After `movement` changed: options and defaults of the new movement; midpointCount is the object's.
    void updateMovement(int midpointCount);
    // The movement parameters, first reset to the movement's defaults when their lengths differ.
    const NumberList& getMovementParams();
    // Makes the list the linked group of the given items (the X, Y and Z of a position). The list
    // and its members are members of one object.
    static void linkItems(LinkedItems& list, std::initializer_list<EffectItemNumber*> members);
    // The linked group the item is a member of; none for an item of no group. A clone keeps its
    // original's group.
    LinkedItems* linkedItems() const;
    // Makes the item a member of the list (none: of no group), which must lie in the object the
    // item lies in.
    void setLinkedItems(LinkedItems* list);
    // Gives the other item this item's number of values (added ones 0), movement, curve,
    // parameters and options; the values themselves are not copied.
    void copyMovementTo(EffectItemNumber& other) const;

    // The stored index for i: 0 below, the last one above; throws when the item holds no value.
    int clampValueIndex(int index) const;
    // The value at index i in display units (index clamped).
    double getPointValue(int index) const {
        return values[static_cast<std::size_t>(clampValueIndex(index))] / double(scale());
    }

    // Stores the value rounded and clamped; nothing for an index outside the values.
    void setPointValue(double value, int index);
    // Store at an anchor's point (EveryPoint: every point) of an object with midpointCount midpoints.
    void setValue(int pointIndex, int midpointCount, double value);
    // Adds delta at an anchor's point; true when a stored value changed.
    bool updateValue(int pointIndex, int midpointCount, double delta);
    // After a midpoint was inserted after point p.
    void insertPoint(int pointIndex, const PointValueMap* map = nullptr);
    // Resets the value at point p (to the mapped value, else the default).
    void restorePoint(int pointIndex, const PointValueMap* map = nullptr);

    // The value at the context's frame, in display units.
    double getValue(const EffectContextCommon& context) const;
    double getValueAtFrame(const EffectContextCommon& context, int frame) const;
    double getValueAtFrame(const EffectContextCommon& context, double time) const;
    // Section index plus the fraction within the section for a time of the context's object.
    double getSectionPosition(const EffectContextCommon& context, double time) const;
    // The time-control curve applied to a 0..1 fraction (unchanged without one).
    double applyEasing(double x) const;

    // Whether the value at the context's frame is one of the item's own point values.
    bool isPointEditable(const EffectContextCommon& context) const;
    static bool isPointEditable(const EffectContextCommon& context, const LinkedItems& items);

    // Stable per name, range and scale; mixed with the object and frame by random movements.
    std::int32_t getRandomSeed() const;

    // What the items of one declaration share: the default and the limits in stored units, the
    // scale, and two settings of the control. Each distinct one is kept once for the program's
    // life and an item holds its number: a large project holds millions of numeric items, most of
    // them of a few dozen declarations.
    struct Definition {
        int defaultValue = 0;
        int minValue = 0;
        int maxValue = 0;
        int scale = 1; // stored units per displayed unit, at least 1
        MovementProvider movementProvider = nullptr;
        const char* zeroLabel = nullptr; // shown by the control instead of the number 0
        // Where the item's linked group lies from the item itself, 0 for none: the group and its
        // members are members of one effect, so every instance of a declaration finds its group
        // at the same distance.
        std::ptrdiff_t linkOffset = 0;
        bool operator==(const Definition&) const = default;
    };
    const Definition& definition() const;
    void setDefinition(const Definition& definition);
    int defaultValue() const { return definition().defaultValue; }
    int minValue() const { return definition().minValue; }
    int maxValue() const { return definition().maxValue; }
    int scale() const { return definition().scale; }
    MovementProvider movementProvider() const { return definition().movementProvider; }
    const char* zeroLabel() const { return definition().zeroLabel; }
    void setMovementProvider(MovementProvider provider);
    void setZeroLabel(const char* label);

    // The small fields first, where they share the word of the base's name and type code.
    bool visible = true;
    std::uint8_t flags = 0;

private:
    std::uint32_t definition_ = 0;

public:
    ValueList values;

    // The movement, the time-control curve and the movement's parameters (Motion).
    const MovementBase* movement() const {
        const Motion* motion = values.extra();
        return motion ? motion->movement : noMoveMovement;
    }
    const NumberList& timeCurve() const {
        const Motion* motion = values.extra();
        return motion ? motion->timeCurve : noNumbers;
    }
    const NumberList& movementParams() const {
        const Motion* motion = values.extra();
        return motion ? motion->movementParams : noNumbers;
    }
    // Set the one thing alone: the values and the other two stay as they are.
    void useMovement(const MovementBase* newMovement);
    void setTimeCurve(NumberList curve);
    void setMovementParams(NumberList params);
    // For changes in place; the item then holds a block whatever the lists become.
    NumberList& editTimeCurve();
    NumberList& editMovementParams();

    // Rewrites a value text of the older stored form into the current one; installed by the
    // project converter. Without it older texts are read as they stand.
    using OldValueConverter = std::string (*)(std::string_view text);
    static void setOldValueConverter(OldValueConverter converter);
    static bool hasOldValueConverter();

protected:
    // The values copy their motion record along.
    EffectItemNumber(const EffectItemNumber& other);

private:
    static inline const NumberList noNumbers{};

    // The item's motion record, made with the movement "移動無し" where there is none.
    Motion& makeMotion();
    // Takes the other item's motion record (none where it has none).
    void copyMotionFrom(const EffectItemNumber& other);
    // Lets the record go once it holds what an item without one reads.
    void dropPlainMotion();

    int roundAndClamp(double value) const;
    std::string valueText(int value) const;
    SectionPosition sectionAt(const EffectContextCommon& context, int frame, double time) const;
    void applyAtPoint(int pointIndex, int midpointCount, const std::function<void(int&)>& change);
};

} // namespace Effect
