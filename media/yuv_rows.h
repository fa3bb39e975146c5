#pragma once
// YUY2 pictures into half-float RGBA rows on the processor, with the conversion shader's own
// arithmetic as the software rasteriser runs it, so that a work image made from the rows holds the
// texels the shader would have drawn: one full-frame pass and one texture fewer per picture.
#include "media/image_buffer.h"
#include "media/yuv_format.h"

#include <cstdint>

namespace Media {

class YuvRows {
public:
    // Whether this processor has the vector instructions (AVX2, F16C); without them the shader
    // converts.
    static bool available();

    // The vector width of the rows: 512 bits where the processor has AVX-512 (F, BW and VL) as well,
    // else 256. Both give the same bytes.
    enum class Vectors { Bits256, Bits512 };
    static Vectors widest();

    // Converts rows [firstRow, endRow) of the YUY2 picture into the rows of `target` from
    // targetRow on, an image in format 10 of the picture's width: texel (U, Y, V) of each pixel as
    // unorm8, then transform x (texel + offset) by the block, each channel cut to a half float
    // toward zero. The lone last pixel of an odd width takes neutral chroma V when its row does
    // not hold it.
    static void convertRows(const ImageBuffer& picture, const YuvConversionBlock& block, ImageBuffer& target,
                            std::uint32_t firstRow, std::uint32_t endRow, std::uint32_t targetRow);
    // The same through the given width, which the processor must have.
    static void convertRows(const ImageBuffer& picture, const YuvConversionBlock& block, ImageBuffer& target,
                            std::uint32_t firstRow, std::uint32_t endRow, std::uint32_t targetRow, Vectors vectors);

    // The whole picture, its rows spread over the caller's and kept threads.
    static void convert(const ImageBuffer& picture, const YuvConversionBlock& block, ImageBuffer& target);
};

} // namespace Media
