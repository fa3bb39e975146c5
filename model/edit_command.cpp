// The commands that delete, split, cut, trim, copy, paste, duplicate and separate whole objects.
#include "model/edit_command.h"
#include "model/effect_model_environment.h"

#include "effect/effect_base.h"
#include "effect/effect_context.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "model/edit_service.h"
#include "model/frame_check.h"
#include "model/group.h"
#include "model/object.h"
#include "model/object_copy_list.h"
#include "model/scene.h"
#include "model/selection.h"
#include "model/undo_service.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace Edit {

namespace {

using Halves = std::pair<std::shared_ptr<Object>, std::shared_ptr<Object>>;

// Splits the object before the frame into two new objects on its layer and tells both where they
// came from. None, and nothing left behind, when the frame is not inside the object.
std::optional<Halves> splitInTwo(UpdateSection& section, Scene& scene, Object& object, int frame) {
    // The frame becomes the first one of the right half, so an object on 10..20 can be split at 11
    // to 20 but not at 10, which would leave the left half empty. Layer -1 marks an object that is
    // off the timeline.
    if (object.layer < 0 || frame <= object.start || frame > object.end) return std::nullopt;
    auto left = scene.addObject(object.layer, object.start, object.end);
    auto right = scene.addObject(object.layer, object.start, object.end);
    bool split = false;
    try {
        split = object.splitAt(frame, *left, *right, scene);
    } catch (...) {
        // The halves are not yet recorded for undo, so a failure has to take them off the scene
        // here; the caller never learns of them.
        scene.removeNewObject(right);
        scene.removeNewObject(left);
        throw;
    }
    if (!split) {
        scene.removeNewObject(right);
        scene.removeNewObject(left);
        return std::nullopt;
    }
    for (const auto& half : {left, right}) {
        Effect::EditEvent event;
        event.facts = effectFacts();
        event.kind = Effect::EditEventKind::FramesChanged;
        event.section = &section;
        event.detail = static_cast<const Object*>(&object);
        half->notifyInputEffect(event); // the answer is of no interest here
    }
    return Halves{std::move(left), std::move(right)};
}

// Objects taken off the timeline leave the selection, so that the next command does not act on
// an object that stands on no layer.
void dropRemovedFromSelection(Scene& scene) {
    auto& selection = scene.selection;
    // The partition is stable because the selection's order is the order in which the commands
    // handle their targets.
    auto removed = std::stable_partition(selection.objects.begin(), selection.objects.end(),
                                         [](const std::shared_ptr<Object>& object) { return object->layer != -1; });
    if (removed == selection.objects.end()) return;
    for (auto it = removed; it != selection.objects.end(); ++it) {
        (*it)->selected = false;
        // lastClicked is a plain pointer that keeps nothing alive, so it is cleared before the
        // erase gives up the selection's hold on the object.
        if (selection.lastClicked == it->get()) selection.lastClicked = nullptr;
    }
    selection.objects.erase(removed, selection.objects.end());
    // Both values sum up the selected objects and are worked out anew from those that stay; an
    // empty selection ends with false and 0.
    selection.hasLayerRange = false;
    selection.highestLayer = 0;
    for (const auto& object : selection.objects) {
        selection.hasLayerRange |= object->hasLayerRange;
        selection.highestLayer = std::max(selection.highestLayer, object->layer);
    }
}

// The first frame of the frame range and the one after its last. The range may end on the last
// frame there is, so both are kept in 64 bits.
std::pair<std::int64_t, std::int64_t> rangeBounds(const Scene& scene) {
    // A range of 10..19 gives {10, 20}, so b - a is its length. An unset range would give {-1, 0},
    // which is why the callers test both ends for a negative value first.
    return {scene.frameRangeStart, static_cast<std::int64_t>(scene.frameRangeEnd) + 1};
}

// Sets the output behind the source by name, with its default setting and a value per point.
void replaceOutput(Object& object, const char* name) {
    object.addEffectByName(name);
    object.updateEffectChain();
}

} // namespace

