#pragma once
// Frame numbers of objects are ints from 0 to maxFrame. Edits that move or lengthen objects compute
// in 64 bits and check the result here before anything changes, so that a shift near the top of
// the range is refused instead of wrapping around.
#include <climits>
#include <cstdint>

namespace Edit {

inline constexpr std::int64_t maxFrame = INT_MAX;

// Throws "frame number out of range." with the frames as note unless 0 <= start <= end <= maxFrame.
void checkFrameSpan(std::int64_t start, std::int64_t end, const char* place);
// The frame as an int after the same check.
int checkedFrame(std::int64_t frame, const char* place);

} // namespace Edit
