/*
 * Refuses frame spans that would not fit the int range, and narrows a single frame only after it
 * passes as a span of length zero, so 2147483648 throws instead of wrapping.
 */
#include "model/frame_check.h"

#include "foundation/exception.h"

namespace Edit {

void checkFrameSpan(std::int64_t start, std::int64_t end, const char* place) {
    if (start < 0 || end < start || end > maxFrame)
        throw System::buildFormattedException(place, "frame number out of range.", "frame=%lld..%lld (0 to %lld)",
                                              static_cast<long long>(start), static_cast<long long>(end),
                                              static_cast<long long>(maxFrame));
}

int checkedFrame(std::int64_t frame, const char* place) {
    checkFrameSpan(frame, frame, place);
    return static_cast<int>(frame);
}

} // namespace Edit
