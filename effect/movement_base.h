#pragma once
// A movement decides how a numeric item changes between the object's points, and declares what it
// offers to the items that use it. Movements are built once at registration, never changed, and
// shared by every item (and every render thread) that uses them.
#include "effect/menu_define_base.h"

#include <memory>
#include <string>
#include <vector>

namespace Effect {

class EffectItemNumber;
struct EffectContextCommon;
struct SectionPosition;

class MovementBase {
public:
    virtual ~MovementBase();
    MovementBase(const MovementBase&) = delete;
    MovementBase& operator=(const MovementBase&) = delete;

    // The value in display units at the section position; must not change the item.
    // Base: throws "not implement.".
    virtual double getValue(const EffectItemNumber& item, const SectionPosition& section,
                            const EffectContextCommon& context) const;
    // The section the movement reached; base: -1, the section of the time position itself.
    virtual int getMovingSection(const EffectItemNumber& item, const SectionPosition& section) const;
    // Whether the point's value can be edited through an anchor; base: true.
    virtual bool isOwnPoint(const EffectItemNumber& item, int pointIndex) const;
    // Whether the motion path may be drawn; base: true.
    virtual bool showsMotionPath() const;

    const char* name = nullptr; // registry key and stored name
    int pointCount = 1; // >= 0 fixed; -1 one value per object point
    std::vector<double> defaultCurve; // copied into an item taking this movement
    std::vector<double> defaultParams; // non-empty: the movement has parameters
    // Options: -1 not offered, 0 offered and off by default, 1 offered and on by default.
    int acceleration = -1;
    int deceleration = -1;
    // As the options, and 2: always on and not offered.
    int ignoreMidpoints = -1;
    bool midpointAnchors = true; // anchors may change points between the first and the last
    bool listed = true; // part of the general movement list
    bool usesTimeCurve = false; // reads the item's time-control curve

protected:
    // Every concrete constructor sets the declared properties.
    MovementBase() = default;
};

// The registry entry of a movement, listed under "Movement.<name>".
class MovementDefine : public Menu::MenuDefineBase {
public:
    MovementDefine(std::shared_ptr<MovementBase> movement, int order);

    std::string getName() const override;
    // Translated while a language file is active.
    std::string getDisplayName() const override;

    std::shared_ptr<MovementBase> movement;
};

} // namespace Effect
