#pragma once
// Draws of the standard output made on the processor into a frame whose texels it holds (see
// TextureImage::pixelsToChange): the colours an earlier flat draw sampled, times the opacity, over
// the frame's colour with the normal blend, stored as a half float cut toward zero as the render
// target stores it; the same bytes as the rasteriser's draw of them. Half-float RGBA frames.
#include "media/image_buffer.h"
#include "media/texture_image.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Media {

class ProcessorDraw {
public:
    // Whether this processor has what the draws use (AVX2 and F16C).
    static bool supported();

    // The pixels a quad covers on a target: those whose centres lie inside the rectangle of the
    // edges (left and bottom edges inclusive), the edges snapped to the rasteriser's 1/256 pixel.
    struct Covered {
        int left = 0, top = 0, right = 0, bottom = 0; // [left, right) x [top, bottom), within the target
        bool empty() const { return right <= left || bottom <= top; }
    };
    static Covered covered(double x0, double y0, double x1, double y1, std::uint32_t width, std::uint32_t height);

    // Where an upright image lands: the target's x of the image's left and right edges (u = 0 and
    // 1) and y of its top and bottom edges (v = 0 and 1), in pixels; either pair may be reversed (a
    // mirrored draw).
    struct Placement {
        double left, right, top, bottom;
    };
    // The colours of an earlier draw (32-bit float RGBA, its pixel (0, 0) at the target's origin)
    // over the covered pixels, times the opacity.
    static void drawColours(ImageBuffer& target, const ImageBuffer& colours, std::array<int, 2> origin,
                            const Covered& pixels, float alpha);
    // The same draw over rows a frame owes (half-float RGBA of the frame's size), made as each row
    // is: rows that give the frame's pixels after the draw.
    static std::shared_ptr<const RowsOnUse> colourRows(std::shared_ptr<const RowsOnUse> rows,
                                                       std::shared_ptr<const ImageBuffer> colours,
                                                       std::array<int, 2> origin, const Covered& pixels, float alpha);
    // Every texel of the target set to the four halves.
    static void fill(ImageBuffer& target, const std::array<std::uint16_t, 4>& halves);
    // Rows of a frame's size (half-float RGBA) with every texel the four halves, made as they are
    // used.
    static std::shared_ptr<const RowsOnUse> filledRows(std::uint32_t width, std::uint32_t height,
                                                       const std::array<std::uint16_t, 4>& halves);
};

} // namespace Media
