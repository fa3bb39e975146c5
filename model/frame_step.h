#pragma once
// Frame counts from the texts users type: cursor steps ("5f", "1.5") and frame rates in frames
// per second turned back into a rate/scale pair.

#include <optional>
#include <string_view>

namespace Edit {

// A cursor step typed as text: digits followed by "f" count frames; otherwise the text is seconds
// ("1", "1.5", "30") turned into frames at rate / scale, rounded half away from zero (a result
// beyond the int range counts as 0). Nothing for text that does not match
// "^([0-9]+)([.]?[0-9]+|f)?$" or whose number does not fit.
std::optional<int> parseFrameStep(std::string_view text, int rate, int scale);

// The rate/scale pair of a frame rate: the first "system.conf" [FrameRate] line whose key equals
// the value exactly, else value × 1000000 over 1000000 reduced by tens (29.97 gives 2997/100).
void setFrameRateValue(int& rate, int& scale, double framesPerSecond);

} // namespace Edit