EditCommand::EditCommand(EditService& edit, std::shared_ptr<Object> object) : edit(edit), object(std::move(object)) {}

Scene& EditCommand::scene() const {
    auto current = edit.getCurrentScene();
    // Throwing here lets every caller use the reference without a test of its own.
    if (!current) throw System::buildMessageException("Edit::EditCommand", "scene not found.");
    return *current;
}

Undo::UndoService& EditCommand::undo() const {
    if (!edit.undoService) throw System::buildMessageException("Edit::EditCommand", "undo service not available.");
    return *edit.undoService;
}

EditCommand::ObjectList EditCommand::getTargets() const {
    const Scene& current = scene();
    // The list is returned by value. Commands change the selection while they work through their
    // targets, and the copied handles keep the removed objects alive until the command ends. The
    // layer is tested for the focus object alone; selected objects are passed on as they are.
    if (!current.selection.objects.empty()) return current.selection.objects;
    if (current.focusObject && current.focusObject->layer != -1) return {current.focusObject};
    return {};
}

void EditCommand::begin(UpdateSection& section) {
    // The undo step is begun on the section, so the section has to be open first.
    edit.beginUpdateSection(section);
    undo().beginStep(section);
}

Scene& EditCommand::beginFrameChange(UpdateSection& section) {
    begin(section);
    section.flushLayers = true;
    section.resetSections = true;
    section.updateTimeWindow = true;
    section.notifyObject = true;
    return getSectionScene(section);
}

void EditCommand::removeObject(Scene& target, const std::shared_ptr<Object>& removed) {
    // Recorded while the object still stands on its layer, since the next line takes that place
    // away.
    undo().addObjectCreateDelete(removed);
    target.unsetObjectLayer(*removed);
}

void EditCommand::clearFrameRange(Scene& target) {
    target.frameRangeStart = -1;
    target.frameRangeEnd = -1;
    // The gauge hook and the event service may both be absent. The listeners get the same -1 pair
    // that now stands in the scene.
    if (edit.seams.repaintTimeGauge) edit.seams.repaintTimeGauge();
    if (edit.eventService) edit.eventService->rangeListeners.raise(-1, -1);
}

void EditCommand::deleteObject() {
    const auto targets = getTargets();
    if (targets.empty()) return;
    System::Log::info("Edit::EditCommand::deleteObject", "delete object num=%d", static_cast<int>(targets.size()));
    UpdateSection section;
    begin(section);
    section.flushLayers = true;
    section.notifyObject = true;
    Scene& current = getSectionScene(section);
    for (const auto& target : targets) removeObject(current, target);
    // The selection is cleared only after the loop, within the section, so that it does not go on
    // holding objects that stand on no layer.
    edit.clearSelection(false);
    edit.endUpdateSection(section);
}

void EditCommand::splitObject(int frame) {
    const auto targets = getTargets();
    if (targets.empty()) return;
    System::Log::info("Edit::EditCommand::splitObject", "split object num=%d frame=%d",
                      static_cast<int>(targets.size()), frame);
    UpdateSection section;
    begin(section);
    section.flushLayers = true;
    section.notifyObject = true;
    Scene& current = getSectionScene(section);
    // The left halves of the targets of one group form one new group, the right halves another.
    struct Groups {
        std::shared_ptr<Group> left = std::make_shared<Group>();
        std::shared_ptr<Group> right = std::make_shared<Group>();
    };
    // Keyed by the old group, with the pair of new groups made at its first split target. If
    // objects A and B share a group, their left halves end up in one new group and their right
    // halves in another. Members of the old group that are not split stay in it.
    std::unordered_map<const Group*, Groups> newGroups;
    for (const auto& target : targets) {
        auto halves = splitInTwo(section, current, *target, frame);
        // A target that the frame misses stays as it is, and the others are still split.
        if (!halves) continue;
        auto& [left, right] = *halves;
        undo().addObjectCreate(left);
        undo().addObjectCreate(right);
        if (target->group) {
            const Groups& groups = newGroups[target->group.get()];
            // Each group change is recorded before the half joins its group, so the record is made
            // from the state before the change.
            undo().addObjectGroup(left);
            addObjectToGroup(*left, groups.left);
            undo().addObjectGroup(right);
            addObjectToGroup(*right, groups.right);
        }
        removeObject(current, target);
        // The focus would otherwise stay on an object that has just left its layer; it moves on to
        // the right half.
        if (current.focusObject == target) {
            current.focusObject = right;
            section.notifyFocus = true;
        }
    }
    // Only split targets lose their selection here. Those the frame missed still stand on a layer
    // and stay selected.
    dropRemovedFromSelection(current);
    edit.endUpdateSection(section);
}

