#pragma once
// JPEG in memory through turbojpeg. Failures raise at the caller's place, naming the turbojpeg
// call that failed and its message. A damaged file fails rather than showing a half-grey picture.
#include "media/image_buffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Media {

class JpegReader {
public:
    // Reads the header of the JPEG held in `bytes`, which must outlive the reader.
    JpegReader(std::string_view bytes, std::string_view place);
    ~JpegReader();
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    // CMYK and YCCK files, which turbojpeg cannot turn into RGB.
    bool isCmyk() const { return cmyk_; }
    // The pixels as 8-bit RGBA, alpha 255 (format 28).
    std::shared_ptr<ImageBuffer> decode();

private:
    void* handle_ = nullptr;
    std::string_view bytes_;
    std::string_view place_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool cmyk_ = false;
};

// The JPEG file of width x height pixels of 32-bit B, G, R, X rows `stride` bytes apart, with
// 4:2:0 chroma, quality 1..100, marked as 72 DPI.
std::string encodeJpeg(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                       int quality, std::string_view place);

} // namespace Media
