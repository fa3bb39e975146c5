/*
 * Starts the shared GPU service and converts between floats and the 16-bit halves stored in
 * RGBA16F images. Tests build an input with halfImage, which packs floats row by row, and read a
 * result with pixel, which unpacks four halves. Both address rows through the image, so padding at
 * a row's end does no harm.
 */
#include "tests/media/gpu_fixture.h"

#include <cmath>
#include <cstring>

namespace MediaTest {

Media::Direct3DService& gpu() {
    static Media::Direct3DService& service = Media::Direct3DService::acquire();
    service.start(); // the driver's start-up lines come before any test's captured log
    return service;
}

float halfToFloat(std::uint16_t half) {
    int sign = half >> 15, exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
    float value;
    if (exponent == 0) {
        // Subnormal halves have no implicit leading bit: the value is mantissa times 2^-24, and
        // zero falls out of the same formula.
        value = std::ldexp(static_cast<float>(mantissa), -24);
    } else if (exponent == 31) {
        value = mantissa ? NAN : INFINITY;
    } else {
        // Adding 1024 restores the implicit bit. For 0x3C00 the exponent is 15, so 1024 * 2^-10 =
        // 1.
        value = std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
    }
    return sign ? -value : value;
}

std::uint16_t floatToHalf(float value) {
    // Exact for the small test values (normal halves); rounds toward zero otherwise.
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    std::uint32_t sign = (bits >> 16) & 0x8000;
    // Moves the exponent from the float bias 127 to the half bias 15: 0.5 has 126, which becomes
    // 14.
    int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    std::uint32_t mantissa = (bits >> 13) & 0x3FF;
    // Values below the normal half range become zero and keep their sign.
    if (value == 0.0f || exponent <= 0) {
        return static_cast<std::uint16_t>(sign);
    }
    return static_cast<std::uint16_t>(sign | static_cast<std::uint32_t>(exponent) << 10 | mantissa);
}

std::array<float, 4> pixel(const Media::ImageBuffer& image, std::uint32_t x, std::uint32_t y) {
    const auto* row = reinterpret_cast<const std::uint16_t*>(image.row(y));
    return {halfToFloat(row[x * 4]), halfToFloat(row[x * 4 + 1]), halfToFloat(row[x * 4 + 2]),
            halfToFloat(row[x * 4 + 3])};
}

std::shared_ptr<Media::ImageBuffer> halfImage(std::uint32_t width, std::uint32_t height,
                                              const std::vector<std::array<float, 4>>& pixels) {
    auto image = Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16Float, width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(image->row(y));
        for (std::uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) {
                row[x * 4 + c] = floatToHalf(pixels[y * width + x][c]);
            }
        }
    }
    return image;
}

} // namespace MediaTest
