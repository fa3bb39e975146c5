#pragma once
// The reduced lens blur's gather made on the processor: each pixel's listed samples of the A8
// mask, bilinear taps on the reduced half-float copy through the clamping or the border sampler,
// weighted, summed in the list's order and divided by the weights, step for step as the shader
// and the software rasteriser's sampler work them out, so the bytes are the GPU's. The sampler's
// bilinear taps were most of the gather's cost there.
#include "media/dxgi_format.h"
#include "media/image_buffer.h"

#include <cstdint>
#include <memory>
#include <span>

namespace Effect {

class LensGatherRows {
public:
    // Whether this processor (AVX2, F16C and FMA) and the format (half-float RGBA) allow it.
    static bool supported(Media::DxgiFormat format);

    // The shader's constants: the first sample's texture coordinate at the pixel (0, 0) less
    // half a pixel's `ratio` (q x ratio + offset), the step between samples, and the list's
    // entries i | j << 8 | byte << 16.
    struct Gather {
        float offset[2];
        float step[2];
        float ratio[2];
        bool clampEdges; // the clamping sampler; false: the border's transparent black
        std::span<const std::int32_t> taps;
    };
    // The gathered image of the size from the reduced copy, rows spread over the row helpers.
    static std::shared_ptr<Media::ImageBuffer> gather(const Media::ImageBuffer& reduced, std::uint32_t width,
                                                      std::uint32_t height, const Gather& gather);
};

} // namespace Effect