void EditCommand::cutObject(bool closeGaps) {
    const auto targets = getTargets();
    if (targets.empty()) return;
    const Scene& current = scene();
    // Both ends must be set for a range cut; with either one negative the targets are cut whole.
    if (current.frameRangeStart >= 0 && current.frameRangeEnd >= 0) {
        System::Log::info("Edit::EditCommand::cutObject", "cut range object num=%d", static_cast<int>(targets.size()));
        cutRangeObject(closeGaps, targets);
        return;
    }
    System::Log::info("Edit::EditCommand::cutObject", "cut object num=%d", static_cast<int>(targets.size()));
    // Copying comes before the removal, because the copies take over each target's layer and
    // frames, and closeCutGaps later reads the gaps from them. The selection has not changed since
    // the targets were gathered, so copyObject finds the same ones.
    copyObject();
    UpdateSection section;
    Scene& target = beginFrameChange(section);
    for (const auto& removed : targets) removeObject(target, removed);
    if (closeGaps) closeCutGaps(section, edit.clipboard);
    edit.clearSelection(false);
    edit.endUpdateSection(section);
}

void EditCommand::cutRangeObject(bool closeGaps, const ObjectList& targets) {
    // The clipboard is emptied once here, and each case below then adds the part it cuts out.
    edit.clipboard.objects.clear();
    UpdateSection section;
    Scene& current = beginFrameChange(section);
    const auto [a, b] = rangeBounds(current);
    for (const auto& target : targets) {
        const std::int64_t s = target->start;
        const std::int64_t e = target->end;
        // With the range 10..19, a is 10 and b is 20. An object on 5..25 loses its middle 10..19,
        // one on 5..15 its tail 10..15, one on 12..30 its head 12..19, and one on 12..18 goes
        // whole. An object on 0..5 or 25..30 matches no case and stays. The comparisons are in 64
        // bits because b may lie beyond the int range; the casts back to int are reached only when
        // the object itself extends to that frame.
        if (s < a && e >= b)
            cutObjectMiddle(section, target, static_cast<int>(a), static_cast<int>(b));
        else if (s < a && a <= e && e < b)
            cutObjectTail(section, target, static_cast<int>(a));
        else if (a <= s && s < b && b <= e)
            cutObjectHead(section, target, static_cast<int>(b));
        else if (a <= s && e < b && target->layer != -1) {
            // A whole object is copied before it loses its layer. The layer is tested in this case
            // because the partial ones get the same test from splitInTwo.
            edit.clipboard.pushCopy(*target);
            removeObject(current, target);
        }
    }
    edit.clearSelection(false);
    if (closeGaps) {
        // Runs after all the cuts, when the clipboard holds exactly the parts taken out of this
        // scene.
        closeCutGaps(section, edit.clipboard);
        const std::int64_t cursor = current.cursorFrame;
        if (cursor > a) {
            // The cursor follows the frames it stood on. With the range 10..19, a cursor at 25
            // moves to 15, and one at 15, whose frame is gone, moves to 10. The result is held to
            // the last frame of the shortened scene and then to 0, in that order, so a negative
            // last frame still gives 0.
            const std::int64_t moved = cursor > b ? cursor - (b - a) : a;
            current.cursorFrame =
                static_cast<int>(std::max<std::int64_t>(std::min<std::int64_t>(moved, current.getLastFrame()), 0));
            section.notifyFrame = true;
        }
        // The frames the range marked have been closed up, so it would now cover other content.
        // Without closeGaps the range stays set.
        clearFrameRange(current);
    }
    edit.endUpdateSection(section);
}

