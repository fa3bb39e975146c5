#pragma once
// The parameter blocks of the 3D object shaders (std140, matched by shaders/object_constants.glsl
// and shaders/object_03_lighting.frag). The output draws fill them; the vertex lists and the
// object shaders read them.
#include "media/render_buffer.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Shader {

// Bound at uniform binding 0 for the object vertex and pixel shaders.
struct ObjectConstant {
    // Rows: the shaders output the dot product of (x, y, z, 1) with each row, so a row-vector
    // matrix (world x view-projection) is stored transposed.
    std::array<float, 16> projection{};
    float alpha = 1.0f;
    std::int32_t blend = 0; // a blend mode of the composition shader; 0 = none
    // The footprint grid (samples per axis) that the draw knows every pixel to take, so that no
    // pixel measures its own: {1, 1} when no pixel spans more than a texel of the image (one
    // filtered sample), {0, 0} when each pixel measures its footprint.
    std::array<std::int32_t, 2> drawGrid{};
    // The first three rows turn the normals (dot products with the normal).
    std::array<float, 16> normalWorld{};
    float shine = 0.0f; // glossiness, stored as the normal's fourth value
    std::int32_t padding1 = 0;
    // Where the image of a draw's kept colours starts on the target: the colours of the target's
    // pixel p lie at p - keptOrigin, so the image need hold only the pixels the draw covers.
    std::array<std::int32_t, 2> keptOrigin{};
    // A draw in the object's own pixel grid (the own-grid forms), whose pixel p lies at
    // q = p - keptOrigin + 0.5 in that grid: the texture coordinate q x ownMap.xy + ownMap.zw (the
    // scale is each pixel's footprint too), drawn where ownCover.xy <= q < ownCover.zw.
    std::array<float, 4> ownMap{};
    std::array<float, 4> ownCover{};
};
static_assert(offsetof(ObjectConstant, projection) == 0 && offsetof(ObjectConstant, alpha) == 64);
static_assert(offsetof(ObjectConstant, ownMap) == 160 && offsetof(ObjectConstant, ownCover) == 176);
static_assert(offsetof(ObjectConstant, blend) == 68 && offsetof(ObjectConstant, drawGrid) == 72 &&
              offsetof(ObjectConstant, normalWorld) == 80);
static_assert(offsetof(ObjectConstant, shine) == 144 && offsetof(ObjectConstant, keptOrigin) == 152 &&
              sizeof(ObjectConstant) == 192);

// The lighting pass's block: the first lights of the frame's list as they are stored there (kind,
// direction; colour, factor), how many of them count, and the ambient colour. std140 would place
// a vec3 at 272, so the shader declares the ambient colour as three floats.
struct LightConstant {
    std::array<Media::LightRecord, 8> source{};
    std::int32_t lightNum = 0;
    std::array<float, 3> ambient{};
};
static_assert(offsetof(LightConstant, lightNum) == 256 && offsetof(LightConstant, ambient) == 260);
static_assert(sizeof(LightConstant) == 272);

} // namespace Shader
