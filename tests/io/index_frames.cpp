/*
 * Reads a frame number back from a flat picture: frameShown takes red and green from the centre
 * pixel, converting YUY2 first, and frameOfColour finds their place in the 16-wide grid.
 */
#include "tests/io/index_frames.h"

#include <cmath>

namespace TestSupport {

int frameShown(const Media::ImageBuffer& image, bool fullRange) {
    double r = 0, g = 0;
    // An even x starts a YUY2 pair, whose bytes are Y, U, Y, V.
    std::uint32_t x = image.width / 2 & ~1u, y = image.height / 2;
    const std::uint8_t* pixel = image.row(y);
    if (image.format == Media::DxgiFormat::Yuy2) {
        pixel += x * 2;
        double luma = pixel[0], u = pixel[1] - 128.0, v = pixel[3] - 128.0;
        if (fullRange) {
            r = luma + 1.402 * v;
            g = luma - 0.344136 * u - 0.714136 * v;
        } else {
            luma = (luma - 16.0) * 255.0 / 219.0;
            r = luma + 1.402 * 255.0 / 224.0 * v;
            g = luma - (0.344136 * u + 0.714136 * v) * 255.0 / 224.0;
        }
    } else {
        pixel += x * 4;
        r = pixel[2];
        g = pixel[1];
    }
    return frameOfColour(r, g);
}

int frameOfColour(double red, double green) {
    // Red 40 and green 24 give column 2, row 1, frame 18. Red 48 rounds to column 3, is 8 off its
    // 56 and gives -1.
    long column = std::lround((red - 8) / 16), row = std::lround((green - 8) / 16);
    if (column < 0 || column > 15 || row < 0 || std::fabs(red - (column * 16 + 8)) > 6 ||
        std::fabs(green - (row * 16 + 8)) > 6)
        return -1;
    return static_cast<int>(row * 16 + column);
}

} // namespace TestSupport