// The points must ascend, keep needs one entry more than there are points, and focus must name a
// kept part. For an object on 0..30 with the points 10 and 20, the first split gives 0..9 and
// 10..30, the second turns 10..30 into 10..19 and 20..30, and 10..30 itself becomes a step to be
// thrown away.
void EditCommand::cutParts(UpdateSection& section, const std::shared_ptr<Object>& target,
                           const std::vector<int>& points, const std::vector<bool>& keep, std::size_t focus) {
    Scene& current = getSectionScene(section);
    // Each split takes the part behind the previous point; the parts in between are only steps.
    ObjectList parts;
    ObjectList steps;
    std::shared_ptr<Object> rest = target;
    // The current rest is in neither list, so it is dropped separately, unless no split has
    // succeeded yet and it is still the target. Nothing has been recorded or removed by then, so
    // the target stays as it was.
    const auto dropAll = [&] {
        for (const auto& made : parts) current.removeNewObject(made);
        for (const auto& made : steps) current.removeNewObject(made);
        if (rest != target) current.removeNewObject(rest);
    };
    try {
        for (int point : points) {
            auto halves = splitInTwo(section, current, *rest, point);
            if (!halves) {
                dropAll();
                return;
            }
            // The target is kept out of the steps because it is no new object: its removal has to
            // be recorded for undo.
            if (rest != target) steps.push_back(rest);
            parts.push_back(std::move(halves->first));
            rest = std::move(halves->second);
        }
    } catch (...) {
        dropAll();
        throw;
    }
    parts.push_back(rest);
    // Steps leave the scene without an undo record, as they exist only within this call.
    for (const auto& made : steps) current.removeNewObject(made);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& part = parts[i];
        if (!keep[i]) {
            // The copy is taken while the part still has its layer and frames, the place that
            // closeCutGaps will close.
            edit.clipboard.pushCopy(*part);
            current.removeNewObject(part);
            continue;
        }
        undo().addObjectCreate(part);
        // Kept parts join the target's own group, unlike the halves of splitObject, which get new
        // groups.
        if (target->group) {
            undo().addObjectGroup(part);
            addObjectToGroup(*part, target->group);
        }
    }
    // Reached only when every split succeeded, so the target is never removed without its parts
    // standing in for it.
    removeObject(current, target);
    if (current.focusObject == target) {
        current.focusObject = parts[focus];
        section.notifyFocus = true;
    }
}

void EditCommand::cutObjectMiddle(UpdateSection& section, const std::shared_ptr<Object>& target, int a, int b) {
    // Frames a to b - 1 go to the clipboard, and the part behind them takes the focus if the
    // target had it.
    cutParts(section, target, {a, b}, {true, false, true}, 2);
}

void EditCommand::keepObjectMiddle(UpdateSection& section, const std::shared_ptr<Object>& target, int a, int b) {
    // The reverse of cutObjectMiddle: a to b - 1 stays, and both outer parts go to the clipboard.
    cutParts(section, target, {a, b}, {false, true, false}, 1);
}

void EditCommand::cutObjectTail(UpdateSection& section, const std::shared_ptr<Object>& target, int x) {
    // x is the first frame cut away; the part before it stays.
    cutParts(section, target, {x}, {true, false}, 0);
}

void EditCommand::cutObjectHead(UpdateSection& section, const std::shared_ptr<Object>& target, int x) {
    // x is the first frame kept; the part before it goes.
    cutParts(section, target, {x}, {false, true}, 1);
}

