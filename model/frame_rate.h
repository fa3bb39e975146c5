#pragma once
// Frames per second of a rate/scale pair.

namespace Edit {

// Throws "invalid frame rate." unless rate and scale are both positive; project and exchange
// files carry these numbers, and a zero would divide by zero wherever a scene's time is shown.
void checkFrameRate(int rate, int scale, const char* place);

// The key of the "system.conf" [FrameRate] line whose value names this pair (so 30000/1001 can
// read 29.97), else rate / scale. Throws "invalid frame rate." for a non-positive rate or scale.
double getFrameRateValue(int rate, int scale);

} // namespace Edit
