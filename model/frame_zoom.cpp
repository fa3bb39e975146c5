#include "model/frame_zoom.h"

#include <algorithm>

namespace Edit {

void FrameZoom::defaultValidator(int& zoom) {
    if (std::find(levels.begin(), levels.end(), zoom) == levels.end()) zoom = defaultZoom;
}

FrameZoom::FrameZoom() : FrameZoom(&FrameZoom::defaultValidator) {}

FrameZoom::FrameZoom(Validator validator) : validator_(std::move(validator)) { set(defaultZoom); }

void FrameZoom::set(int value) {
    if (validator_) validator_(value);
    zoom_ = value;
}

} // namespace Edit
