/*
 * Holds the arithmetic of timeline dragging: which part of an object the pointer is on, how far a
 * move or resize may go, and where it snaps. Everything works on values passed in; the apply
 * functions alone change an object. A DragRecord has a start and a current position, and the
 * deltas for a move count from the current one, so offsets already applied are added where the
 * total matters. The searches rely on a layer's objects being sorted and not overlapping. Sums are
 * made in 64 bits and narrowed by clampInt() at the end.
 */
#include "ui/timeline/timeline_drag.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <fmt/printf.h>

#include "foundation/string_util.h"

namespace Component {

namespace {

int64_t abs64(int64_t value) { return value < 0 ? -value : value; }

// Saturates instead of wrapping, so a huge pointer offset or zoom result stays at the end of the
// int range.
int clampInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// Binary search, valid only while the ends rise along the layer. Gives the end iterator when all
// objects finish before the frame.
Edit::ObjectList::const_iterator firstEndingAtOrAfter(const Edit::LayerEntry& entry, int64_t frame) {
    return std::partition_point(entry.objects.begin(), entry.objects.end(),
                                [frame](const std::shared_ptr<Edit::Object>& object) { return object->end < frame; });
}

Edit::ObjectList::const_iterator firstStartingAfter(const Edit::LayerEntry& entry, int64_t frame) {
    return std::partition_point(
        entry.objects.begin(), entry.objects.end(),
        [frame](const std::shared_ptr<Edit::Object>& object) { return object->start <= frame; });
}

} // namespace

// Widens the pointer to a small frame interval, so that a very short object can still be hit. The
// sum is made in 64 bits before the conversion to frames.
std::shared_ptr<Edit::Object> hitTestObject(const TimelineView& view, const Edit::LayerEntry& entry, int x) {
    const int a = clampInt(view.frameAtPixel(int64_t{x} - hitSlopPixels));
    const int b = clampInt(view.frameAtPixel(int64_t{x} + hitSlopPixels));
    return Edit::findNearestLayerObject(entry, a, b);
}

// Returns the 1-based index of the midpoint under the pointer, or -1. Only the midpoints on either
// side of the pointer's section are compared, and the winner must still lie within the slop.
int hitTestMidpoint(const TimelineView& view, const Edit::Object& object, int x) {
    const int count = static_cast<int>(object.midpoints.size());
    if (count == 0) {
        return -1;
    }
    const int64_t frame = view.frameAtPixel(x);
    const int s = Edit::findSectionIndex(object, clampInt(frame));
    auto frameOf = [&](int index) { return int64_t{object.start} + object.midpoints[static_cast<size_t>(index - 1)]; };
    int candidate = s == 0 ? 1 : s;
    // With start 100 and midpoints {10, 30} the marks are at 110 and 130. For a pointer at 122 in
    // section 1 the distances are 12 and 8, so midpoint 2 is taken; a tie keeps the earlier one.
    if (s > 0 && s < count && abs64(frameOf(s + 1) - frame) < abs64(frameOf(s) - frame)) {
        candidate = s + 1;
    }
    const int64_t at = frameOf(candidate);
    if (at < view.frameAtPixel(int64_t{x} - hitSlopPixels) || at > view.frameAtPixel(int64_t{x} + hitSlopPixels)) {
        return -1;
    }
    return candidate;
}

// Distances to the edges are in pixels, and the end edge is the left side of frame end + 1. Near
// an edge a midpoint still wins unless that edge is strictly closer, so a midpoint beside the
// border remains reachable.
PartHit hitTestPart(const TimelineView& view, const Edit::Object& object, int x, bool locked) {
    if (locked) {
        return {};
    }
    const int m = hitTestMidpoint(view, object, x);
    const int64_t g = x - view.pixelOfFrame(object.start);
    const int64_t h = view.pixelOfFrame(int64_t{object.end} + 1) - x;
    if (g < hitSlopPixels + 1 || h < hitSlopPixels + 1) {
        if (m < 0) {
            // On a tie the end edge is chosen, as in the comparison with a midpoint below.
            return {g < h ? ObjectPart::startEdge : ObjectPart::endEdge, -1};
        }
        const int64_t e = abs64(view.pixelOfFrame(midpointFrame(object, m)) - x);
        if (g < h && g < e) {
            return {ObjectPart::startEdge, -1};
        }
        if (g >= h && h < e) {
            return {ObjectPart::endEdge, -1};
        }
        return {ObjectPart::midpoint, m};
    }
    if (m >= 0) {
        return {ObjectPart::midpoint, m};
    }
    return {};
}

// Reduces the selection to its outer bounds and one span per layer. Null entries and objects with
// a negative layer are left out; if nothing remains, the snapshot stays as constructed.
SelectionSnapshot takeSnapshot(const std::vector<std::shared_ptr<Edit::Object>>& selection) {
    SelectionSnapshot snapshot;
    bool first = true;
    for (const auto& object : selection) {
        if (!object || object->layer < 0) {
            continue;
        }
        if (first) {
            snapshot.lowestLayer = snapshot.highestLayer = object->layer;
            snapshot.earliestStart = object->start;
            snapshot.latestEnd = object->end;
            first = false;
        }
        snapshot.lowestLayer = std::min(snapshot.lowestLayer, object->layer);
        snapshot.highestLayer = std::max(snapshot.highestLayer, object->layer);
        snapshot.earliestStart = std::min(snapshot.earliestStart, object->start);
        snapshot.latestEnd = std::max(snapshot.latestEnd, object->end);
        // Objects on one layer merge into a single span with the gaps counted in: 10 to 19 and 40
        // to 49 become 10 to 49, and the move looks for room for the whole.
        auto [it, added] =
            snapshot.layers.try_emplace(object->layer, SelectionSnapshot::Span{object->start, object->end});
        if (!added) {
            it->second.start = std::min(it->second.start, object->start);
            it->second.end = std::max(it->second.end, object->end);
        }
    }
    return snapshot;
}

// Finds the first unselected object that overlaps s to e and shortens l so that the span ends just
// before it. For s = 50, e = 59, l = 50 and an object from 55 to 80, l becomes 55 + 50 - 59 - 1 =
// 45. Without a block l is left alone.
bool findRightBlock(const Edit::LayerEntry& entry, int64_t s, int64_t e, int64_t& l) {
    for (auto it = firstEndingAtOrAfter(entry, s); it != entry.objects.end() && (*it)->start <= e; ++it) {
        const Edit::Object& object = **it;
        if (object.selected || object.end < s) {
            continue;
        }
        l = std::max<int64_t>(0, object.start + l - e - 1);
        return true;
    }
    return false;
}

// Mirror of findRightBlock(), walking backwards: t is zero or negative and is raised so that the
// span starts right after the object. With s = 50, t = -10 and an object from 40 to 54 it becomes
// -5, and the span starts at 55.
bool findLeftBlock(const Edit::LayerEntry& entry, int64_t s, int64_t e, int64_t& t) {
    auto it = firstStartingAfter(entry, e);
    while (it != entry.objects.begin()) {
        --it;
        const Edit::Object& object = **it;
        // Earlier objects end even sooner, so none of them can overlap.
        if (object.end < s) {
            break;
        }
        if (!object.selected) {
            t = std::min<int64_t>(0, object.end + t - s + 1);
            return true;
        }
    }
    return false;
}

// Looks for the free landing place nearest to the wanted offset g, once from either side. True
// means dF holds the result. False means that no place exists for this dL; dL and dF are then set
// up for planMove()'s next attempt.
bool resolveMove(const MoveContext& context, const DragRecord& drag, int& dL, int& dF, int requested) {
    const SelectionSnapshot& snapshot = *context.snapshot;
    const Edit::LayerObjectManager& layers = *context.layers;
    const int64_t g = int64_t{drag.currentFrame} - drag.startFrame + dF;
    const int64_t lt = int64_t{drag.currentLayer} - drag.startLayer + dL;
    const int64_t first = context.firstFrame;
    const int64_t count = context.visibleFrames;
    const int64_t smin = snapshot.earliestStart;
    const int64_t emax = snapshot.latestEnd;
    auto entryOf = [&](int layer) -> const Edit::LayerEntry& { return layers.getLayerEntry(clampInt(layer + lt)); };

    // From the left: the landing place walks back from the far left until every span is free.
    int64_t l = std::max<int64_t>(0, g + std::min(smin, emax - first));
    const int64_t m = g - l;
    // Any correction starts the check over from the first layer, because a shift that clears one
    // layer can run into an object on another.
    for (bool blocked = true; blocked && l != 0;) {
        blocked = false;
        for (const auto& [layer, span] : snapshot.layers) {
            if (findRightBlock(entryOf(layer), span.start + m + l, span.end + m + l, l)) {
                blocked = true;
                break;
            }
        }
    }
    // From the right: likewise from beyond the visible frames.
    int64_t t = std::min<int64_t>(0, g + smin - (first + count));
    const int64_t n = g - t;
    for (bool blocked = true; blocked && t != 0;) {
        blocked = false;
        for (const auto& [layer, span] : snapshot.layers) {
            // This side must not land before frame 0 either, so t is raised until the span starts
            // there.
            if (span.start + n + t < 0) {
                t = -(span.start + n);
                blocked = true;
                break;
            }
            if (findLeftBlock(entryOf(layer), span.start + n + t, span.end + n + t, t)) {
                blocked = true;
                break;
            }
        }
    }
    if (l == 0 && t == 0) {
        if (dL == 0) {
            dF = 0;
        } else {
            // Gives up one layer towards the origin and asks for the original frame step again,
            // since a less distant layer may have room.
            dL += dL > 0 ? -1 : 1;
            dF = requested;
        }
        return false;
    }
    const int64_t a = m + l;
    const int64_t b = n + t;
    int64_t chosen = 0;
    if (t == 0) {
        chosen = a;
    } else if (l == 0) {
        chosen = b;
    } else {
        // For a selection at 0 to 9, g = 50 and a block from 55 to 80, the sides offer 45 and 81;
        // 45 is 5 away against 31 and wins.
        chosen = abs64(a - g) < abs64(b - g) ? a : b;
    }
    // The chosen offset counts from the drag's start, so what has already been applied is taken
    // off.
    dF = clampInt(chosen - (int64_t{drag.currentFrame} - drag.startFrame));
    return true;
}

// Bounds the requested step by the layers and frame 0, then lets resolveMove() fit it between the
// other objects. A zero delta means that nothing moves.
MoveDelta planMove(const MoveContext& context, const DragRecord& drag, int dL, int dF) {
    const SelectionSnapshot& snapshot = *context.snapshot;
    if (snapshot.empty()) {
        return {};
    }
    const int64_t layerOffset = int64_t{drag.currentLayer} - drag.startLayer;
    const int64_t frameOffset = int64_t{drag.currentFrame} - drag.startFrame;
    const int64_t topLimit = std::min<int64_t>(int64_t{context.layerRange} - 1, Edit::maxLayerIndex);
    if (dL > 0) {
        const int64_t top = snapshot.highestLayer + layerOffset;
        // Cuts the step at the last allowed layer, but never reverses it: a selection already
        // beyond the limit gets 0. The branch below does the same at layer 0, turning -5 into -2
        // for a lowest layer of 2.
        dL = clampInt(std::clamp<int64_t>(topLimit - top, 0, dL));
    } else if (dL < 0) {
        const int64_t bottom = snapshot.lowestLayer + layerOffset;
        dL = clampInt(std::clamp<int64_t>(-bottom, dL, 0));
    }
    if (dL == 0 && dF == 0) {
        return {};
    }
    if (dF < 0) {
        const int64_t earliest = snapshot.earliestStart + frameOffset;
        // The earliest object may reach frame 0 but not pass it: at frame 30 a step of -50 becomes
        // -30.
        dF = clampInt(std::max<int64_t>(dF, -earliest));
    }
    if (dL == 0 && dF == 0) {
        return {};
    }
    const int requested = dF;
    // Ends because each failure brings dL one step nearer to 0, and a failure with dL at 0 also
    // clears dF.
    while (!resolveMove(context, drag, dL, dF, requested)) {
        if (dL == 0 && dF == 0) {
            return {};
        }
    }
    // A step past the largest frame or the last layer index applies nothing.
    if (snapshot.latestEnd + frameOffset + dF > INT_MAX || snapshot.earliestStart + frameOffset + dF < 0 ||
        snapshot.highestLayer + layerOffset + dL > Edit::maxLayerIndex || snapshot.lowestLayer + layerOffset + dL < 0) {
        return {};
    }
    return {dL, dF};
}

// Returns how far the start edge can really go: up to the unselected object on the left or frame
// 0, and rightward to the object's last frame, or to one frame before its first midpoint. With
// start 100 and a first midpoint offset of 10 the limit is 109.
int limitStartDelta(const Edit::LayerEntry& entry, const Edit::Object& object, int d) {
    int64_t offset = d;
    findLeftBlock(entry, int64_t{object.start} + d, object.end, offset);
    const int64_t limit = object.midpoints.empty() ? object.end : int64_t{object.start} + object.midpoints.front() - 1;
    const int64_t start = std::min(limit, std::max<int64_t>(0, int64_t{object.start} + offset));
    return clampInt(start - object.start);
}

int limitEndDelta(const Edit::LayerEntry& entry, const Edit::Object& object, int d) {
    // The most the end may go back. Without midpoints one frame remains; otherwise the end stays a
    // frame behind the last midpoint. For start 100, end 149 and a last offset of 30 this is 1 -
    // (149 - 130) = -18, an end at 131.
    const int64_t lowest =
        object.midpoints.empty()
            ? int64_t{object.start} - object.end
            : std::min<int64_t>(0, 1 - (int64_t{object.end} - (object.start + object.midpoints.back())));
    int64_t limited = d;
    findRightBlock(entry, object.start, int64_t{object.end} + d, limited);
    limited = std::max(limited, lowest);
    if (int64_t{object.end} + limited > INT_MAX) {
        return 0;
    }
    return clampInt(limited);
}

// Side 0 moves the midpoint alone, side 1 takes the start and the earlier midpoints along, side 2
// the later midpoints and the end. c and r are the lowest and highest delta allowed; an index out
// of range gives 0.
int limitMidpointDelta(const Edit::LayerEntry& entry, const Edit::Object& object, int index, int side, int d) {
    const int count = static_cast<int>(object.midpoints.size());
    if (index < 1 || index > count) {
        return 0;
    }
    const auto& offsets = object.midpoints;
    auto at = [&](int i) { return int64_t{offsets[static_cast<size_t>(i)]}; };
    // Midpoints keep their order with at least one frame between them. For offsets {10, 30} and an
    // end 49 frames after the start, midpoint 2 may move from -19 to +18, that is to offsets 11 to
    // 48.
    int64_t c = index == 1 ? std::min<int64_t>(0, 1 - at(0)) : std::min<int64_t>(0, at(index - 2) - at(index - 1) + 1);
    const int64_t b = index < count ? at(index) - at(index - 1) : int64_t{object.end} - (object.start + at(count - 1));
    int64_t r = b >= 2 ? b - 1 : 0;
    if (side == 1) {
        // The object before this one on the layer, if any.
        auto it = std::partition_point(entry.objects.begin(), entry.objects.end(),
                                       [&](const std::shared_ptr<Edit::Object>& o) { return o->start < object.start; });
        // The start now moves too, so the left limit is the object before it, or frame 0. With
        // that object ending at 89 and the start at 100, c is -10. Selected neighbours block here
        // as well.
        c = it == entry.objects.begin() ? -int64_t{object.start} : int64_t{(*std::prev(it))->end} + 1 - object.start;
    } else if (side == 2) {
        auto it =
            std::partition_point(entry.objects.begin(), entry.objects.end(),
                                 [&](const std::shared_ptr<Edit::Object>& o) { return o->start <= object.start; });
        // The end moves along, so the gap to the next object is the limit. With no next object a
        // large constant serves, and the line below keeps the end within int.
        r = it == entry.objects.end() ? int64_t{2000000000} : int64_t{(*it)->start} - object.end - 1;
        r = std::min<int64_t>(r, int64_t{INT_MAX} - object.end);
    }
    return clampInt(std::min(r, std::max<int64_t>(d, c)));
}

// Midpoints are stored relative to the start, so they are shifted back to hold their frames: from
// 100 with offset 10, d = 4 gives 104 and 6, still frame 110.
void applyStartDelta(Edit::Object& object, int d) {
    object.start += d;
    for (int& offset : object.midpoints) {
        offset -= d;
    }
}

void applyEndDelta(Edit::Object& object, int d) { object.end += d; }

// Applies the delta without limiting it, with the sides meaning the same as in
// limitMidpointDelta(). An invalid index changes nothing.
void applyMidpointDelta(Edit::Object& object, int index, int side, int d) {
    const size_t i = static_cast<size_t>(index - 1);
    if (index < 1 || i >= object.midpoints.size()) {
        return;
    }
    if (side == 0) {
        object.midpoints[i] += d;
    } else if (side == 1) {
        object.start += d;
        // Midpoints up to the index keep their offsets and so travel with the start; the later
        // ones are corrected to stay on their frames.
        for (size_t k = i + 1; k < object.midpoints.size(); ++k) {
            object.midpoints[k] -= d;
        }
    } else {
        for (size_t k = i; k < object.midpoints.size(); ++k) {
            object.midpoints[k] += d;
        }
        object.end += d;
    }
}

// On entry the size of best is the search radius around a; on success best becomes the signed way
// from a to the target. Only a strictly nearer target counts, so on a tie objects go before the
// grid and the grid before the cursor.
void findSnap(const SnapTargets& targets, int64_t a, int64_t& best) {
    int64_t c = abs64(best);
    bool found = false;
    int64_t target = 0;
    auto consider = [&](int64_t g) {
        if (abs64(g - a) < c) {
            target = g;
            c = abs64(g - a);
            found = true;
        }
    };
    if (targets.layers) {
        const int last = targets.layers->getLastLayer();
        for (int layer = 0; layer <= last && c > 0; ++layer) {
            const Edit::LayerEntry& entry = targets.layers->getLayerEntry(layer);
            // The radius c shrinks with each match, so the loop's upper bound tightens as it runs.
            for (auto it = firstEndingAtOrAfter(entry, a - c); it != entry.objects.end() && (*it)->start <= a + c;
                 ++it) {
                const Edit::Object& object = **it;
                // Selected objects are no targets, otherwise the dragged ones would snap to
                // themselves.
                if (object.selected) {
                    continue;
                }
                consider(object.start);
                for (int offset : object.midpoints) {
                    consider(int64_t{object.start} + offset);
                }
                consider(int64_t{object.end} + 1);
            }
        }
    }
    if (targets.gridLine) {
        const int64_t line = targets.gridLine(a);
        if (line >= 0) {
            consider(line);
        }
    }
    if (c > 0 && targets.cursor >= 0) {
        consider(targets.cursor);
    }
    if (found) {
        best = target - a;
    }
}

// Extends the midpoint numbering to both edges: index 0 is the start, and an index past the last
// midpoint is the frame after the end.
int64_t midpointFrame(const Edit::Object& object, int index) {
    if (index < 1) {
        return object.start;
    }
    if (static_cast<size_t>(index) > object.midpoints.size()) {
        return int64_t{object.end} + 1;
    }
    return int64_t{object.start} + object.midpoints[static_cast<size_t>(index - 1)];
}

int64_t snapDelta(const SnapTargets& targets, DragKind kind, const Edit::Object& object, int midpoint, int zoom,
                  int64_t delta) {
    if (zoom <= 0) {
        return delta;
    }
    // 80000 / zoom is the number of frames in 8 pixels, by the same scale as in lockMoveAxis(). At
    // a zoom of 10000 the threshold is 9, and since matches must be strictly nearer, targets up to
    // 8 frames away attract.
    const int64_t threshold = 80000 / zoom + 1;
    int64_t best = threshold;
    switch (kind) {
    case DragKind::move:
        // Both edges share best, so the end edge takes over only if it finds a closer target than
        // the start edge did.
        findSnap(targets, object.start + delta, best);
        findSnap(targets, int64_t{object.end} + 1 + delta, best);
        break;
    case DragKind::startEdge: findSnap(targets, object.start + delta, best); break;
    case DragKind::endEdge: findSnap(targets, int64_t{object.end} + 1 + delta, best); break;
    case DragKind::midpoint: findSnap(targets, midpointFrame(object, midpoint) + delta, best); break;
    default: return delta;
    }
    return abs64(best) < threshold ? delta + best : delta;
}

// A beat lasts f / e frames. At rate 30, scale 1 and 120 beats per minute that is 1800 / 120 = 15,
// so without an offset frame 50 gets the line at 45. The result is -1 when there is no usable
// line.
int64_t nearestGridLine(const TimelineView& view, const TempoGrid& grid, int64_t frame) {
    if (grid.scale == 0) {
        return -1;
    }
    const double f = static_cast<double>(grid.rate) * 60.0;
    const double e = static_cast<double>(grid.scale) * grid.beatsPerMinute;
    const double o = static_cast<double>(grid.rate) * grid.offsetSeconds / grid.scale;
    // Written as a negated test so that a NaN tempo is rejected too.
    if (!(f > 0.0 && e > 0.0)) {
        return -1;
    }
    // A line every num / den frames.
    auto lineNear = [&](double num, double den) -> int64_t {
        const int64_t width = view.pixelOfFrame(static_cast<int64_t>(std::trunc(num / den + o))) -
                              view.pixelOfFrame(static_cast<int64_t>(std::trunc(o)));
        if (width <= 5) {
            return -1;
        }
        const double r = std::round((static_cast<double>(frame) - o) * den / num);
        return static_cast<int64_t>(std::trunc(r * num / den + o));
    };
    const int64_t beat = lineNear(f, e);
    if (beat != -1) {
        return beat;
    }
    return lineNear(f * grid.beatsPerBar, e);
}

std::string formatMoveTime(int64_t frame, int64_t start, int rate, int scale) {
    if (rate <= 0) {
        return {};
    }
    const double time = static_cast<double>(frame) * scale / rate;
    const double length = static_cast<double>(frame - start) * scale / rate;
    const double magnitude = std::fabs(length);
    // The sign is printed separately, so the divisions work on a positive number. A length of
    // -63.5 seconds gives "-01:03.50", with the hundredths cut off, not rounded.
    const auto whole = static_cast<long long>(magnitude);
    const std::string lengthText = fmt::sprintf("%s%02lld:%02lld.%02lld", length < 0 ? "-" : "", whole / 60, whole % 60,
                                                static_cast<long long>(magnitude * 100.0) % 100);
    return fmt::sprintf("%s ( %s )", System::formatTimePrecise(time), lengthText);
}

} // namespace Component

