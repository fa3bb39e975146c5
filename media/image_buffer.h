#pragma once
// A CPU image in one DXGI format: rows top to bottom, each row starting 32-byte aligned with a
// pitch that is a multiple of 32 bytes. Shared through std::shared_ptr.
#include "foundation/aligned_buffer.h"
#include "media/dxgi_format.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace System {
class KeptMemory;
}

namespace Media {

// The 40-byte bitmap header that plug-ins and the clipboard exchange with CPU images.
struct BitmapInfoHeader {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0; // positive: bottom-up rows for the formats that flip
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0; // 0 = uncompressed RGB, else a four-character code
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

constexpr std::uint32_t fourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}

class ImageBuffer {
public:
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pitch = 0;
    DxgiFormat format = DxgiFormat::Unknown;
    System::AlignedBuffer data;

    // A new image with the default pitch, all bytes zero.
    static std::shared_ptr<ImageBuffer> create(DxgiFormat format, std::uint32_t width, std::uint32_t height);
    // An empty image on a block taken from the kept memory (see System::KeptMemory::take), which
    // gets the block back when the last holder lets the image go, on any thread.
    static std::shared_ptr<ImageBuffer> onKeptMemory(const std::shared_ptr<System::KeptMemory>& memory,
                                                     std::uint32_t bytes, std::size_t spares);
    // Bytes per pixel of a CPU format; throws "image format not supported." at `place`.
    static unsigned bytesPerPixel(DxgiFormat format, std::string_view place);
    // width x bytes per pixel rounded up to 32.
    static std::uint32_t defaultPitch(DxgiFormat format, std::uint32_t width, std::string_view place);

    // Sets the size; pitch 0 takes the default pitch. Grows the data to height x pitch.
    void getDefaultPitchSize(std::uint32_t width, std::uint32_t height, std::uint32_t pitch);

    std::uint8_t* row(std::uint32_t y) { return data.data() + static_cast<std::size_t>(y) * pitch; }
    const std::uint8_t* row(std::uint32_t y) const { return data.data() + static_cast<std::size_t>(y) * pitch; }

    static void getBitmapInfoHeader(BitmapInfoHeader& header, DxgiFormat format, std::uint32_t width,
                                    std::uint32_t height);
    // Copy between this image and bitmap rows of the header's bit depth (rows padded to 4 bytes).
    // A bit depth that does not match this image's format, or a size other than the image's,
    // clears the image (from) or writes nothing (to).
    void copyFromBitmap(const BitmapInfoHeader& header, const void* rows);
    void copyToBitmap(const BitmapInfoHeader& header, void* rows) const;
};

} // namespace Media
