#include "media/image_buffer.h"

#include "foundation/exception.h"
#include "foundation/kept_memory.h"
#include "media/internal/gl_format.h"

#include <algorithm>
#include <cstring>

namespace Media {
namespace {

struct BitmapLayout {
    DxgiFormat format;
    std::uint16_t bitCount;
    std::uint32_t compression;
    bool flipped; // bitmap rows bottom-up
    unsigned bitmapBytes; // bytes per pixel in the bitmap
};

constexpr BitmapLayout layouts[] = {
    {DxgiFormat::R16G16B16A16Float, 64, fourCC('H', 'F', '6', '4'), false, 8},
    {DxgiFormat::R16G16B16A16Unorm, 64, fourCC('P', 'A', '6', '4'), false, 8},
    {DxgiFormat::R16G16B16A16Snorm, 48, fourCC('Y', 'C', '4', '8'), false, 6},
    {DxgiFormat::B8G8R8A8Unorm, 32, 0, true, 4},
    {DxgiFormat::B8G8R8X8Unorm, 24, 0, true, 3},
    {DxgiFormat::Yuy2, 16, fourCC('Y', 'U', 'Y', '2'), false, 2},
};

const BitmapLayout* layoutFor(DxgiFormat format) {
    for (const BitmapLayout& layout : layouts) {
        if (layout.format == format) {
            return &layout;
        }
    }
    return nullptr;
}

// The layout that pairs the header's bit count with the image's format, or nullptr.
// The bitmap's size must be the image's too: the rows are as long and as many as the header says,
// so any other size would read or write past them.
const BitmapLayout* matchingLayout(const BitmapInfoHeader& header, DxgiFormat format, std::uint32_t width,
                                   std::uint32_t height) {
    const BitmapLayout* layout = layoutFor(format);
    bool sameSize = header.width >= 0 && header.height >= 0 && static_cast<std::uint32_t>(header.width) == width &&
                    static_cast<std::uint32_t>(header.height) == height;
    return layout && layout->bitCount == header.bitCount && sameSize ? layout : nullptr;
}

std::size_t bitmapPitch(std::uint32_t width, unsigned bytes) {
    return (static_cast<std::size_t>(width) * bytes + 3) / 4 * 4;
}

// The pixels a row carries: YUY2 packs two pixels into one unit of luma, blue and luma, red
// difference, so an odd last pixel's unit is whole too (its red difference lies past 2 x width).
std::uint32_t rowPixels(DxgiFormat format, std::uint32_t width, std::size_t pitch) {
    const std::uint32_t whole = (width + 1) / 2 * 2;
    return format == DxgiFormat::Yuy2 && pitch >= static_cast<std::size_t>(whole) * 2 ? whole : width;
}

// Copies one row between the image and the bitmap. The image has `imageBytes` per pixel, the
// bitmap `bitmapBytes`; a shorter bitmap pixel drops the last component (a zero on the way in).
void convertRow(const std::uint8_t* from, std::uint8_t* to, std::uint32_t width, unsigned fromBytes, unsigned toBytes) {
    if (fromBytes == toBytes) {
        std::memcpy(to, from, static_cast<std::size_t>(width) * fromBytes);
        return;
    }
    // The 32-bit <-> 24-bit rows of video files, byte by byte: a library copy per pixel would
    // cost more than the copy itself.
    if (fromBytes == 4 && toBytes == 3) {
        for (std::uint32_t x = 0; x < width; ++x, from += 4, to += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
        return;
    }
    if (fromBytes == 3 && toBytes == 4) {
        for (std::uint32_t x = 0; x < width; ++x, from += 3, to += 4) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 0;
        }
        return;
    }
    unsigned common = std::min(fromBytes, toBytes);
    for (std::uint32_t x = 0; x < width; ++x) {
        std::memcpy(to + x * toBytes, from + x * fromBytes, common);
        if (toBytes > common) {
            std::memset(to + x * toBytes + common, 0, toBytes - common);
        }
    }
}

} // namespace

unsigned ImageBuffer::bytesPerPixel(DxgiFormat format, std::string_view place) {
    const GlFormat* entry = findGlFormat(format);
    if (!entry || entry->cpuBytesPerPixel == 0) {
        throw System::buildFormattedException(place, "image format not supported.", "dxgi format = %d",
                                              static_cast<int>(toNumber(format)));
    }
    return entry->cpuBytesPerPixel;
}

std::uint32_t ImageBuffer::defaultPitch(DxgiFormat format, std::uint32_t width, std::string_view place) {
    return (width * bytesPerPixel(format, place) + 31) / 32 * 32;
}

std::shared_ptr<ImageBuffer> ImageBuffer::create(DxgiFormat format, std::uint32_t width, std::uint32_t height) {
    auto image = std::make_shared<ImageBuffer>();
    image->format = format;
    image->getDefaultPitchSize(width, height, 0);
    // The allocator leaves new memory as it found it; a new image starts all zero.
    std::memset(image->data.data(), 0, image->data.size());
    return image;
}

std::shared_ptr<ImageBuffer> ImageBuffer::onKeptMemory(const std::shared_ptr<System::KeptMemory>& memory,
                                                       std::uint32_t bytes, std::size_t spares) {
    auto image = std::make_unique<ImageBuffer>();
    image->data = memory->take(bytes, spares);
    return std::shared_ptr<ImageBuffer>(image.release(), [memory](ImageBuffer* done) {
        memory->give(std::move(done->data));
        delete done;
    });
}

void ImageBuffer::getDefaultPitchSize(std::uint32_t newWidth, std::uint32_t newHeight, std::uint32_t newPitch) {
    width = newWidth;
    height = newHeight;
    pitch = newPitch != 0 ? newPitch : defaultPitch(format, newWidth, "Media::ImageBuffer::getDefaultPitchSize");
    data.allocMemory(height * pitch);
}

void ImageBuffer::getBitmapInfoHeader(BitmapInfoHeader& header, DxgiFormat format, std::uint32_t width,
                                      std::uint32_t height) {
    const BitmapLayout* layout = layoutFor(format);
    if (!layout) {
        throw System::buildFormattedException("Media::ImageBuffer::getBitmapInfoHeader", "image format not supported.",
                                              "dxgi format = %d", static_cast<int>(toNumber(format)));
    }
    header = BitmapInfoHeader{};
    header.width = static_cast<std::int32_t>(width);
    header.height = static_cast<std::int32_t>(height);
    header.bitCount = layout->bitCount;
    header.compression = layout->compression;
    header.sizeImage = static_cast<std::uint32_t>(bitmapPitch(width, layout->bitmapBytes) * height);
}

void ImageBuffer::copyFromBitmap(const BitmapInfoHeader& header, const void* rows) {
    const BitmapLayout* layout = matchingLayout(header, format, width, height);
    if (!layout) {
        std::memset(data.data(), 0, data.size());
        return;
    }
    unsigned imageBytes = bytesPerPixel(format, "Media::ImageBuffer::copyFromBitmap");
    std::size_t sourcePitch = bitmapPitch(width, layout->bitmapBytes);
    const std::uint32_t pixels = rowPixels(format, width, pitch);
    const auto* source = static_cast<const std::uint8_t*>(rows);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint32_t sourceRow = layout->flipped ? height - 1 - y : y;
        convertRow(source + sourceRow * sourcePitch, row(y), pixels, layout->bitmapBytes, imageBytes);
    }
}

void ImageBuffer::copyToBitmap(const BitmapInfoHeader& header, void* rows) const {
    const BitmapLayout* layout = matchingLayout(header, format, width, height);
    if (!layout) {
        return;
    }
    unsigned imageBytes = bytesPerPixel(format, "Media::ImageBuffer::copyToBitmap");
    std::size_t targetPitch = bitmapPitch(width, layout->bitmapBytes);
    const std::uint32_t pixels = rowPixels(format, width, pitch);
    auto* target = static_cast<std::uint8_t*>(rows);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint32_t targetRow = layout->flipped ? height - 1 - y : y;
        std::uint8_t* out = target + targetRow * targetPitch;
        convertRow(row(y), out, pixels, imageBytes, layout->bitmapBytes);
        // Row padding is part of the bitmap: keep it defined.
        std::size_t used = static_cast<std::size_t>(pixels) * layout->bitmapBytes;
        std::memset(out + used, 0, targetPitch - used);
    }
}

} // namespace Media
