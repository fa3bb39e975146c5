#pragma once
// What the timeline's object area does under the mouse, computed apart from the widget: which
// object and which part of it the pointer hits, where dragged objects may land without overlapping
// others, how far edges and midpoints may move, and where a dragged frame snaps. Frames are added in
// 64 bits: a step that would carry an end past the largest frame or a layer past the last index
// applies nothing, like a blocked step.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/layer_object_manager.h"
#include "model/object.h"
#include "ui/timeline/timeline_geometry.h"

namespace Component {

// Pixels around the pointer that still hit an object's edge or midpoint.
inline constexpr int hitSlopPixels = 8;

enum class ObjectPart { body = 0, startEdge = 1, endEdge = 2, midpoint = 3 };

struct PartHit {
    ObjectPart part = ObjectPart::body;
    int midpoint = -1; // counted from 1; -1 when none
    bool operator==(const PartHit&) const = default;
};

// The object of the layer nearest the pointer within the slop, or none.
std::shared_ptr<Edit::Object> hitTestObject(const TimelineView& view, const Edit::LayerEntry& entry, int x);
// The midpoint within the slop of x, counted from 1, or -1.
int hitTestMidpoint(const TimelineView& view, const Edit::Object& object, int x);
// The part of the object under x; a locked layer offers only its body.
PartHit hitTestPart(const TimelineView& view, const Edit::Object& object, int x, bool locked);

// The drag kinds of the object area.
enum class DragKind {
    none = 0,
    move = 1,
    startEdge = 2,
    endEdge = 3,
    midpoint = 4,
    scrub = 5,
    rubberBand = 6,
    pan = 7
};

// Where a drag began and how far its applied movement has come.
struct DragRecord {
    DragKind kind = DragKind::none;
    int side = 0; // a midpoint drag with Shift: 1 the part left of it moves, 2 the right part
    int firstLayer = 0;
    int firstFrame = 0;
    int startLayer = 0;
    int startFrame = 0;
    int currentLayer = 0;
    int currentFrame = 0;
};

// The selection at the start of an object drag: its bounds and each layer's span.
struct SelectionSnapshot {
    struct Span {
        int start = 0;
        int end = 0;
    };
    int lowestLayer = 0;
    int highestLayer = 0;
    int earliestStart = 0;
    int latestEnd = 0;
    std::map<int, Span> layers;
    bool empty() const { return layers.empty(); }
};
SelectionSnapshot takeSnapshot(const std::vector<std::shared_ptr<Edit::Object>>& selection);

// Blocks on a layer for a span s..e moved by the offset l (or t): an unselected object in the way
// shortens the offset so that the span ends before it (starts after it). True when blocked.
bool findRightBlock(const Edit::LayerEntry& entry, int64_t s, int64_t e, int64_t& l);
bool findLeftBlock(const Edit::LayerEntry& entry, int64_t s, int64_t e, int64_t& t);

// What a move step needs of the view: the layers, the visible frames and the layer range.
struct MoveContext {
    const Edit::LayerObjectManager* layers = nullptr;
    const SelectionSnapshot* snapshot = nullptr;
    int firstFrame = 0;
    int visibleFrames = 0;
    int layerRange = 0;
};

struct MoveDelta {
    int layer = 0;
    int frame = 0;
    bool operator==(const MoveDelta&) const = default;
};

// One try of the landing search for the deltas; false with changed deltas when the caller should
// retry, false with both 0 when nothing can move.
bool resolveMove(const MoveContext& context, const DragRecord& drag, int& dL, int& dF, int requested);
// The deltas a move step applies after the bounds and the landing search: {0, 0} when nothing moves.
MoveDelta planMove(const MoveContext& context, const DragRecord& drag, int dL, int dF);

// The start edge delta the object allows, given the layer it is on.
int limitStartDelta(const Edit::LayerEntry& entry, const Edit::Object& object, int d);
// The end edge delta the object allows.
int limitEndDelta(const Edit::LayerEntry& entry, const Edit::Object& object, int d);
// The delta midpoint `index` (from 1) allows; `side` 1 moves the part left of it, 2 the right part.
int limitMidpointDelta(const Edit::LayerEntry& entry, const Edit::Object& object, int index, int side, int d);
// Applies limited deltas to the object (start edge, end edge or midpoint with its side).
void applyStartDelta(Edit::Object& object, int d);
void applyEndDelta(Edit::Object& object, int d);
void applyMidpointDelta(Edit::Object& object, int index, int side, int d);

// What snapping looks at besides the objects: the grid (empty when off) and the cursor.
struct SnapTargets {
    const Edit::LayerObjectManager* layers = nullptr;
    std::function<int64_t(int64_t frame)> gridLine; // -1 when no line
    int64_t cursor = -1;
};
// Looks for the target nearest frame a, strictly nearer than |best|; best becomes target - a.
void findSnap(const SnapTargets& targets, int64_t a, int64_t& best);
// The snapped delta of a drag of `kind` on `object` (hovered midpoint `midpoint`) at `zoom`.
int64_t snapDelta(const SnapTargets& targets, DragKind kind, const Edit::Object& object, int midpoint, int zoom,
                  int64_t delta);
// The reference frame of a midpoint drag: the start below 1, end + 1 past the last midpoint.
int64_t midpointFrame(const Edit::Object& object, int index);

// The tempo grid: beats (or bars when beats lie too close) of the scene's frame rate.
struct TempoGrid {
    int rate = 30;
    int scale = 1;
    double beatsPerMinute = 120.0;
    int beatsPerBar = 4;
    double offsetSeconds = 0.0;
};
// The grid line nearest the frame, or -1 when lines would lie 5 pixels or less apart.
int64_t nearestGridLine(const TimelineView& view, const TempoGrid& grid, int64_t frame);

// The drag time tooltip: the scene time of the frame and its distance from the start.
std::string formatMoveTime(int64_t frame, int64_t start, int rate, int scale);

} // namespace Component

namespace Component {

// The layer and frame deltas a move drag's pointer at (x, y) asks for, before snapping: the layer
// from (y - 3) / LH and the frame under x, each against the drag's current place.
MoveDelta pointerMoveDelta(const TimelineView& view, const DragRecord& drag, int x, int y);
// With Shift a move keeps to one axis: vertical when the frame offset spans fewer pixels than the
// layer offset, else horizontal.
MoveDelta lockMoveAxis(const TimelineView& view, const DragRecord& drag, MoveDelta delta);
// The first layer and frame after a drag pointer at (x, y) near or past the area's edges.
PanResult edgeScroll(const TimelineView& view, const ScrollAxis& layers, const ScrollAxis& frames, int x, int y,
                     int width, int height);

} // namespace Component

namespace Component {

// The objects a rubber band covers, row by row from the first one ending at or after the span's
// first frame to the last one starting at or before its last frame; the caller selects them.
std::vector<std::shared_ptr<Edit::Object>> objectsInSpan(const Edit::LayerObjectManager& layers,
                                                         const RectangleSpan& span);

} // namespace Component

namespace Component {

// The objects of the hovered object's layer that a Ctrl double click selects by part: every one for
// the body, those starting before it for the start edge, those ending after it for the end edge,
// none for a midpoint.
std::vector<std::shared_ptr<Edit::Object>> objectsByPart(const Edit::LayerEntry& entry, const Edit::Object& hovered,
                                                         ObjectPart part);

} // namespace Component