void EditCommand::closeCutGaps(UpdateSection& section, const ObjectCopyList& cut) {
    Scene& current = getSectionScene(section);
    // The lists are brought up to date first, so that the walk below meets the kept parts and no
    // longer the removed objects.
    current.flushLayers();
    std::map<int, std::vector<FrameSpan>> spans;
    for (const auto& copy : cut.objects) spans[copy->layer].push_back({copy->start, copy->end});
    for (auto& [layer, list] : spans) shiftLayerObjectsLeft(current, layer, list);
}

void EditCommand::shiftLayerObjectsLeft(Scene& target, int layer, std::vector<FrameSpan>& spans) {
    if (spans.empty() || layer < 0 || layer >= target.getLayerCount()) return;
    // Ordered by last frame, the spans can be used up in one pass alongside the objects, with next
    // moving only forward.
    std::sort(spans.begin(), spans.end(), [](const FrameSpan& x, const FrameSpan& y) { return x.last < y.last; });
    LayerEntry& entry = target.layerEntryAt(layer);
    std::size_t next = 0;
    std::int64_t shift = 0;
    // Objects on a layer do not overlap, so in start order they are in end order too.
    for (auto it = lowerBoundLayerObjectByEnd(entry, spans.front().last); it != entry.objects.end(); ++it) {
        const auto& moved = *it;
        // The shift adds up along the layer. With the spans 10..19 and 30..39, an object on 20..29
        // moves by 10 to 10..19, and one on 40..49 by 20 to 20..29. The first span needs no
        // comparison, because the walk starts at the objects that end at or behind it.
        while (next < spans.size() && (next == 0 || spans[next].last < moved->end)) {
            // Both ends belong to the span, hence the 1: 10..19 counts 10 frames.
            shift += static_cast<std::int64_t>(spans[next].last) - spans[next].first + 1;
            ++next;
        }
        if (shift == 0) continue;
        // Recorded before the frames change, so that undo can bring the old ones back.
        undo().addObjectUpdate(moved);
        moved->start = static_cast<int>(std::max<std::int64_t>(moved->start - shift, 0));
        moved->end = static_cast<int>(std::max<std::int64_t>(moved->end - shift, moved->start));
        // The list is only marked, not sorted here, because sorting it now would disturb the walk
        // over it.
        entry.sortNeeded = true;
        if (moved->hasLayerRange) entry.rangeIndexStale = true;
    }
}

void EditCommand::trimObject() {
    const Scene& current = scene();
    // Tested before the clipboard is emptied, so a trim without a range leaves its contents alone.
    if (current.frameRangeStart < 0 || current.frameRangeEnd < 0) return;
    const auto targets = getTargets();
    if (targets.empty()) return;
    System::Log::info("Edit::EditCommand::trimObject", "clip object num=%d", static_cast<int>(targets.size()));
    edit.clipboard.objects.clear();
    UpdateSection section;
    Scene& trimmed = beginFrameChange(section);
    const auto [a, b] = rangeBounds(trimmed);
    struct Kept {
        int layer;
        int start;
        int end;
    };
    // Targets that lose their head, with their original place. Their kept parts are moved back to
    // the old start once all the cuts are made.
    std::vector<Kept> movedBack;
    for (const auto& target : targets) {
        const std::int64_t s = target->start;
        const std::int64_t e = target->end;
        // With the range 10..19, an object on 5..25 keeps 10..19, one on 5..15 keeps 10..15, and
        // one on 12..30 keeps 12..19. Objects wholly inside or wholly outside the range match
        // neither case and stay as they are.
        if (s < a && a <= e) {
            movedBack.push_back({target->layer, target->start, target->end});
            if (e >= b)
                keepObjectMiddle(section, target, static_cast<int>(a), static_cast<int>(b));
            else
                cutObjectHead(section, target, static_cast<int>(a));
        } else if (s < b && b <= e) {
            cutObjectTail(section, target, static_cast<int>(b));
        }
    }
    edit.clearSelection(false);
    // The kept parts have to be in their layers' lists before they can be searched for below.
    trimmed.flushLayers();
    for (const auto& kept : movedBack) {
        // The search covers the target's old span. A part only ever moves within the span of its
        // own object, so one that was moved earlier cannot get in the way of another.
        auto part = findNearestLayerObject(trimmed.getLayerEntry(kept.layer), kept.start, kept.end);
        if (!part) continue;
        undo().addObjectUpdate(part);
        // For an object on 5..25 trimmed to 10..19 the shift is 5, and the part ends up on 5..14.
        const int shift = part->start - kept.start; // the part lies inside its object, so no overflow
        part->start -= shift;
        part->end -= shift;
        LayerEntry& entry = trimmed.layerEntryAt(kept.layer);
        entry.sortNeeded = true;
        if (part->hasLayerRange) entry.rangeIndexStale = true;
    }
    if (trimmed.frameRangeStart != -1 || trimmed.frameRangeEnd != -1) clearFrameRange(trimmed);
    edit.endUpdateSection(section);
}