namespace Component {

// The delta counts from the drag's current position, not its start. Rows begin 3 pixels down: with
// a layer height of 20, y = 43 is the third visible row. A layer height of 0 is raised to 1 for
// the division.
MoveDelta pointerMoveDelta(const TimelineView& view, const DragRecord& drag, int x, int y) {
    const int64_t lh = std::max(1, view.layerHeight);
    const int64_t layer = (int64_t{y} - 3) / lh + view.firstLayer;
    return {clampInt(layer - drag.currentLayer), clampInt(view.frameAtPixel(x) - drag.currentFrame)};
}

// Compares the whole way since the drag began, in pixels, and cancels the shorter axis by a delta
// back to its start. At zoom 10000, 30 frames are 30 pixels, so two layers of 20 win; a tie keeps
// the frames.
MoveDelta lockMoveAxis(const TimelineView& view, const DragRecord& drag, MoveDelta delta) {
    const int64_t g = int64_t{drag.currentFrame} + delta.frame - drag.startFrame;
    const int64_t l = int64_t{drag.currentLayer} + delta.layer - drag.startLayer;
    if ((abs64(g) * view.zoom + 5000) / 10000 < abs64(l) * view.layerHeight) {
        delta.frame = clampInt(int64_t{drag.startFrame} - drag.currentFrame);
    } else {
        delta.layer = clampInt(int64_t{drag.startLayer} - drag.currentLayer);
    }
    return delta;
}

PanResult edgeScroll(const TimelineView& view, const ScrollAxis& layers, const ScrollAxis& frames, int x, int y,
                     int width, int height) {
    PanResult result{view.firstLayer, view.firstFrame};
    const int64_t lh = std::max(1, view.layerHeight);
    if (y < 0) {
        // The division cuts towards zero, so scrolling up begins only when the pointer is a full
        // row above the area.
        result.firstLayer = clampInt(std::max<int64_t>(0, view.firstLayer + y / lh));
    } else if (y >= int64_t{height} - lh) {
        // Scrolls only once the pointer has left the area downward: moving along the last visible
        // row keeps the view (and the dragged object's layer) still. The step never goes upward
        // (the truncating division would give -1 on the row's top line).
        const int64_t step = std::max<int64_t>(0, (int64_t{y} - lh - height) / lh + 1);
        result.firstLayer = clampInt(
            std::max<int64_t>(0, std::min<int64_t>(int64_t{layers.range} - layers.visible, view.firstLayer + step)));
    }
    if (x < 0) {
        result.firstFrame = clampInt(std::max<int64_t>(0, view.firstFrame - view.framesOfPixels(-int64_t{x})));
    } else if (x >= width) {
        result.firstFrame = clampInt(std::min<int64_t>(int64_t{frames.range} - frames.visible,
                                                       view.firstFrame + view.framesOfPixels(int64_t{x} - width + 1)));
    }
    return result;
}

} // namespace Component

