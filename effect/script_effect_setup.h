#pragma once
// How a script file's effect gets its parameters and keeps its script: the registry hands each new
// prototype its script (the header becomes the items), refreshes the text later, and every new
// instance rebuilds the prototype's items. Also the look-ups the script host makes: tracks by
// index and the number lists of list values.
#include "effect/effect_context.h"

#include <string>
#include <string_view>
#include <vector>

namespace Effect {

class EffectItemNumber;
class ScriptEffect;
struct ScriptRecord;

// Parses the header of the record's text into the prototype's items, in declaration order, and
// sets the record's information text and engine: the engine a "--script" line names, else the one
// of `defaultEngine` (none: the host's default). A "--label" line writes *label when it is given.
// A header error is logged and keeps the items before it; an unknown default engine raises.
// `record` is the prototype's own record.
void setScript(ScriptEffect& prototype, ScriptRecord& record, std::string* label, const char* defaultEngine);

// Replaces the script text of the prototype's record and drops its compiled shaders; the items,
// the label and the information stay as they were. Main thread, inside an edit section.
void updateScript(ScriptEffect& prototype, std::string text);

// Gives the instance new items like the prototype's, in order, under the same keys (a colour of
// type 14 holding black becomes none). Raises "not implement." for an item kind a header cannot
// declare.
void shareScriptItems(ScriptEffect& instance, const ScriptEffect& prototype);

// The numeric item of "track0" to "track2"; none when absent or not numeric.
EffectItemNumber* getScriptTrackItem(const ScriptEffect& effect, int index);
// For each point of the context's object (start, midpoints, end), the values of the first
// `tracks` tracks, which must exist.
std::vector<float> getScriptTrackPointValues(const ScriptEffect& effect, const EffectContextCommon& context, int tracks,
                                             int points);

// The numbers of the list value (type 101) under the name, or "@local " + name; the list stops
// at the first piece that is no number. Empty for a missing item or another kind.
std::vector<float> getLocalValueList(const ScriptEffect& effect, std::string_view name);
// Writes the numbers with two decimals, joined by ","; nothing for a missing item or another kind.
void setLocalValueList(ScriptEffect& effect, std::string_view name, const std::vector<float>& list);

// One step of a drag on an anchor a script published: "track" moves the tracks at the point, any
// other name the numbers of the list value of that name (2 or 3 per point). The delta is the
// anchor's move in the object's space.
struct ScriptAnchorDrag {
    std::string name;
    int pointIndex = 0;
    int listLength = 0; // the numbers the script's list held when it published the anchor
    bool twoDimensional = false;
    bool threeDimensional = false;
    int midpointCount = 0; // of the dragged object
    double dx = 0, dy = 0, dz = 0;
};
// Adds the delta: to "track0" and "track1" (and "track2") at the point; or to the list value, made
// as long as the published list first, at the point's numbers; a point beyond the list changes
// nothing.
void applyScriptAnchorDrag(ScriptEffect& effect, const ScriptAnchorDrag& drag);

} // namespace Effect