void EditCommand::copyObject() {
    const auto targets = getTargets();
    if (targets.empty()) return;
    System::Log::info("Edit::EditCommand::copyObject", "copy object num=%d", static_cast<int>(targets.size()));
    // Emptied only once there is something to copy, so a copy without targets keeps the former
    // contents.
    edit.clipboard.objects.clear();
    for (const auto& target : targets) edit.clipboard.pushCopy(*target);
}

void EditCommand::pasteObject(int layer, int frame) {
    if (edit.clipboard.objects.empty()) return;
    System::Log::info("Edit::EditCommand::pasteObject", "paste object num=%d",
                      static_cast<int>(edit.clipboard.objects.size()));
    pasteObjectsAtFreePosition(edit, edit.clipboard, layer, frame, false);
}

void EditCommand::pasteObject() {
    auto& list = edit.clipboard;
    if (list.objects.empty()) return;
    System::Log::info("Edit::EditCommand::pasteObject", "paste object num=%d", static_cast<int>(list.objects.size()));
    Scene& current = scene();
    std::optional<EditSeams::TimelineMouse> mouse;
    if (edit.seams.timelineMouse) mouse = edit.seams.timelineMouse();
    // The left and top edges belong to the area, the right and bottom ones do not.
    if (mouse && mouse->x >= mouse->areaLeft && mouse->x < mouse->areaRight && mouse->y >= mouse->areaTop &&
        mouse->y < mouse->areaBottom) {
        // With a layer height of 30 and layer 2 at the top, a mouse 65 below the area's top edge
        // gives 65 / 30 + 2 = 4. The lower bound of 1 prevents a division by zero.
        const std::int64_t layer =
            (mouse->y - mouse->areaTop) / std::max(mouse->layerHeight, 1) + std::int64_t{mouse->firstVisibleLayer};
        // The zoom counts in ten-thousandths: 200 to the right of the edge at a zoom of 5000 is
        // 400 frames. The product is formed in 64 bits because it can exceed an int.
        const std::int64_t frame = mouse->firstVisibleFrame +
                                   std::int64_t{mouse->x - mouse->areaLeft} * 10000 / std::max(current.zoom.get(), 1);
        constexpr const char* place = "Edit::EditCommand::pasteObject";
        // Clamped before the cast, so that a layer beyond the int range reaches the check as
        // INT_MAX and does not wrap round to a negative one.
        checkLayerIndex(static_cast<int>(std::clamp<std::int64_t>(layer, 0, INT_MAX)), place);
        pasteObjectsAtFreePosition(edit, list, static_cast<int>(std::max<std::int64_t>(layer, 0)),
                                   checkedFrame(std::max<std::int64_t>(frame, 0), place), false);
        return;
    }
    list.computeBounds();
    // The search starts at a shift equal to the distance between the first and last copied layer:
    // copies on layers 2 to 4 start with 2, and copies on a single layer with 0.
    int layerShift = list.bounds.lastLayer - list.bounds.firstLayer;
    const int cursor = current.cursorFrame;
    // A cursor within the copied frames leaves them where they were. Otherwise the first copied
    // frame moves to the cursor: for copies on 100..149, a cursor at 300 gives 200 and one at 40
    // gives -60.
    const int frameShift =
        cursor >= list.bounds.firstFrame && cursor <= list.bounds.lastFrame ? 0 : cursor - list.bounds.firstFrame;
    while (!list.fitsAt(current, frameShift, layerShift)) continue; // each refusal tries one layer further down
    pasteObjects(edit, list, layerShift, frameShift, false);
}

