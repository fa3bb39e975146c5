/*
 * Gives the effect tests one started GPU service with its shared draw resources, and carries pixel
 * values between GPU images and plain floats. Reading and writing both work on a CPU copy from
 * readBack and branch on its format: a depth image holds one float per pixel, and all else must be
 * half floats with four channels. The two half conversions undo each other for normal halves, so a
 * value written by writePixel can be compared exactly after readPixels.
 */
#include "tests/effect/gpu_support.h"

#include "media/image_buffer.h"
#include "media/texture_image.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace EffectTest {
namespace {

// A normal half is (1024 + mantissa) x 2^(exponent - 25): 0x3E00 has exponent 15 and mantissa 512,
// so 1536 / 1024 = 1.5. With exponent 0 there is no hidden bit, and the mantissa counts steps of
// 2^-24.
float halfToFloat(std::uint16_t half) {
    const int sign = half >> 15, exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
    return sign ? -value : value;
}

void checkFormat(const Media::ImageBuffer& image) {
    if (image.format != Media::DxgiFormat::R16G16B16A16Float)
        throw std::logic_error("the test helpers read and write half-float images only");
}

} // namespace

// Exact for the normal halves the tests use.
std::uint16_t floatToHalf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const std::uint32_t sign = (bits >> 16) & 0x8000;
    const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    const std::uint32_t mantissa = (bits >> 13) & 0x3FF;
    // A value below 2^-14 has no normal half and becomes a zero that keeps its sign.
    if (value == 0.0f || exponent <= 0) return static_cast<std::uint16_t>(sign);
    return static_cast<std::uint16_t>(sign | static_cast<std::uint32_t>(exponent) << 10 | mantissa);
}

Media::Direct3DService& gpu() {
    static Media::Direct3DService& service = Media::Direct3DService::acquire();
    service.start(); // the driver's start-up lines come before any test's captured log
    return service;
}

Media::DrawResources& drawResources() {
    // Starts the service before the draw resources are first acquired.
    gpu();
    static Media::DrawResources& resources = Media::DrawResources::acquire();
    return resources;
}

Pixels readPixels(Media::TextureImage& image) {
    auto cpu = image.readBack("EffectTest::readPixels");
    if (cpu->format == Media::DxgiFormat::R32Float) {
        Pixels pixels{static_cast<int>(cpu->width), static_cast<int>(cpu->height), {}};
        for (std::uint32_t y = 0; y < cpu->height; ++y)
            for (std::uint32_t x = 0; x < cpu->width; ++x)
                pixels.values.push_back({reinterpret_cast<const float*>(cpu->row(y))[x], 0, 0, 0});
        return pixels;
    }
    checkFormat(*cpu);
    Pixels pixels{static_cast<int>(cpu->width), static_cast<int>(cpu->height), {}};
    for (std::uint32_t y = 0; y < cpu->height; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(cpu->row(y));
        for (std::uint32_t x = 0; x < cpu->width; ++x)
            pixels.values.push_back({halfToFloat(row[x * 4]), halfToFloat(row[x * 4 + 1]), halfToFloat(row[x * 4 + 2]),
                                     halfToFloat(row[x * 4 + 3])});
    }
    return pixels;
}

void writePixel(Media::TextureImage& image, int x, int y, const Rgba& value) {
    // The whole image is read back, changed in one place and uploaded again, which keeps its other
    // pixels. x and y must lie inside the image.
    auto cpu = image.readBack("EffectTest::writePixel");
    if (cpu->format == Media::DxgiFormat::R32Float) {
        reinterpret_cast<float*>(cpu->row(static_cast<std::uint32_t>(y)))[x] = value[0];
    } else {
        checkFormat(*cpu);
        auto* row = reinterpret_cast<std::uint16_t*>(cpu->row(static_cast<std::uint32_t>(y)));
        for (int c = 0; c < 4; ++c) row[x * 4 + c] = floatToHalf(value[static_cast<std::size_t>(c)]);
    }
    image.upload(*cpu, "EffectTest::writePixel");
}

} // namespace EffectTest
