#pragma once
// The GPU service and the shared draw states for the framework's tests: made once, on llvmpipe
// through EGL, and kept until the program ends. And small helpers to fill and read images.
#include "media/direct3d_instance.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Media {
class TextureImage;
}

namespace EffectTest {

using Rgba = std::array<float, 4>;

Media::Direct3DService& gpu();
Media::DrawResources& drawResources();

// Every pixel of an image in the working format (half floats) or of a depth image (one float, in
// the first value), rows top first.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<Rgba> values;
    const Rgba& at(int x, int y) const { return values[static_cast<std::size_t>(y * width + x)]; }
};
Pixels readPixels(Media::TextureImage& image);
// A float as a half float, cut toward zero (exact for the halves the tests use).
std::uint16_t floatToHalf(float value);
// Sets one pixel of an image in the working format or of a depth image, the rest unchanged.
void writePixel(Media::TextureImage& image, int x, int y, const Rgba& value);

} // namespace EffectTest
