#include "media/resource_convert.h"

#include "foundation/exception.h"
#include "media/yuv_rows.h"
#include "media/yuv_work_rows.h"
#include "platform/gl/gl_calls.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace Media {
namespace {

constexpr const char* convertPlace = "Media::ResourceConvert::convert";

[[noreturn]] void unsupported(DxgiFormat source, DxgiFormat target) {
    throw System::buildFormattedException(convertPlace, "unsupported convert format.", "DXGI format %d -> %d",
                                          static_cast<int>(toNumber(source)), static_cast<int>(toNumber(target)));
}

bool isConvertibleSource(DxgiFormat format) {
    switch (format) {
    case DxgiFormat::R16G16B16A16Float:
    case DxgiFormat::R16G16B16A16Unorm:
    case DxgiFormat::R16G16B16A16Snorm:
    case DxgiFormat::R8G8B8A8Unorm:
    case DxgiFormat::B8G8R8A8Unorm:
    case DxgiFormat::B8G8R8X8Unorm:
    case DxgiFormat::Yuy2: return true;
    default: return false;
    }
}

// A YUY2 picture of odd width whose rows do not hold the whole last pair (or whose pitch is not
// a whole number of pairs) is copied into rows that do, the missing bytes taken from the last
// pixel, so that the upload never reads past a row.
std::shared_ptr<ImageBuffer> wholePairs(const ImageBuffer& image) {
    std::uint32_t pairBytes = (image.width + 1) / 2 * 4;
    if (image.pitch % 4 == 0 && image.pitch >= pairBytes) {
        return nullptr;
    }
    auto copy = ImageBuffer::create(DxgiFormat::Yuy2, image.width, image.height);
    std::uint32_t bytes = std::min(image.pitch, pairBytes);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = copy->row(y);
        std::memcpy(row, image.row(y), bytes);
        if (image.width % 2 == 1) {
            std::uint8_t* last = row + (image.width - 1) * 2; // Y, U of the lone last pixel
            last[2] = last[0];
            if (bytes < pairBytes) {
                last[3] = 128; // no V stored: neutral chroma
            }
        }
    }
    return copy;
}

} // namespace

void requireWorkPixelFormat(DxgiFormat format, std::string_view place) {
    if (format != DxgiFormat::R16G16B16A16Float) {
        throw System::buildFormattedException(
            "Media::Direct3DService::Direct3DService", "unsupported pixel format.",
            "PixelFormat = %d; only 10 (DXGI_FORMAT_R16G16B16A16_FLOAT) is supported.\n%s",
            static_cast<int>(toNumber(format)), std::string(place));
    }
}