void EditCommand::duplicateObject() {
    const auto targets = getTargets();
    if (targets.empty()) return;
    System::Log::info("Edit::EditCommand::duplicateObject", "duplicate object num=%d",
                      static_cast<int>(targets.size()));
    // A list of its own, so that duplicating leaves the clipboard as it is.
    ObjectCopyList list;
    for (const auto& target : targets) list.pushCopy(*target);
    list.computeBounds();
    int layerShift = list.bounds.lastLayer - list.bounds.firstLayer;
    while (!list.fitsAt(scene(), 0, layerShift)) continue; // each refusal tries one layer further down
    pasteObjects(edit, list, layerShift, 0, false);
}

bool EditCommand::canSplitObject(int frame) const {
    // The same limits as in splitInTwo. One target that can be split is enough, since splitObject
    // passes over the others.
    return anyTargetObject(scene(), [frame](const Object& target) {
        return target.layer != -1 && target.start < frame && frame <= target.end;
    });
}

bool EditCommand::canSeparateAudioObject() const {
    const auto targets = getTargets();
    if (targets.size() != 1) return false;
    const auto& effects = targets.front()->effects;
    // Both the source at index 0 and the output at index 1 are read below, so two effects are the
    // least that will do.
    if (effects.size() < 2) return false;
    const auto& source = effects[0];
    return source->role == Effect::EffectRole::Input && source->media == Effect::EffectMedia::VideoAudio &&
           effects[1]->media == Effect::EffectMedia::VideoAudio && source->getStreamInfo(0) != 0;
}

void EditCommand::separateAudioObject() {
    // This test also guarantees the single target and the source effect that the lines below take
    // without looking.
    if (!canSeparateAudioObject()) return;
    const auto target = getTargets().front();
    System::Log::info("Edit::EditCommand::separateAudioObject", "separate audio layer=%d", target->layer);
    UpdateSection section;
    begin(section);
    section.flushLayers = true;
    setEffectChangeFlags(section);
    section.notifyObject = true;
    section.object = target;
    Scene& current = getSectionScene(section);
    // A source that reports no track count still gets one audio object.
    const int tracks = std::max(target->effects.front()->getStreamInfo(1), 1);
    for (int track = 0; track < tracks; ++track) {
        // The new objects are flushed into their lists at once, so that the next track sees them.
        int layer = target->layer;
        while (findNearestLayerObject(current.getLayerEntry(layer), target->start, target->end)) ++layer;
        // The target fills its own layer over these frames, so the first audio object lands at
        // least one layer further on, and each later one passes the audio objects already placed.
        auto audio = current.addObject(layer, target->start, target->end);
        try {
            copyObjectContent(*audio, *target);
        } catch (...) {
            current.removeNewObject(audio);
            throw;
        }
        // With several tracks each copy has to be told which one it stands for, counted from 0; a
        // lone track needs no such message.
        if (tracks > 1) {
            Effect::EditEvent event;
            event.facts = effectFacts();
            event.kind = Effect::EditEventKind::AudioSeparated;
            event.section = &section;
            event.detail = track;
            audio->notifyInputEffect(event);
        }
        undo().addObjectCreate(audio);
        // Recorded before replaceOutput changes the chain, as is done for the target further down.
        undo().addObjectEffect(audio);
        replaceOutput(*audio, "音声再生");
        current.flushLayers();
    }
    // The target keeps its layer and frames and changes its output only after all the audio
    // objects have been copied from it.
    undo().addObjectEffect(target);
    replaceOutput(*target, "標準描画");
    edit.endUpdateSection(section);
}

} // namespace Edit