namespace Component {

// Collects each object that touches the rectangle, border frames included, ordered by layer and
// then by position. Layers outside the existing ones are cut off first, so a rectangle beyond them
// finds nothing.
std::vector<std::shared_ptr<Edit::Object>> objectsInSpan(const Edit::LayerObjectManager& layers,
                                                         const RectangleSpan& span) {
    std::vector<std::shared_ptr<Edit::Object>> found;
    const int last = std::min(span.lastLayer, layers.getLayerCount() - 1);
    for (int layer = std::max(0, span.firstLayer); layer <= last; ++layer) {
        const Edit::LayerEntry& entry = layers.getLayerEntry(layer);
        for (auto it = firstEndingAtOrAfter(entry, span.firstFrame);
             it != entry.objects.end() && (*it)->start <= span.lastFrame; ++it) {
            found.push_back(*it);
        }
    }
    return found;
}

} // namespace Component

namespace Component {

// Chooses objects on the hovered object's layer: all of them for the body, those starting earlier
// for the start edge, those ending later for the end edge. The strict comparisons leave the
// hovered object itself out at the edges, and a midpoint selects nothing.
std::vector<std::shared_ptr<Edit::Object>> objectsByPart(const Edit::LayerEntry& entry, const Edit::Object& hovered,
                                                         ObjectPart part) {
    std::vector<std::shared_ptr<Edit::Object>> found;
    for (const auto& object : entry.objects) {
        const bool take = part == ObjectPart::body ||
                          (part == ObjectPart::startEdge && object->start < hovered.start) ||
                          (part == ObjectPart::endEdge && object->end > hovered.end);
        if (take) {
            found.push_back(object);
        }
    }
    return found;
}

} // namespace Component
