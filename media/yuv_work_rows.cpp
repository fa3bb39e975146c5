#include "media/yuv_work_rows.h"

#include "foundation/kept_memory.h"
#include "media/yuv_rows.h"

#include <memory>

namespace Media {
namespace {

// Half-float images kept between pictures for the rows converted on the processor: a new buffer
// of a frame's size would fault its pages in again for every frame.
class KeptHalfImages {
public:
    // Rows that come back here when their last user lets them go; `spares` more are made ready
    // beside the conversion while none come back.
    std::shared_ptr<ImageBuffer> takeShared(std::uint32_t width, std::uint32_t height, std::size_t spares) {
        constexpr auto format = DxgiFormat::R16G16B16A16Float;
        const std::uint32_t bytes = ImageBuffer::defaultPitch(format, width, "Media::KeptHalfImages") * height;
        auto image = ImageBuffer::onKeptMemory(memory_, bytes, spares);
        image->format = format;
        image->getDefaultPitchSize(width, height, 0);
        return image;
    }

private:
    // Rows converted at once wait for their work images' first use.
    static constexpr std::size_t keptCount = 4;
    static constexpr std::size_t preparerCount = 2;
    std::shared_ptr<System::KeptMemory> memory_ = System::KeptMemory::create(keptCount, preparerCount);
};

KeptHalfImages& keptHalfImages() {
    // Never destroyed: a work image let go at exit still hands its rows back.
    static auto* images = new KeptHalfImages;
    return *images;
}

class YuvRowsOnUse final : public RowsOnUse {
public:
    YuvRowsOnUse(std::shared_ptr<const ImageBuffer> picture, const YuvConversionBlock& block)
        : RowsOnUse(DxgiFormat::R16G16B16A16Float, picture->width, picture->height),
          picture_(std::move(picture)),
          block_(block) {}

    void writeRows(ImageBuffer& image, std::uint32_t first, std::uint32_t end, std::uint32_t imageRow) const override {
        YuvRows::convertRows(*picture_, block_, image, first, end, imageRow);
    }

private:
    std::shared_ptr<const ImageBuffer> picture_;
    YuvConversionBlock block_;
};

} // namespace

std::shared_ptr<ImageBuffer> yuvRowsFor(const ImageBuffer& picture, const YuvConversionBlock& block) {
    auto rows = keptHalfImages().takeShared(picture.width, picture.height, 2);
    YuvRows::convert(picture, block, *rows);
    return rows;
}

std::shared_ptr<const RowsOnUse> yuvRowsOnUse(std::shared_ptr<const ImageBuffer> picture,
                                              const YuvConversionBlock& block) {
    return std::make_shared<YuvRowsOnUse>(std::move(picture), block);
}

} // namespace Media
