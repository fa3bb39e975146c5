#pragma once
// Pixel-format conversion on the GPU between CPU images and work images or frames: pictures from
// readers (8-bit RGB, 16-bit RGBA, packed YUV 4:2:2, 48-bit YC) into work images in the pixel
// format, and frames back into YUV 4:2:2 or 48-bit YC for savers and plug-ins. Made on the stack
// for each conversion.
#include "media/direct3d_instance.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/yuv_format.h"

#include <memory>
#include <string_view>

namespace Media {

// Work images are converted from and to CPU images only in DXGI_FORMAT_R16G16B16A16_FLOAT (10):
// any other "PixelFormat" is refused at start-up rather than failing every upload later.
void requireWorkPixelFormat(DxgiFormat format, std::string_view place);

class ResourceConvert : public Direct3DInstance {
public:
    ResourceConvert() = default;

    // CPU image (formats 10, 11, 13, 28, 87, 88, 107) into the target work image, which takes the
    // image's size and must be in format 10. YUV pictures use the given colour setting.
    // `held`, when given, holds `image`, which then no longer changes: a YUY2 picture converted on
    // the processor is kept and converted only as the work image's first use uploads it.
    void convert(const ImageBuffer& image, ResourceBuffer& target, const YuvColorSetting& setting,
                 std::shared_ptr<const ImageBuffer> held = nullptr);
    // A frame in format 10 into a new CPU image in YUY2 (107) or 48-bit YC (13), with the output
    // colour setting of the GPU service's "Direct3D" settings.
    std::shared_ptr<ImageBuffer> convert(RenderBuffer& frame, DxgiFormat targetFormat);
};

} // namespace Media
