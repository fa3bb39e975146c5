#pragma once
// A frame handed to the clipboard: plain pixel rows, so that the clipboard does not depend on the
// image classes of the drawing services (their CPU image converts itself into this form).
#include <cstdint>
#include <vector>

namespace System {

struct ClipboardImage {
    int width = 0;
    int height = 0;
    // height rows of width pixels, top row first, 4 bytes per pixel in the order B, G, R, A,
    // colour premultiplied by alpha; no padding between rows.
    std::vector<std::uint8_t> pixels;
};

} // namespace System
