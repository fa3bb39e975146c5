#pragma once
// The effect chain of a timeline object. Its shapes: a source, its output right behind it, then
// filters; filters only; or one control followed by filters. Changes run inside an edit section
// opened by the caller; none of them locks, records undo or notifies anybody.
#include "effect/effect_item_number.h"
#include "effect/effect_kinds.h"
#include "foundation/ini_file.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Effect {
class EffectBase;
}

namespace Edit {

class EffectRegistry;
class Object;
class Scene;

// Gives every numeric item of the effect one value per point of an object of that many sections
// (items whose movement fixes the count keep theirs).
void setEffectValueCount(Effect::EffectBase& effect, int sectionCount);

class EffectManager {
public:
    using EffectHandle = std::shared_ptr<Effect::EffectBase>;

    explicit EffectManager(EffectRegistry* registry);
    virtual ~EffectManager() = default;

    EffectRegistry* registry; // where definitions are found by name
    bool hasLayerRange = false; // a control that acts on a range of the following layers
    std::vector<EffectHandle> effects; // the chain, head first

    // The operations below take a definition as its prototype and return the chain slot that
    // holds the effect, valid until the chain changes next. Every check runs before the chain
    // changes; a failure leaves the chain as it was.

    // By the definition's role: source, output, filter or control.
    EffectHandle& setEffectByDefine(const EffectHandle& define);
    // Sets or replaces the source; an empty chain also gets the source's default output.
    EffectHandle& setInputEffect(const EffectHandle& define);
    // Sets the output behind the source; an empty chain first gets the output's default source.
    EffectHandle& setOutputEffect(const EffectHandle& define);
    // Appends a filter at the end.
    EffectHandle& setFilterEffect(const EffectHandle& define);
    // Makes the chain one control effect.
    EffectHandle& setControlEffect(const EffectHandle& define);
    // Finds the definition, adds it, gives the new effect the definition's default setting, sizes
    // the numeric items of every effect it brought to the chain's point count, and places a new
    // filter directly behind the anchor (or behind the first non-filter above it).
    EffectHandle& addEffectByName(const std::string& name, const EffectHandle& anchor = nullptr);
    // The same with the new effect's state read from a saved effect section instead of the
    // definition's default setting (one effect of an effect alias).
    EffectHandle& addEffectFromSection(const std::string& name, const System::IniFile::SectionRef& section,
                                       const EffectHandle& anchor = nullptr);

    // A new effect of the source's definition with the source's item values, sized and placed as
    // addEffectByName places it (a pasted effect).
    EffectHandle& addEffectCopy(const Effect::EffectBase& source, const EffectHandle& anchor = nullptr);

    // Removes one effect; a source, a control, or a head filter without a filter behind it stays.
    void removeEffect(const EffectHandle& effect);
    // Swap a filter with the filter before / after it.
    void moveEffectUp(const EffectHandle& effect);
    void moveEffectDown(const EffectHandle& effect);
    // Drops what no longer fits the source and puts a missing output back behind it.
    void updateEffectChain();
    // Replaces the target's chain by fresh copies of this one.
    void copyEffectsTo(EffectManager& target) const;
    // 1 to 3: source object with a video, audio or other output; 4 to 6: filter object of video,
    // audio or other filters; 7: control object.
    int getObjectType() const;

    // Whether the renderer finds the object: a filter object needs one enabled effect, any other
    // object an enabled head. False for an empty chain.
    bool isActive() const;
    // The media kind of the head; Any for an empty chain.
    Effect::EffectMedia getHeadMediaKind() const;
    // The number of following layers the head control governs (0: all of them).
    int getLayerRangeValue() const;

    // The value of every numeric item of this chain at a frame of the object, in display units.
    // With linear set, items of time-control movements are read as a straight line between the
    // points around the frame; otherwise they carry the point their movement reached.
    Effect::EffectItemNumber::PointValueMap getNumberValuesAtFrame(Scene& scene, Object& object, int frame,
                                                                   bool linear) const;
    // The stored value of every numeric item at a point of the object. With `other` (an object
    // whose chain mirrors this one) the entries are keyed by other's items at the same places.
    Effect::EffectItemNumber::PointValueMap getNumberValuesAtPoint(const Object& object, int point,
                                                                   const EffectManager* other = nullptr) const;

protected:
    // The registry; throws "effect registry not available." when there is none.
    EffectRegistry& requireRegistry() const;
    // The number of sections of the object that holds the chain (midpoints + 1); a chain on its
    // own counts as one section.
    virtual int getSectionCount() const { return 1; }

private:
    EffectHandle& insertOutput(const EffectHandle& define);
    // Adds the definition, lets `fill` set the new effect's values, sizes what was brought and
    // applies the anchor rule; a failure of `fill` leaves the chain as it was.
    EffectHandle& addEffect(const EffectHandle& define, const std::function<void(Effect::EffectBase&)>& fill,
                            const EffectHandle& anchor);
};

} // namespace Edit
