/*
 * Holds a zoom value that passes through a validator before it is stored, and steps a zoom along
 * the fixed list of levels.
 */
#include "model/frame_zoom.h"

#include <algorithm>

namespace Edit {

void FrameZoom::defaultValidator(int& zoom) {
    if (std::find(levels.begin(), levels.end(), zoom) == levels.end()) zoom = defaultZoom;
}

FrameZoom::FrameZoom() : FrameZoom(&FrameZoom::defaultValidator) {}

FrameZoom::FrameZoom(Validator validator) : validator_(std::move(validator)) { set(defaultZoom); }

void FrameZoom::set(int value) {
    // The validator gets the value by reference and may replace it, so zoom_ is stored afterwards.
    if (validator_) validator_(value);
    zoom_ = value;
}

} // namespace Edit

namespace Component {

Edit::FrameZoom stepFrameZoom(int zoom, int steps) {
    const auto& levels = Edit::FrameZoom::levels;
    const auto found = std::find(levels.begin(), levels.end(), zoom);
    // An unlisted zoom starts at -1, so one step up lands on the first level, and steps down are
    // clamped there too.
    const long long index = found == levels.end() ? -1 : found - levels.begin();
    const long long last = static_cast<long long>(levels.size()) - 1;
    Edit::FrameZoom result;
    result = levels[static_cast<std::size_t>(std::clamp<long long>(index + steps, 0, last))];
    return result;
}

} // namespace Component
