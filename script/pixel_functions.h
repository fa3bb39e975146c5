#pragma once
// The pixel values of the "obj" functions that read and write single pixels of the object image
// or the frame (pixeloption, getpixel, putpixel, copypixel; declared with the function table).
// Reads go through a CPU copy of the image that the instance keeps across calls; writes run one
// built-in compute shader dispatch per pixel.
#include "script/script_function_table.h"

#include <array>
#include <cstdint>

namespace Plugin {

namespace PixelValues {
// "rgb" 1, "yc" 2, any other text 0.
int typeOf(const char* name, std::size_t size);
// Y, Cb, Cr, A on the 0..4096 scale of straight 8-bit R, G, B, A.
std::array<std::int64_t, 4> toYc(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
// Straight r, g, b, a of Y, Cb, Cr, A on the 0..4096 scale, each channel / 255 and not clamped.
std::array<float, 4> fromYc(std::int64_t y, std::int64_t cb, std::int64_t cr, std::int64_t a);
} // namespace PixelValues

} // namespace Plugin
