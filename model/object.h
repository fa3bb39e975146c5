#pragma once
// A timeline object: frames start .. end (inclusive), midpoint offsets from the start, the layer it
// stands on and its effect chain.
#include "effect/effect_item_number.h"
#include "foundation/ini_file.h"
#include "model/effect_manager.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Effect {
struct EditEvent;
struct SectionPosition;
} // namespace Effect

namespace Edit {

class Group;
class Scene;

// Values of numeric items carried over a midpoint operation, by item.
using PointValueMap = Effect::EffectItemNumber::PointValueMap;

class Object : public EffectManager {
public:
    // Objects find their effect definitions in the current registry.
    Object();
    explicit Object(EffectRegistry* registry);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Points and sections. The points are the start, start + each midpoint and the end; section i
    // runs from point i to one before point i + 1 (the last one to the end).

    // True when the frame lies strictly between the two points around it.
    bool canSplitSectionAt(int frame) const;
    // True when a section from the frame's section onwards is wide enough for a new point.
    bool canAddSection(int frame) const;
    // Adds a midpoint in the frame's section or the first later one wide enough (moved inside that
    // section when needed); the numeric items get the new point's values from the map, else their
    // defaults. Nothing when no section is wide enough.
    void insertMidpoint(int frame, const PointValueMap* values = nullptr);
    // Removes midpoint n (1 .. midpoint count) and its values; nothing for another n.
    void removeMidpoint(int n);
    // Makes left and right (new objects of the caller's on the same layer) the two halves of this
    // object, split before the frame; false, changing nothing, unless start < frame <= end.
    bool splitAt(int frame, Object& left, Object& right, Scene& scene);
    // Appends this object to the previous one, which ends right before this one on the same layer;
    // this object's start becomes a midpoint of the previous one. False, changing nothing, otherwise.
    bool joinTo(Object& previous);
    // Hands the event to the source effect of a source object; nothing for other objects.
    void notifyInputEffect(Effect::EditEvent& event);

    // File sections. "camera" (default 1) and "clipping" (default 0).
    void loadFlags(const System::IniFile::SectionRef& section);
    void saveFlags(System::IniFile::Save& file) const;
    // "frame": start, every midpoint as a frame, end.
    void saveFrameList(System::IniFile::Save& file) const;
    // The effect sections "<name>.0", "<name>.1", ... up to the first absent one; at least one.
    // Reads the effect sections "<sectionName>.0", ".1", ... up to the first missing one, or, with
    // lastSection, up to that one with missing ones between left out.
    void loadEffectIniFile(const System::IniFile& document, std::string_view sectionName, int lastSection = -1);
    // The flags and effect sections of an older exchange file's object section.
    void loadEffectPvoFile(const System::IniFile& document, std::string_view sectionName);
    void saveEffectSections(System::IniFile::Save& file, std::string_view sectionName) const;
    // Adds the effects of the sections Effect.0, Effect.1, ... each behind the anchor in turn;
    // throws "no effect defined." when there is no Effect.0.
    void loadEffectAliasFile(const System::IniFile& document, const std::shared_ptr<Effect::EffectBase>& anchor);

    std::shared_ptr<Group> group; // empty when the object is in no group
    int start = 0; // first frame
    int end = 0; // last frame, inclusive
    std::vector<int> midpoints; // offsets from start, strictly increasing, 0 < offset < end - start
    int layer = -1; // -1 when the object is on no layer
    bool clipping = false;
    bool camera = true;
    bool selected = false; // the object is in its scene's selection

protected:
    int getSectionCount() const override { return static_cast<int>(midpoints.size()) + 1; }
};

// Gives `to` the clipping and camera flags, the midpoints and a copy of the effect chain of `from`.
void copyObjectContent(Object& to, const Object& from);

// The section holding the frame: the number of midpoint offsets not greater than frame - start.
int findSectionIndex(const Object& object, int frame);
// Where a frame and time lie among the object's points.
Effect::SectionPosition sectionPositionOf(const Object& object, int frame, double time);
// The point of the object a cursor at the frame moves to: the next one after it, or the previous
// one before it. A frame before the start moves to the start and one past the end to the end, in
// both directions; none when the frame is already on the last (first) point.
std::optional<int> findNextPoint(const Object& object, int frame);
std::optional<int> findPrevPoint(const Object& object, int frame);
// The predicates of "中間点を追加" and "中間点を削除" at a frame, for anyTargetObject.
std::function<bool(const Object&)> isSectionSplitFrame(int frame);
std::function<bool(const Object&)> isSectionPointFrame(int frame);

} // namespace Edit
