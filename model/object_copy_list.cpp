/*
 * Makes detached copies of objects and pastes them onto the layers of the owner's current scene.
 * pushCopy fills the list and computeBounds condenses it into one span per layer. fitsAt and
 * pasteObjectsAtFreePosition test those spans instead of single objects, so computeBounds has to
 * run after the last pushCopy and before fitsAt. pasteObjectsAtFreePosition runs it itself, looks
 * for a free frame and hands the shifts to pasteObjects, which edits the scene and empties the
 * spans when it ends.
 */
#include "model/object_copy_list.h"

#include "foundation/exception.h"
#include "model/edit_section.h"
#include "model/frame_check.h"
#include "model/group.h"
#include "model/group_numbering.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"

#include <algorithm>
#include <climits>

namespace Edit {

namespace {

// Refuses a paste that would put a copy outside the layers or frames a scene can hold, before
// anything is pasted.
void checkPlacement(const ObjectCopyList& list, int layerShift, long long frameShift) {
    constexpr const char* place = "Edit::pasteObjects";
    for (const auto& copy : list.objects) {
        // The sum is taken in 64 bits and clamped, so a huge shift cannot wrap round to a layer
        // that looks valid.
        checkLayerIndex(
            static_cast<int>(std::clamp<long long>(static_cast<long long>(copy->layer) + layerShift, INT_MIN, INT_MAX)),
            place);
        checkFrameSpan(copy->start + frameShift, copy->end + frameShift, place);
    }
}

// The object of the layer that overlaps first .. last, preferring the one starting last.
const Object* findOverlap(const LayerEntry& entry, long long first, long long last) {
    // The object just before the first one that starts after last is the only candidate: it
    // overlaps when it ends at or after first. For 10 .. 19, an object 5 .. 10 overlaps and one 5
    // .. 9 does not.
    auto after = upperBoundLayerObjectByStart(entry, static_cast<int>(std::clamp<long long>(last, INT_MIN, INT_MAX)));
    if (after == entry.objects.begin()) return nullptr;
    const Object& candidate = **std::prev(after);
    return candidate.end >= first ? &candidate : nullptr;
}

} // namespace

void ObjectCopyList::pushCopy(const Object& object) {
    auto copy = std::make_shared<Object>(object.registry);
    copyObjectContent(*copy, object);
    // copyObjectContent leaves out the place on the timeline, so layer and frames are carried over
    // here.
    copy->layer = object.layer;
    copy->start = object.start;
    copy->end = object.end;
    copy->group = object.group; // kept, not joined: the group's members are objects on layers
    objects.push_back(std::move(copy));
}

void ObjectCopyList::computeBounds() {
    bounds = {};
    spans.clear();
    bool first = true;
    for (const auto& object : objects) {
        // The first copy seeds the bounds; otherwise the zeros of the reset would win every
        // minimum.
        if (first) {
            bounds = {object->layer, object->layer, object->start, object->end};
            first = false;
        }
        bounds.firstLayer = std::min(bounds.firstLayer, object->layer);
        bounds.lastLayer = std::max(bounds.lastLayer, object->layer);
        bounds.firstFrame = std::min(bounds.firstFrame, object->start);
        bounds.lastFrame = std::max(bounds.lastFrame, object->end);
        // A span also covers the gaps between its copies: 0 .. 9 and 50 .. 59 on one layer give 0
        // .. 59, so an object standing at 20 blocks the paste.
        auto [span, inserted] = spans.try_emplace(object->layer, Span{object->start, object->end});
        if (!inserted) {
            span->second.firstStart = std::min(span->second.firstStart, object->start);
            span->second.lastEnd = std::max(span->second.lastEnd, object->end);
        }
    }
}

bool ObjectCopyList::fitsAt(const LayerObjectManager& scene, int frameShift, int& layerShift) const {
    for (const auto& [layer, span] : spans) {
        const LayerEntry& entry = scene.getLayerEntry(layer + layerShift);
        if (findOverlap(entry, static_cast<long long>(span.firstStart) + frameShift,
                        static_cast<long long>(span.lastEnd) + frameShift)) {
            // The caller's shift is changed in place, so calling again tries one layer further
            // down. An empty list has no spans and fits at once.
            ++layerShift;
            return false;
        }
    }
    return true;
}

std::vector<std::shared_ptr<Object>> pasteObjectsAtFreePosition(SectionOwner& owner, ObjectCopyList& list, int layer,
                                                                int frame, bool focusFirst) {
    auto scene = owner.getCurrentScene();
    if (!scene) throw System::buildMessageException("Edit::pasteObjectsAtFreePosition", "scene not found.");
    list.computeBounds();
    const int layerShift = layer - list.bounds.firstLayer;
    long long frameShift = static_cast<long long>(frame) - list.bounds.firstFrame;
    // Each overlap moves the paste behind the object in the way, so the shift only grows.
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& [spanLayer, span] : list.spans) {
            const Object* blocking = findOverlap(scene->getLayerEntry(spanLayer + layerShift),
                                                 span.firstStart + frameShift, span.lastEnd + frameShift);
            if (!blocking) continue;
            // Puts the span's first frame right behind the blocking object: a span starting at 10
            // and an object ending at 30 give the shift 21, so the span then starts at 31.
            frameShift = static_cast<long long>(blocking->end) - span.firstStart + 1;
            moved = true;
            // The new shift applies to all layers, so spans already found free must be tested
            // again from the beginning.
            break;
        }
    }
    // Checked while the shift is still 64 bits wide, before the cast below narrows it.
    checkPlacement(list, layerShift, frameShift);
    return pasteObjects(owner, list, layerShift, static_cast<int>(frameShift), focusFirst);
}

std::vector<std::shared_ptr<Object>> pasteObjects(SectionOwner& owner, ObjectCopyList& list, int layerShift,
                                                  int frameShift, bool focusFirst) {
    // Declared before the check, so the spans are emptied on every way out, a refused placement
    // included.
    struct ClearSpans {
        ObjectCopyList& list;
        ~ClearSpans() { list.spans.clear(); }
    } clearSpans{list};
    // Comes before the update section opens, so a refused paste adds no object and begins no undo
    // step.
    checkPlacement(list, layerShift, frameShift);

    UpdateSection section;
    owner.beginUpdateSection(section);
    Undo::UndoService* undo = owner.undoService;
    if (undo) undo->beginStep(section);
    section.flushLayers = true;
    section.notifyObject = true;
    Scene& scene = getSectionScene(section);

    GroupNumbering numbering;
    std::vector<std::shared_ptr<Object>> pasted;
    for (const auto& copy : list.objects) {
        auto object = scene.addObject(copy->layer + layerShift, copy->start + frameShift, copy->end + frameShift);
        try {
            copyObjectContent(*object, *copy);
        } catch (...) {
            // An object whose content could not be copied is taken out again before its creation
            // is recorded for undo.
            scene.removeNewObject(object);
            throw;
        }
        if (undo) undo->addObjectCreate(object);
        if (copy->group) {
            if (undo) undo->addObjectGroup(object);
            // The copy's old group serves only as a key: copies that shared a group get the same
            // number and so meet in the same new group.
            addObjectToGroup(*object, numbering.getGroup(numbering.getNumber(copy->group.get())));
        }
        if (focusFirst && pasted.empty() && scene.focusObject != object) {
            scene.focusObject = object;
            section.notifyFocus = true;
        }
        pasted.push_back(std::move(object));
    }
    owner.endUpdateSection(section);
    return pasted;
}

} // namespace Edit
