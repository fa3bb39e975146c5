#pragma once
// The blur's box passes on the processor: the running sums of blur_box.comp step for step in
// single precision, one line after another, each pass's image held as half floats as the GPU's
// storage image holds it. The images are the same bytes as the compute passes give, at a small
// part of their cost on a software rasteriser.
#include "media/dxgi_format.h"
#include "media/image_buffer.h"

#include <cstddef>
#include <memory>
#include <span>

namespace Effect {

class BoxBlurRows {
public:
    // One pass along one axis with a radius above 0.
    struct Pass {
        bool vertical;
        int radius;
    };

    // Whether this processor (AVX2 and F16C) and the image's format (half-float RGBA) allow it.
    static bool supported(Media::DxgiFormat format);
    // The passes one after another over a half-float RGBA image, with the edge type of the blur
    // (0: the image grows by 2 x radius along the pass's axis, 1: zero outside, 2: the edges
    // repeated). Rows are worked on several threads. The source is let go once the first pass has
    // read it, so that at most two images of the frame's size are held at once.
    // A source that others hold as well (a still picture's texels, owed to each frame's copy of it)
    // comes again: its blurs are kept while it is held, and the same passes over it answer the kept
    // image, the same bytes, without summing them again.
    static std::shared_ptr<const Media::ImageBuffer> run(std::shared_ptr<const Media::ImageBuffer> source,
                                                         std::span<const Pass> passes, int type);
    // Blurs kept now whose sources are still held elsewhere, for tests.
    static std::size_t keptCount();
};

} // namespace Effect
