// The commands that create objects and scenes, add and remove midpoints, close gaps, insert empty
// frames, change lengths and group objects.
#include "model/edit_command.h"
#include "model/effect_model_environment.h"

#include "effect/effect_base.h"
#include "effect/effect_context.h"
#include "effect/effect_file_services.h"
#include "effect/effect_service.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "model/edit_service.h"
#include "model/frame_check.h"
#include "model/group.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"

#include <algorithm>
#include <map>

namespace Edit {

namespace {

// Posted by createSceneObjectFromFile for each of its own refusals: no effect for the file, no
// readable media, or values that checkSceneValues rejects.
constexpr const char* unsupportedFile = "このファイルには対応していません";
constexpr int maxFrameLength = 2000000000; // the largest answer of the frame-length dialog

// Shared by the commands that add or remove midpoints, so that they announce their changes alike.
void setSectionChangeFlags(UpdateSection& section) {
    setEffectChangeFlags(section);
    section.notifyObject = true;
}

// A midpoint at the frame whose new point takes every numeric item's value there, so that the
// animation keeps its shape.
void insertMidpointAt(Undo::UndoService& undo, Scene& scene, const std::shared_ptr<Object>& target, int frame) {
    // The order matters: the undo record needs the object as it was, and the values must be
    // sampled while the old sections still define the animation. Sampling after the insertion
    // would already see the new point.
    undo.addObjectSection(target);
    const auto values = target->getNumberValuesAtFrame(scene, *target, frame, false);
    target->insertMidpoint(frame, &values);
}

// Call this for each object whose frames were changed directly. It sorts nothing itself but marks
// the layer entry, so a loop can move many objects and leave the sorting for later. The range
// index matters only for objects with a layer range.
void markMoved(LayerEntry& entry, const Object& object) {
    entry.sortNeeded = true;
    if (object.hasLayerRange) entry.rangeIndexStale = true;
}

// The file name without folder and extension.
std::string sceneNameForFile(const std::string& path) {
    // The folder is cut before the dot is searched, so a dot in a folder name does no harm:
    // "a.b/clip" gives "clip". Only the last extension goes: "a/take.1.mp4" gives "take.1".
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

} // namespace

// The value in frames is what the dialog starts with, and it stays unchanged when the result is
// false. An accepted answer lies between 0 and maxFrameLength. Zero is possible, so callers must
// deal with it: insertNullFrame gives up, the length commands raise it to 1.
bool EditCommand::askFrameLength(const char* title, int& frames) const {
    if (!edit.seams.frameLengthDialog) return false;
    const Scene& current = scene();
    EditSeams::FrameLength length{frames, current.getRate(), current.getScale()};
    if (!edit.seams.frameLengthDialog(title, length)) return false;
    frames = std::clamp(length.frames, 0, maxFrameLength);
    return true;
}

// Creates an object in the current scene and gives it the focus. The wanted span is first fitted
// to the free space of the layer, so the object may come out shorter than asked. The optional
// callback receives the new object while the section is still open, which lets it finish the
// object as part of the same change.
void EditCommand::createObject(const std::string& effectName, int layer, int frame, const ObjectCallback& callback) {
    constexpr const char* place = "Edit::EditCommand::createObject";
    System::Log::info(place, "create object [%s] layer=%d frame=%d", effectName, layer, frame);
    UpdateSection section;
    begin(section);
    section.flushLayers = true;
    section.notifyObject = true;
    // For example, a zoom of 10000 gives 800000 / 10000 = 80, so frame 100 asks for an end at 180.
    // The lower bound of 1 prevents a division by zero, and the 64-bit sum cannot overflow near
    // the largest frame.
    Scene& current = getSectionScene(section);
    // About 80 timeline pixels at the zoom of the moment, in the free space of the layer.
    const auto [start, end] = fitIntoLayer(current.getLayerEntry(layer), frame,
                                           static_cast<std::int64_t>(frame) + 800000 / std::max(current.zoom.get(), 1));
    // Layer and span are checked before the scene is extended, so that a refused value leaves
    // behind neither extra layers nor half an object.
    checkLayerIndex(layer, place);
    checkFrameSpan(start, end, place);
    current.extendLayers(layer);
    auto created = current.createObject(effectName, layer, static_cast<int>(start), static_cast<int>(end));
    if (callback) callback(created, section);
    undo().addObjectCreate(created);
    if (current.focusObject != created) {
        current.focusObject = created;
        section.notifyFocus = true;
    }
    edit.endUpdateSection(section);
}

// Passes the frame on without the canSplitSectionAt test that the overload for all targets makes,
// so the caller should choose a frame inside the object where a split is possible.
void EditCommand::createSection(const std::shared_ptr<Object>& target, int frame) {
    System::Log::info("Edit::EditCommand::createSection", "create section layer=%d frame=%d", target->layer, frame);
    UpdateSection section;
    begin(section);
    setSectionChangeFlags(section);
    section.object = target;
    insertMidpointAt(undo(), getSectionScene(section), target, frame);
    edit.endUpdateSection(section);
}

// Splits the targets that can be split at the frame and passes over the others without a message.
// One section encloses the loop, so the new midpoints are committed together.
void EditCommand::createSection(int frame) {
    const auto targets = getTargets();
    if (targets.empty()) return;
    System::Log::info("Edit::EditCommand::createSection", "create section frame=%d num=%d", frame,
                      static_cast<int>(targets.size()));
    UpdateSection section;
    begin(section);
    setSectionChangeFlags(section);
    Scene& current = getSectionScene(section);
    for (const auto& target : targets) {
        if (target->canSplitSectionAt(frame)) insertMidpointAt(undo(), current, target, frame);
    }
    edit.endUpdateSection(section);
}

// The point counts from 1: point 1 is the entry midpoints[0], as the overload below shows, because
// section 0 begins at the object's start and has no midpoint there.
void EditCommand::deleteSection(const std::shared_ptr<Object>& target, int point) {
    System::Log::info("Edit::EditCommand::deleteSection", "delete section layer=%d frame=%d section=%d", target->layer,
                      target->start, point);
    UpdateSection section;
    begin(section);
    setSectionChangeFlags(section);
    section.object = target;
    undo().addObjectSection(target);
    target->removeMidpoint(point);
    edit.endUpdateSection(section);
}

// Removes a midpoint only from targets that have one exactly at the frame; the other targets are
// left as they are.
void EditCommand::deleteSection(int frame) {
    const auto targets = getTargets();
    if (targets.empty()) return;
    System::Log::info("Edit::EditCommand::deleteSection", "delete section frame=%d num=%d", frame,
                      static_cast<int>(targets.size()));
    UpdateSection section;
    begin(section);
    setSectionChangeFlags(section);
    for (const auto& target : targets) {
        const int n = findSectionIndex(*target, frame);
        if (n < 1) continue;
        // Midpoints are offsets from the object's start. With start 100 and midpoints 30 and 60,
        // frame 130 lies in section 1 and 100 + 30 matches, so that point goes. Frame 140 lies in
        // section 1 too but matches no midpoint and is skipped. The sum is formed in 64 bits to
        // avoid overflow.
        if (static_cast<std::int64_t>(target->start) + target->midpoints[static_cast<std::size_t>(n - 1)] != frame)
            continue;
        undo().addObjectSection(target);
        target->removeMidpoint(n);
    }
    edit.endUpdateSection(section);
}

// Works in two passes: first the empty span before each target is collected by layer, then the
// layers are shifted. Shifting during the first pass would move objects whose positions are still
// to be read.
void EditCommand::removeObjectLeftGap() {
    const auto targets = getTargets();
    if (targets.empty()) return;
    System::Log::info("Edit::EditCommand::removeObjectLeftGap", "remove left gap num=%d",
                      static_cast<int>(targets.size()));
    UpdateSection section;
    Scene& current = beginFrameChange(section);
    std::map<int, std::vector<FrameSpan>> gaps;
    for (const auto& target : targets) {
        const LayerEntry& entry = current.getLayerEntry(target->layer);
        // Finds the first object that ends at or after the target's start. In a sorted layer
        // without overlaps that is the target itself; if it is another object, the target is left
        // out.
        auto it = lowerBoundLayerObjectByEnd(entry, target->start);
        if (it == entry.objects.end() || *it != target) continue;
        if (it == entry.objects.begin()) {
            // The first object of a layer has its gap from frame 0 on. One that already starts at
            // 0 has none.
            if (target->start > 0) gaps[target->layer].push_back({0, target->start - 1});
        } else if (const Object& previous = **std::prev(it); previous.end + 1 < target->start) {
            // Both ends are inclusive: a previous end of 49 and a start of 100 give the span 50 to
            // 99, which is 50 frames. Objects that touch produce no entry.
            gaps[target->layer].push_back({previous.end + 1, target->start - 1});
        }
    }
    edit.clearSelection(false);
    for (auto& [layer, list] : gaps) shiftLayerObjectsLeft(current, layer, list);
    edit.endUpdateSection(section);
}

// Asks for a length and moves everything that starts at or after the frame to the right by it, on
// all used layers and regardless of the selection. The span checks are done before the section is
// opened, so a refusal leaves the scene unchanged.
void EditCommand::insertNullFrame(int frame) {
    int length = 0;
    if (!askFrameLength("空のフレームを挿入", length) || length <= 0) return;
    constexpr const char* place = "Edit::EditCommand::insertNullFrame";
    {
        // The last object of a layer ends last; refused before anything moves.
        const Scene& current = scene();
        for (int i = 0; i <= current.getLastLayer(); ++i) {
            const auto& objects = current.getLayerEntry(i).objects;
            // If even the last object starts before the frame, nothing on this layer will move and
            // there is nothing to check.
            if (!objects.empty() && objects.back()->start >= frame)
                checkFrameSpan(std::int64_t{objects.back()->start} + length, std::int64_t{objects.back()->end} + length,
                               place);
        }
    }
    System::Log::info(place, "insert null frame length=%d", length);
    UpdateSection section;
    Scene& current = beginFrameChange(section);
    for (int i = 0; i <= current.getLastLayer() && i < current.getLayerCount(); ++i) {
        LayerEntry& entry = current.layerEntryAt(i);
        // Starting from the first object that ends at or after the frame skips those wholly before
        // it. With frame 100 and length 30, an object from 90 to 120 stays, while one from 121 to
        // 150 moves to 151 to 180.
        for (auto it = lowerBoundLayerObjectByEnd(entry, frame); it != entry.objects.end(); ++it) {
            const auto& moved = *it;
            if (moved->start < frame) continue; // it covers the frame and stays in place
            undo().addObjectUpdate(moved);
            moved->start += length;
            moved->end += length;
            markMoved(entry, *moved);
        }
    }
    edit.endUpdateSection(section);
}

// Gives all targets the same length. The dialog starts with that of the first target, counted
// inclusively: frames 100 to 129 are 30.
void EditCommand::changeObjectLength() {
    const auto targets = getTargets();
    if (targets.empty()) return;
    const Object& first = *targets.front();
    int length = static_cast<int>(std::min<std::int64_t>(std::int64_t{first.end} - first.start + 1, maxFrameLength));
    if (!askFrameLength("オブジェクトの長さを変更", length)) return;
    // An object covers at least one frame, so an answer of 0 becomes 1.
    length = std::max(length, 1);
    System::Log::info("Edit::EditCommand::changeObjectLength", "change object length num=%d length=%d",
                      static_cast<int>(targets.size()), length);
    UpdateSection section;
    Scene& current = beginFrameChange(section);
    for (const auto& target : targets) {
        undo().addObjectUpdate(target);
        current.changeObjectLength(*target, length);
    }
    edit.endUpdateSection(section);
}

// Section n runs between midpoints n - 1 and n; section 0 begins at the object's start, and the
// section numbered like the midpoint count is the last one. Higher numbers are ignored. A negative
// number skips the calculation, so the dialog starts at 0 and the number is handed to the scene as
// it is.
void EditCommand::changeSectionLength(const std::shared_ptr<Object>& target, int sectionNumber) {
    const int count = static_cast<int>(target->midpoints.size());
    if (sectionNumber > count) return;
    std::int64_t a = target->start;
    std::int64_t b = target->start;
    if (sectionNumber >= 0) {
        // With start 100 and midpoints 30 and 70, section 1 has a = 130 and b = 170, so the dialog
        // offers 40.
        if (sectionNumber > 0) a += target->midpoints[static_cast<std::size_t>(sectionNumber - 1)];
        b = sectionNumber < count ? b + target->midpoints[static_cast<std::size_t>(sectionNumber)] : target->end;
    }
    int length = static_cast<int>(std::min<std::int64_t>(b - a, maxFrameLength));
    if (!askFrameLength("区間の長さを変更", length)) return;
    length = std::max(length, 1);
    System::Log::info("Edit::EditCommand::changeSectionLength", "change section length section=%d length=%d",
                      sectionNumber, length);
    UpdateSection section;
    Scene& current = beginFrameChange(section);
    undo().addObjectUpdate(target);
    current.changeSectionLength(*target, sectionNumber, length);
    edit.endUpdateSection(section);
}

void EditCommand::changeSectionSpaceEvenly(const std::shared_ptr<Object>& target) {
    System::Log::info("Edit::EditCommand::changeSectionSpaceEvenly", "change section space evenly");
    UpdateSection section;
    beginFrameChange(section);
    section.object = nullptr; // every object listener is told
    undo().addObjectUpdate(target);
    const auto k = static_cast<std::int64_t>(target->midpoints.size());
    // In 64 bits: an object of two billion frames times its midpoint count overflows an int.
    const std::int64_t length = static_cast<std::int64_t>(target->end) - target->start + 1;
    // Multiplying before dividing keeps rounding errors from adding up. A length of 101 with two
    // midpoints gives 101 / 3 = 33 and 202 / 3 = 67, where twice the rounded 33 would give 66.
    // Without midpoints the loop does nothing.
    for (std::int64_t i = 0; i < k; ++i)
        target->midpoints[static_cast<std::size_t>(i)] = static_cast<int>(((i + 1) * length) / (k + 1));
    edit.endUpdateSection(section);
}

// Uses the selection itself rather than getTargets(), and needs at least two objects. The list is
// copied, so the loop does not depend on the selection staying the same.
void EditCommand::setGroup() {
    const auto selected = scene().selection.objects;
    if (selected.size() < 2) return;
    System::Log::info("Edit::EditCommand::setGroup", "set group object num=%d", static_cast<int>(selected.size()));
    UpdateSection section;
    begin(section);
    auto group = std::make_shared<Group>();
    group->members.max_load_factor(1.0f);
    group->members.rehash(8);
    for (const auto& member : selected) {
        undo().addObjectGroup(member);
        addObjectToGroup(*member, group);
    }
    edit.endUpdateSection(section);
}

// Takes just the targets out of their groups, each with an undo record made before the change.
// Group members that are not among the targets are not touched by this loop.
void EditCommand::clearGroup() {
    const auto targets = getTargets();
    System::Log::info("Edit::EditCommand::clearGroup", "clear group object");
    UpdateSection section;
    begin(section);
    for (const auto& target : targets) {
        undo().addObjectGroup(target);
        removeObjectFromGroup(*target);
    }
    edit.endUpdateSection(section);
}

// Builds the callback that createObject runs on a new object to hand it a file. The path is
// captured by value, so the callback does not rely on the caller's string.
EditCommand::ObjectCallback EditCommand::makeFileAssigner(const std::string& path) {
    return [path](const std::shared_ptr<Object>& target, UpdateSection& section) {
        // Done here rather than left to the end of the section, because the source is notified at
        // once and should find the layers up to date with the new object in them.
        getSectionScene(section).flushLayers();
        Effect::EditEvent event;
        event.facts = effectFacts();
        event.kind = Effect::EditEventKind::FileArrived;
        // Points to the caller's open section, so the pointer is good only for the duration of
        // this notification.
        event.section = &section;
        event.detail = path;
        target->notifyInputEffect(event); // the source may change the object; its answer is of no interest
    };
}

// Makes a scene that suits a media file and puts an object for the file at layer 0, frame 0. The
// effect and the scene values are settled before anything is created, so an unsupported file
// leaves no empty scene behind.
bool EditCommand::createSceneObjectFromFile(const std::string& path) {
    const auto effectName = Effect::EffectService::get().getEffectNameForFile(path);
    if (!effectName) {
        Event::EventService::postError(unsupportedFile);
        return false;
    }
    SceneValues values;
    // These starting values survive where the file says nothing: sound without video keeps the
    // smallest picture and a rate of 1/1, and video without sound keeps the audio rate of the
    // current scene.
    values.audioRate = scene().audioRate;
    values.rate = 1;
    values.scale = 1;
    values.width = Scene::minVideoSize;
    values.height = Scene::minVideoSize;
    auto* files = Effect::effectFileServices();
    if (files && files->isSvgFile(path)) {
        values.width = 256;
        values.height = 256;
    } else {
        // Stays empty when there are no file services or no reader opens the file; both cases are
        // refused below.
        std::optional<Effect::MediaFileFacts> facts;
        if (files) facts = files->openAnyMedia(path);
        if (!facts) {
            Event::EventService::postError(unsupportedFile);
            return false;
        }
        // A reader's values are brought into what a scene accepts; a rate it cannot state keeps 1/1.
        if (facts->hasVideo) {
            values.width = std::clamp(facts->width, Scene::minVideoSize, Scene::maxVideoSize);
            values.height = std::clamp(facts->height, Scene::minVideoSize, Scene::maxVideoSize);
            if (facts->rate > 0 && facts->scale > 0) {
                values.rate = facts->rate;
                values.scale = facts->scale;
            }
        }
        // Only the upper limit is applied here; a sample rate of zero or less counts as not stated
        // and leaves the current scene's rate.
        if (facts->hasAudio && facts->sampleRate > 0)
            values.audioRate = std::min(facts->sampleRate, Scene::maxAudioRate);
    }
    values.name = sceneNameForFile(path);
    // What is left to refuse is a name no scene can take (a line break in the file name).
    try {
        checkSceneValues(values, "Edit::EditCommand::createSceneObjectFromFile");
    } catch (const System::Exception&) {
        Event::EventService::postError(unsupportedFile);
        return false;
    }
    if (!edit.createScene(*values.name, values.width, values.height, values.rate, values.scale, values.audioRate))
        return false;
    // Must follow createScene, because the object is meant for the new scene and createObject
    // works on the current one.
    createObject(*effectName, 0, 0, makeFileAssigner(path));
    return true;
}

} // namespace Edit