void ResourceConvert::convert(const ImageBuffer& image, ResourceBuffer& target, const YuvColorSetting& setting,
                              std::shared_ptr<const ImageBuffer> held) {
    if (!isConvertibleSource(image.format) || target.format != DxgiFormat::R16G16B16A16Float) {
        unsupported(image.format, target.format);
    }
    std::uint32_t width = std::min(image.width, ResourceBuffer::maxSide);
    std::uint32_t height = std::min(image.height, ResourceBuffer::maxSide);
    // YUY2 pictures are converted on the processor and uploaded as the work image's own texels: no
    // texture of the picture and no conversion pass. The rows reproduce the software rasteriser's
    // arithmetic, and only there does a full-frame pass cost more than the rows and their larger
    // upload: another GPU converts the picture itself.
    // The rows are uploaded on the work image's first use: a picture copied whole into a frame is
    // uploaded into the frame alone. A held picture is converted only then, band by band beside the
    // upload; any other is converted now, before the GPU lock is taken.
    std::shared_ptr<ImageBuffer> rows;
    std::shared_ptr<const RowsOnUse> rowsOnUse;
    if (image.format == DxgiFormat::Yuy2 && width == image.width && height == image.height && width != 0 &&
        height != 0 && YuvRows::available() && service.rasterisesOnProcessor()) {
        const YuvConversionBlock& block = YUVformat::inputBlock(setting, height, false);
        if (held) {
            rowsOnUse = yuvRowsOnUse(std::move(held), block);
        } else {
            rows = yuvRowsFor(image, block);
        }
    }
    auto lock = service.lock();
    if (rows || rowsOnUse) {
        // Every texel is owed to the first use, and a reader on the processor takes them from
        // there: the texture waits for a use on the GPU, which may never come.
        target.width = width;
        target.height = height;
        target.createTextureOnFirstUse();
    } else if (target.width != width || target.height != height || !target.hasTexture()) {
        target.width = width;
        target.height = height;
        target.createTexture2D();
    }
    if (rows) {
        target.uploadOnFirstUse(std::move(rows), convertPlace);
        return;
    }
    if (rowsOnUse) {
        target.uploadOnFirstUse(std::move(rowsOnUse), convertPlace);
        return;
    }
    if (width == 0 || height == 0) {
        return;
    }
    if (width != image.width || height != image.height) {
        unsupported(image.format, target.format);
    }

    std::shared_ptr<ImageBuffer> repacked = image.format == DxgiFormat::Yuy2 ? wholePairs(image) : nullptr;
    const ImageBuffer& pixels = repacked ? *repacked : image;
    auto source = makeResourceBuffer(width, height, image.format);
    source->upload(pixels, convertPlace);

    ConstantBufferCommon constants;
    switch (image.format) {
    case DxgiFormat::R16G16B16A16Float:
    case DxgiFormat::R16G16B16A16Unorm: shaders.image(Shader::Copy).draw(target, *source, nullptr); break;
    case DxgiFormat::R16G16B16A16Snorm:
        constants.create(&YUVformat::inputBlock(setting, height, true), sizeof(YuvConversionBlock));
        shaders.image(Shader::YuvToRgb).drawSourceWithConstants(target, *source, &constants, nullptr);
        break;
    case DxgiFormat::Yuy2:
        constants.create(&YUVformat::inputBlock(setting, height, false), sizeof(YuvConversionBlock));
        shaders.packedYuvToRgb().drawSourceWithConstants(target, *source, &constants, nullptr);
        break;
    case DxgiFormat::R8G8B8A8Unorm:
    case DxgiFormat::B8G8R8A8Unorm: shaders.image(Shader::Premultiply).draw(target, *source, nullptr); break;
    default: shaders.image(Shader::Opaque).draw(target, *source, nullptr); break;
    }
}

std::shared_ptr<ImageBuffer> ResourceConvert::convert(RenderBuffer& frame, DxgiFormat targetFormat) {
    bool yc48 = targetFormat == DxgiFormat::R16G16B16A16Snorm;
    if (frame.format != DxgiFormat::R16G16B16A16Float || (!yc48 && targetFormat != DxgiFormat::Yuy2)) {
        unsupported(frame.format, targetFormat);
    }
    auto lock = service.lock();
    ConstantBufferCommon constants;
    constants.create(
        &YUVformat::outputBlock(service.outputYUVColorSpace, service.outputYUVColorRange, frame.height, yc48),
        sizeof(YuvConversionBlock));
    constants.bind(0);
    auto converted = frame.drawnCopy(yc48 ? DxgiFormat::R16G16B16A16Snorm : DxgiFormat::R8G8B8A8Unorm,
                                     shaders.image(Shader::RgbToYuv));
    return yc48 ? converted->readImageBuffer() : converted->readYuy2ImageBuffer();
}

void copyRenderBufferToImage(CpuImageHolder& holder, RenderBuffer& frame) {
    auto lock = Direct3DService::get().lock();
    std::lock_guard guard(holder.mutex);
    if (!holder.image) {
        holder.image = std::make_shared<ImageBuffer>();
    }
    // Opaque blue-first bytes, the layout the preview's surface shows as they are; a rendered
    // frame's float texels are converted on the processor, read straight into the holder's image,
    // which keeps its memory from frame to frame.
    holder.image->format = DxgiFormat::B8G8R8X8Unorm;
    holder.image->getDefaultPitchSize(frame.width, frame.height, 0);
    frame.readOpaqueInto(*holder.image);
}

} // namespace Media
