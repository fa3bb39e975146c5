#pragma once
// Small image files built byte by byte, so that the tests control every header field: PNG of any
// colour type and depth (stored deflate blocks), BMP and GIF.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

struct PngSpec {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 8;
    int colorType = 6; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    std::vector<std::uint8_t> pixels; // packed rows without filter bytes
    std::vector<std::uint8_t> palette; // RGB triples (PLTE)
    std::vector<std::uint8_t> transparency; // tRNS as stored
};

inline PngSpec pngSpec(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                       std::vector<std::uint8_t> pixels = {}, std::vector<std::uint8_t> palette = {},
                       std::vector<std::uint8_t> transparency = {}) {
    return {width, height, bitDepth, colorType, std::move(pixels), std::move(palette), std::move(transparency)};
}

// A whole PNG file; `withImageData` false leaves out the IDAT chunk (a header-only file).
std::string pngFile(const PngSpec& spec, bool withImageData = true);

// A 24-bit bottom-up BMP of RGB triples given top row first; `rows` 0 writes no pixels.
std::string bmpFile(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgbTopDown,
                    bool withPixels = true);

// A GIF of several frames of the same size, each frame given as indices into a 4-colour table.
std::string gifFile(std::uint16_t width, std::uint16_t height, const std::uint8_t (&palette)[12],
                    const std::vector<std::vector<std::uint8_t>>& frames);

} // namespace TestSupport
