#pragma once
// The own-grid draw of a shrunk, upright image made on the processor into a frame whose texels it
// holds (see TextureImage::pixelsToChange): each pixel's grid of bilinear taps on the
// half-float image through the border sampler, summed and divided, times the opacity, over the
// frame with the normal blend; the same bytes as the software rasteriser's draw with the own-grid
// pixel shaders (the forms of the square grids of two and three and the one with the loop).
// Half-float RGBA image and frame.
#include "media/image_buffer.h"
#include "media/texture_image.h"

#include <array>
#include <memory>

namespace Media {

class ProcessorSample {
public:
    // Whether this processor has what the draw uses (AVX2, F16C and FMA).
    static bool supported();

    // The draw in the object's own pixel grid (see Shader::ObjectConstant's ownMap and ownCover).
    struct OwnGrid {
        std::array<int, 2> origin{}; // the frame's pixel at the grid's pixel (0, 0)
        std::array<int, 2> size{}; // the grid's pixels the draw's quad covers
        std::array<int, 2> grid{}; // taps across and down
        std::array<float, 4> map{};
        std::array<float, 4> cover{};
    };
    // Whether a grid of taps is made here; others go to the GPU.
    static bool coversGrid(const std::array<int, 2>& grid);
    // The draw over the frame's pixels, with the opacity.
    static void drawOwnGrid(ImageBuffer& target, const ImageBuffer& image, const OwnGrid& draw, float alpha);
    // The same draw over rows a frame owes (half-float RGBA of the frame's size), made as each band
    // of rows is: rows that give the frame's pixels after the draw, with no whole frame made for it.
    static std::shared_ptr<const RowsOnUse> gridRows(std::shared_ptr<const RowsOnUse> rows,
                                                     std::shared_ptr<const ImageBuffer> image, const OwnGrid& draw,
                                                     float alpha);
};

} // namespace Media
