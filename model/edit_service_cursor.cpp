// The cursor moves of the player controls: to a typed time and to the points of the focus object.
#include "model/edit_service.h"

#include "model/object.h"
#include "model/scene.h"

namespace Edit {

namespace {

// Point 0 is the start and point i is midpoints[i - 1], so i may be at most midpoints.size(). The
// end is no point here: with start 10, midpoints 20 and 30 and end 40, i = 2 gives 30.
int pointFrame(const Object& object, int i) { return i == 0 ? object.start : object.start + object.midpoints[i - 1]; }

} // namespace

std::optional<int> findNextPoint(const Object& object, int frame) {
    if (frame < object.start) return object.start;
    const int i = findSectionIndex(object, frame);
    // With midpoints 20 and 30, a frame in section 0 leads to 20; section 2 is the last and has no
    // midpoint ahead, so it falls through to the end.
    if (i < static_cast<int>(object.midpoints.size())) return pointFrame(object, i + 1);
    if (frame == object.end) return std::nullopt;
    return object.end;
}

std::optional<int> findPrevPoint(const Object& object, int frame) {
    if (frame > object.end) return object.end;
    // Before the start the only point that way is the start itself.
    if (frame < object.start) return object.start;
    const int i = findSectionIndex(object, frame);
    const int first = pointFrame(object, i);
    // Inside a section its own first point comes first: with start 10 and midpoint 20, frame 25
    // leads to 20, and frame 20 itself leads on to 10.
    if (first < frame) return first;
    if (i == 0) return std::nullopt;
    return pointFrame(object, i - 1);
}

std::function<bool(const Object&)> isSectionSplitFrame(int frame) {
    return [frame](const Object& object) { return object.canSplitSectionAt(frame); };
}

std::function<bool(const Object&)> isSectionPointFrame(int frame) {
    return [frame](const Object& object) {
        // Frames outside the object are refused before the section lookup.
        if (frame < object.start || frame > object.end) return false;
        return pointFrame(object, findSectionIndex(object, frame)) == frame && object.canAddSection(frame);
    };
}

void EditService::moveCursorToTime() {
    if (!seams.frameLengthDialog) return;
    EditSeams::FrameLength length{currentScene_->cursorFrame, currentScene_->getRate(), currentScene_->getScale()};
    // The cursor moves only when the dialog returns true, to the value then held in length.frames.
    if (!seams.frameLengthDialog("指定時間に移動", length)) return;
    setCurrentFrame(length.frames);
}

void EditService::moveCursorToNextSection() {
    const auto& focus = currentScene_->focusObject;
    if (!focus) return;
    if (auto target = findNextPoint(*focus, currentScene_->cursorFrame)) setCurrentFrame(*target);
}

void EditService::moveCursorToPrevSection() {
    const auto& focus = currentScene_->focusObject;
    if (!focus) return;
    const auto target = findPrevPoint(*focus, currentScene_->cursorFrame);
    if (target && *target != currentScene_->cursorFrame) setCurrentFrame(*target);
}

} // namespace Edit
