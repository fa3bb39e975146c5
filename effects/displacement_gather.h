#pragma once
// The displacement map's gather on the processor: the shader's sampling of the map and of the
// source, pixel for pixel, in single precision.
#include "effects/displacement_filters.h"
#include "media/image_buffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Effect {

// A map as the gather reads it: each texel's pull, its (red, green) less half its alpha, in
// floats, framed by zero texels so that the nine texels around any point, on the map or off it,
// are read without a check.
class DisplacementMapPlane {
public:
    // The frame's width in texels on every side.
    static constexpr int frame = 3;

    // From a half-float RGBA map.
    explicit DisplacementMapPlane(const Media::ImageBuffer& map);

    int width() const { return width_; }
    int height() const { return height_; }
    // Floats from one row to the next.
    std::size_t stride() const { return stride_; }
    // The texel's two floats; x and y from -frame to the side plus frame - 1.
    const float* texel(int x, int y) const {
        return values_.data() + static_cast<std::size_t>(y + frame) * stride_ + static_cast<std::size_t>(x + frame) * 2;
    }

private:
    int width_, height_;
    std::size_t stride_;
    std::vector<float> values_;
};

// Whether the processor has the vector gather's instructions (AVX2 and F16C).
bool displacementVectorsSupported();

// The displaced image of a half-float RGBA source with the shader's constants: the same size,
// half floats. `vectors` takes the vector path, which must be supported; without it each channel
// is worked alone, to the same bits.
std::shared_ptr<Media::ImageBuffer> displaceOnCpu(const Media::ImageBuffer& source, const DisplacementMapPlane& map,
                                                  const DisplacementFilter::Constants& constants, bool vectors);

} // namespace Effect
