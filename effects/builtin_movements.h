#pragma once
// The built-in movements: how a numeric item's point values become its value at any frame.
// Each is registered once, ahead of every effect, and shared by every item that uses it.
#include "effect/movement_base.h"

namespace Effect {

class EffectService;

// "移動無し": the first point value throughout.
class NoMove : public MovementBase {
public:
    NoMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& section,
                    const EffectContextCommon& context) const override;
};

// "再生範囲": two values (the play range of a media source), which the source reads itself.
class MovieRange : public NoMove {
public:
    MovieRange();
};

// "直線移動": straight from each point to the next, within each section.
class LinearMove : public MovementBase {
public:
    LinearMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& section,
                    const EffectContextCommon& context) const override;
};

// "直線移動(時間制御)": straight through all points at constant speed over the whole object.
class LinearSpeed : public MovementBase {
public:
    LinearSpeed();
    double getValue(const EffectItemNumber& item, const SectionPosition& section,
                    const EffectContextCommon& context) const override;
    int getMovingSection(const EffectItemNumber& item, const SectionPosition& section) const override;
};

// "補間移動": a smooth curve through all points, timed by the sections.
class InterpolationMove : public MovementBase {
public:
    InterpolationMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& section,
                    const EffectContextCommon& context) const override;
};

// "補間移動(時間制御)": the same curve at constant speed over the whole object.
class InterpolationSpeed : public MovementBase {
public:
    InterpolationSpeed();
    double getValue(const EffectItemNumber& item, const SectionPosition& section,
                    const EffectContextCommon& context) const override;
    int getMovingSection(const EffectItemNumber& item, const SectionPosition& section) const override;
};

// "ランダム移動": a smooth random walk between the item's two values, one step per interval.
class RandomMove : public MovementBase {
public:
    RandomMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& section,
                    const EffectContextCommon& context) const override;
    bool showsMotionPath() const override;
};

// "瞬間移動": each point value held until the next point.
class TeleportationMove : public MovementBase {
public:
    TeleportationMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& section,
                    const EffectContextCommon& context) const override;
    bool isOwnPoint(const EffectItemNumber& item, int pointIndex) const override;
};

// Registers the eight built-in movements in their fixed order.
void registerBuiltinMovements(EffectService& service);

} // namespace Effect
