#pragma once
// The half-float rows of YUY2 pictures converted on the processor (see media/yuv_rows.h) on their
// way into work images, in memory kept between pictures.
#include "media/image_buffer.h"
#include "media/texture_image.h"
#include "media/yuv_format.h"

#include <memory>

namespace Media {

// The rows of the picture with the block, converted now. They go back to the kept ones when the
// last holder lets them go.
std::shared_ptr<ImageBuffer> yuvRowsFor(const ImageBuffer& picture, const YuvConversionBlock& block);
// The same rows made only when a texture takes them (TextureImage::uploadOnFirstUse), band by band
// beside their upload, in a few bands that stay in the processor's caches: no frame-sized rows go
// out to memory and back for each picture.
// The picture is held until then and must not change.
std::shared_ptr<const RowsOnUse> yuvRowsOnUse(std::shared_ptr<const ImageBuffer> picture,
                                              const YuvConversionBlock& block);

} // namespace Media
