#pragma once
// Movies whose frames tell their own number: frame N of the index-colour pattern is flat, with red
// mod(N,16)*16+8, green trunc(N/16)*16+8 and blue 128 (64 x 48, 30 frames per second, 4 seconds).
#include "media/image_buffer.h"

#include <string>

namespace TestSupport {

inline const std::string indexPattern =
    "color=black:s=64x48:r=30:d=4,format=rgb24,geq=r='mod(N,16)*16+8':g='trunc(N/16)*16+8':b=128";

// The frame number the picture's centre shows after a BT.601 conversion (YUY2 in limited range, or
// in full range for JPEG-coded sources), or -1 when its colour is more than 6 off every frame's.
int frameShown(const Media::ImageBuffer& image, bool fullRange = false);
// The frame number of a red and green, or -1 when they are more than 6 off every frame's.
int frameOfColour(double red, double green);

} // namespace TestSupport
