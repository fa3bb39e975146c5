#pragma once
// PNG in memory through libpng. Failures raise at the caller's place, naming the libpng call that
// failed and libpng's own message.
#include "media/image_buffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Media {

class PngReader {
public:
    // Reads the header of the PNG held in `bytes`, which must outlive the reader.
    PngReader(std::string_view bytes, std::string_view place);
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    std::uint32_t width() const;
    std::uint32_t height() const;
    // The pixels as 8-bit RGBA with straight alpha (format 28): palettes, grey, transparency
    // chunks and 16-bit samples are all turned into that. Only once per reader.
    std::shared_ptr<ImageBuffer> decode();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Fills one row of the file's pixels: 4 bytes (R, G, B, straight A) or 3 bytes (R, G, B) each.
using PngRowSource = std::function<void(std::uint32_t y, std::uint8_t* row)>;

// The PNG file of width x height 8-bit RGBA or RGB pixels, marked as 72 DPI.
std::string encodePng(std::uint32_t width, std::uint32_t height, bool alpha, const PngRowSource& rows,
                      std::string_view place);

} // namespace Media
