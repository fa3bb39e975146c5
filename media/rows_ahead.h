#pragma once
// The half-float rows of YUY2 pictures converted on the processor (see media/yuv_rows.h): their
// memory kept between pictures, and rows converted ahead for pictures a reader decoded ahead.
#include "media/image_buffer.h"
#include "media/yuv_format.h"

#include <memory>

namespace Media {

// Converts a YUY2 picture into the half-float rows of a work image before one is made from it,
// with the colour block the last picture of its size was converted with: a work image made from
// this picture with that block then takes the rows instead of converting. Nothing before such a
// conversion, or where the shader converts. For readers that decode ahead, on their own threads.
void convertPictureAhead(const std::shared_ptr<const ImageBuffer>& picture);
// Returns once every conversion ahead asked for so far has ended (tests and measurements).
void waitPicturesConvertedAhead();
// The rows of the picture with the block: those converted ahead when there are, else converted
// now into kept memory; the block is remembered for conversions ahead of pictures of its size.
// The rows go back to the kept ones when the last holder lets them go.
std::shared_ptr<ImageBuffer> yuvRowsFor(const ImageBuffer& picture, const YuvConversionBlock& block);

} // namespace Media
