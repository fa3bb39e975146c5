#include "effects/displacement_gather.h"

#include "foundation/parallel_rows.h"
#include "foundation/processor.h"

#include <immintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace Effect {

namespace {

// ---- what both paths share
//
// The two paths make the same single-precision operations in the same order, without fused
// multiply-adds, so that they give the same bits: the scalar one works each channel (or corner)
// alone where the vector one holds them in the lanes of one register.

// The vector unit's minimum and maximum: the second value when either is NaN or the two are
// equal, so that both paths carry a NaN (a map or source of infinities) the same way.
inline float minOf(float a, float b) { return a < b ? a : b; }
inline float maxOf(float a, float b) { return a > b ? a : b; }
inline float clampOf(float v, float low, float high) { return minOf(maxOf(v, low), high); }

// The footprint rule: one bilinear sample under 1.05 texels on both axes, else a grid of about two
// samples a texel, at most 16 a side.
constexpr float singleFootprint = 1.05f;
constexpr float gridLimit = 16.0f;

// sin and cos: the angle less the nearest multiple of pi / 2 (taken off in three parts, exact up
// to large angles), minimax polynomials on [-pi / 4, pi / 4], the quarter turn choosing which and
// its sign.
constexpr float twoOverPi = 0.636619772367581343f;
constexpr float piOverTwo1 = 1.5703125f, piOverTwo2 = 4.837512969970703125e-4f, piOverTwo3 = 7.54978995489188216e-8f;
constexpr float sine1 = -1.9515295891e-4f, sine2 = 8.3321608736e-3f, sine3 = -1.6666654611e-1f;
constexpr float cosine1 = 2.443315711809948e-5f, cosine2 = -1.388731625493765e-3f, cosine3 = 4.166664568298827e-2f;

// ---- the scalar path

float halfToFloat(std::uint16_t h) {
    const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1Fu, mantissa = h & 0x3FFu;
    if (exponent == 0) {
        // Zero and the subnormals, which a float holds exactly.
        const float magnitude = static_cast<float>(mantissa) * 0x1p-24f;
        return sign ? -magnitude : magnitude;
    }
    if (exponent == 0x1F)
        return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13) | (mantissa ? 0x400000u : 0));
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

// Rounded to the nearest, ties to even, as the processor's conversion does.
std::uint16_t floatToHalf(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude > 0x7F800000u) return sign | 0x7E00u | ((magnitude >> 13) & 0x3FFu); // NaN, quiet
    if (magnitude >= 0x477FF000u) return sign | 0x7C00u; // 65520 and up round to infinity
    if (magnitude >= 0x38800000u) {
        // A normal half: the exponent rebased, 13 bits rounded off.
        const std::uint32_t rebased = magnitude - (112u << 23);
        return static_cast<std::uint16_t>(sign | ((rebased + 0x0FFFu + ((rebased >> 13) & 1u)) >> 13));
    }
    // A subnormal half: adding one half rounds the magnitude to whole steps of 2^-24.
    const float rounded = std::bit_cast<float>(magnitude) + 0.5f;
    return static_cast<std::uint16_t>(sign | (std::bit_cast<std::uint32_t>(rounded) - 0x3F000000u));
}

using Pixel = std::array<float, 4>;

// The source framed by two zero texels on every side: a sample point brought to within two
// texels of the image reads its four texels without a check.
class FramedSource {
public:
    static constexpr int frame = 2;

    explicit FramedSource(const Media::ImageBuffer& source)
        : width(static_cast<int>(source.width)),
          height(static_cast<int>(source.height)),
          stride(static_cast<std::size_t>(width + 2 * frame) * 4),
          halves_(new std::uint16_t[stride * static_cast<std::size_t>(height + 2 * frame)]) {
        const std::size_t edge = frame * 4 * sizeof(std::uint16_t), inside = static_cast<std::size_t>(width) * 8;
        Worker::inParallelRows(height + 2 * frame, [&](int framedY) {
            auto* out = reinterpret_cast<std::uint8_t*>(halves_.get() + static_cast<std::size_t>(framedY) * stride);
            const int y = framedY - frame;
            if (y < 0 || y >= height) {
                std::memset(out, 0, stride * sizeof(std::uint16_t));
                return;
            }
            std::memset(out, 0, edge);
            std::memcpy(out + edge, source.row(static_cast<std::uint32_t>(y)), inside);
            std::memset(out + edge + inside, 0, edge);
        });
    }

    // Texel (0, y): texels from -frame to the width plus frame - 1 lie either side of it.
    const std::uint16_t* row(int y) const {
        return halves_.get() + static_cast<std::size_t>(y + frame) * stride + frame * 4;
    }

    const int width, height;
    const std::size_t stride; // halves from row to row

private:
    std::unique_ptr<std::uint16_t[]> halves_;
};

struct Gather {
    const FramedSource& source;
    const DisplacementMapPlane& map;
    const DisplacementFilter::Constants& constants;
    Media::ImageBuffer& result;
};

// ---- the steps both paths share

// A pixel's centre on the map in texels (texel centres on whole numbers), brought within the
// map's frame: the three by three texels from its floor on are read for the four corners.
struct MapPoint {
    int u, v; // the floor
    float across, down; // the fractions
};

inline MapPoint mapPoint(const Gather& g, float qx, float qy) {
    const auto& k = g.constants;
    const float width = static_cast<float>(g.map.width()), height = static_cast<float>(g.map.height());
    const float u = ((qx * k.angleC + qy * k.angleS) - 0.5f) * k.inverseMaskSize[0] + 0.5f;
    const float v = ((qy * k.angleC - qx * k.angleS) - 0.5f) * k.inverseMaskSize[1] + 0.5f;
    const float mu = clampOf(u * width - 0.5f, -3.0f, width), mv = clampOf(v * height - 0.5f, -3.0f, height);
    const float floorU = std::floor(mu), floorV = std::floor(mv);
    return {static_cast<int>(floorU), static_cast<int>(floorV), mu - floorU, mv - floorV};
}

// The footprint's grid: samples per axis, their spacing and the first one's place.
struct Grid {
    int count[2];
    float stride[2], first[2];
};

inline Grid gridOf(const float middle[2], const float extent[2]) {
    Grid grid;
    const bool single = std::fabs(extent[0]) < singleFootprint && std::fabs(extent[1]) < singleFootprint;
    for (int a = 0; a < 2; ++a) {
        grid.count[a] = single ? 1 : static_cast<int>(minOf(std::fabs(extent[a]) * 0.5f + 1.5f, gridLimit));
        const float count = static_cast<float>(grid.count[a]);
        grid.stride[a] = extent[a] / count;
        grid.first[a] = middle[a] - (grid.stride[a] * (count - 1.0f)) * 0.5f;
    }
    return grid;
}

// A sample row's or column's texel coordinate, brought to within two texels of the image (past
// them every texel read is zero).
inline float samplePoint(const Grid& grid, int axis, int index, int side) {
    return clampOf((grid.first[axis] + grid.stride[axis] * static_cast<float>(index)) - 0.5f, -2.0f,
                   static_cast<float>(side));
}

// ---- the scalar path

void sinCos(float angle, float& sine, float& cosine) {
    // No turn (where the map is transparent) is exactly none, without the polynomials.
    if (angle == 0.0f) {
        sine = 0.0f;
        cosine = 1.0f;
        return;
    }
    const float turns = std::nearbyint(angle * twoOverPi);
    const float r = ((angle - turns * piOverTwo1) - turns * piOverTwo2) - turns * piOverTwo3;
    const float z = r * r;
    const float s = ((sine1 * z + sine2) * z + sine3) * z * r + r;
    const float c = ((cosine1 * z + cosine2) * z + cosine3) * z * z - 0.5f * z + 1.0f;
    const float quarter = turns - 4.0f * std::floor(turns * 0.25f);
    const bool swap = quarter == 1.0f || quarter == 3.0f;
    sine = swap ? c : s;
    cosine = swap ? s : c;
    if (quarter == 2.0f || quarter == 3.0f) sine = -sine;
    if (quarter == 1.0f || quarter == 2.0f) cosine = -cosine;
}

// The grid's bilinear samples averaged: each sample's two texel columns lerped down, weighted
// across and summed, left and right columns apart.
Pixel average(const Gather& g, const Grid& grid) {
    float weightLeft[16], weightRight[16];
    int column[16];
    for (int i = 0; i < grid.count[0]; ++i) {
        const float x = samplePoint(grid, 0, i, g.source.width), floorX = std::floor(x);
        weightRight[i] = x - floorX;
        weightLeft[i] = 1.0f - weightRight[i];
        column[i] = static_cast<int>(floorX);
    }
    Pixel left{}, right{};
    for (int j = 0; j < grid.count[1]; ++j) {
        const float y = samplePoint(grid, 1, j, g.source.height), floorY = std::floor(y), ay = y - floorY;
        const std::uint16_t* top = g.source.row(static_cast<int>(floorY));
        const std::uint16_t* bottom = top + g.source.stride;
        for (int i = 0; i < grid.count[0]; ++i) {
            const std::uint16_t *a = top + 4 * column[i], *b = bottom + 4 * column[i];
            for (std::size_t c = 0; c < 4; ++c) {
                const float topLeft = halfToFloat(a[c]), topRight = halfToFloat(a[c + 4]);
                const float downLeft = topLeft + (halfToFloat(b[c]) - topLeft) * ay;
                const float downRight = topRight + (halfToFloat(b[c + 4]) - topRight) * ay;
                left[c] = left[c] + downLeft * weightLeft[i];
                right[c] = right[c] + downRight * weightRight[i];
            }
        }
    }
    const float samples = static_cast<float>(grid.count[0] * grid.count[1]);
    Pixel colour;
    for (std::size_t c = 0; c < 4; ++c) colour[c] = (left[c] + right[c]) / samples;
    return colour;
}

void scalarRow(const Gather& g, int y) {
    const auto& k = g.constants;
    const float py = static_cast<float>(y) + 0.5f, cy = py + k.offset[1], qy = cy + 0.5f;
    auto* out = reinterpret_cast<std::uint16_t*>(g.result.row(static_cast<std::uint32_t>(y)));
    for (int x = 0; x < g.source.width; ++x) {
        const float px = static_cast<float>(x) + 0.5f, cx = px + k.offset[0], qx = cx + 0.5f;
        const MapPoint at = mapPoint(g, qx, qy);
        // The four pulls at the pixel's corners from the three by three texels under them: each
        // row's two pairs across, then the rows' pairs down.
        float across[3][2][2];
        for (int r = 0; r < 3; ++r) {
            const float* t = g.map.texel(at.u, at.v + r);
            for (int pair = 0; pair < 2; ++pair)
                for (int a = 0; a < 2; ++a)
                    across[r][pair][a] = t[2 * pair + a] + (t[2 * pair + 2 + a] - t[2 * pair + a]) * at.across;
        }
        float pull[4][2];
        for (int corner = 0; corner < 4; ++corner) {
            const int r = corner / 2, pair = corner % 2;
            for (int a = 0; a < 2; ++a)
                pull[corner][a] = across[r][pair][a] + (across[r + 1][pair][a] - across[r][pair][a]) * at.down;
        }
        // Where the corners land, as moves from the pixel.
        float moved[4][2];
        const float centre[2] = {cx, cy};
        if (k.type == 2) {
            for (int corner = 0; corner < 4; ++corner) {
                float s, c;
                sinCos(pull[corner][0] * k.len[0], s, c);
                const float rx = cx + static_cast<float>(corner % 2), ry = cy + static_cast<float>(corner / 2);
                moved[corner][0] = rx * c - ry * s;
                moved[corner][1] = rx * s + ry * c;
            }
        } else {
            for (int corner = 0; corner < 4; ++corner)
                for (int a = 0; a < 2; ++a)
                    moved[corner][a] =
                        k.type == 1 ? (centre[a] * pull[corner][a]) * k.len[a] : pull[corner][a] * k.len[a];
        }
        float middle[2], extent[2];
        const float p[2] = {px, py};
        for (int a = 0; a < 2; ++a) {
            float low = minOf(minOf(moved[0][a], moved[2][a]), minOf(moved[1][a], moved[3][a]));
            float high = maxOf(maxOf(moved[0][a], moved[2][a]), maxOf(moved[1][a], moved[3][a]));
            if (k.type == 2) {
                low = low - (centre[a] + 0.5f);
                high = high - (centre[a] + 0.5f);
            }
            middle[a] = p[a] + (low + high) * 0.5f;
            extent[a] = high - low;
        }
        const Pixel colour = average(g, gridOf(middle, extent));
        for (std::size_t c = 0; c < 4; ++c) out[4 * x + static_cast<int>(c)] = floatToHalf(colour[c]);
    }
}

// ---- the vector path: eight pixels in the lanes up to their footprints; then a pixel at a
// time, its channels in the lanes (a sample's two texel columns in one register)

#define LUMORA_GATHER_VECTORS __attribute__((target("avx2,f16c")))

LUMORA_GATHER_VECTORS inline __m128 lerp(__m128 a, __m128 b, __m128 t) {
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
}

// As the scalar average: both texel columns of a sample in one load, left in the low lanes and
// right in the high ones.
LUMORA_GATHER_VECTORS __m128 averageVector(const Gather& g, const Grid& grid) {
    alignas(32) float weightRight[16];
    alignas(32) int column[16];
    const __m256 firstX = _mm256_set1_ps(grid.first[0]), strideX = _mm256_set1_ps(grid.stride[0]);
    const __m256 low = _mm256_set1_ps(-2.0f), high = _mm256_set1_ps(static_cast<float>(g.source.width));
    for (int i = 0; i < grid.count[0]; i += 8) {
        const __m256 index =
            _mm256_add_ps(_mm256_set1_ps(static_cast<float>(i)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256 x = _mm256_min_ps(
            _mm256_max_ps(_mm256_sub_ps(_mm256_add_ps(firstX, _mm256_mul_ps(strideX, index)), _mm256_set1_ps(0.5f)),
                          low),
            high);
        const __m256 floorX = _mm256_floor_ps(x);
        _mm256_store_ps(weightRight + i, _mm256_sub_ps(x, floorX));
        _mm256_store_si256(reinterpret_cast<__m256i*>(column + i), _mm256_slli_epi32(_mm256_cvttps_epi32(floorX), 2));
    }
    __m256 weights[16];
    for (int i = 0; i < grid.count[0]; ++i) {
        const __m128 right = _mm_set1_ps(weightRight[i]);
        weights[i] = _mm256_setr_m128(_mm_sub_ps(_mm_set1_ps(1.0f), right), right);
    }
    __m256 sum = _mm256_setzero_ps();
    for (int j = 0; j < grid.count[1]; ++j) {
        const float y = samplePoint(grid, 1, j, g.source.height), floorY = std::floor(y);
        const __m256 ay = _mm256_set1_ps(y - floorY);
        const std::uint16_t* top = g.source.row(static_cast<int>(floorY));
        const std::uint16_t* bottom = top + g.source.stride;
        for (int i = 0; i < grid.count[0]; ++i) {
            const __m256 above = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + column[i])));
            const __m256 below = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + column[i])));
            const __m256 down = _mm256_add_ps(above, _mm256_mul_ps(_mm256_sub_ps(below, above), ay));
            sum = _mm256_add_ps(sum, _mm256_mul_ps(down, weights[i]));
        }
    }
    return _mm_div_ps(_mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1)),
                      _mm_set1_ps(static_cast<float>(grid.count[0] * grid.count[1])));
}

LUMORA_GATHER_VECTORS inline __m256 lerp(__m256 a, __m256 b, __m256 t) {
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), t));
}

LUMORA_GATHER_VECTORS inline __m256 clamp(__m256 v, __m256 low, __m256 high) {
    return _mm256_min_ps(_mm256_max_ps(v, low), high);
}

LUMORA_GATHER_VECTORS void sinCos(__m256 angle, __m256& sine, __m256& cosine) {
    const __m256 none = _mm256_cmp_ps(angle, _mm256_setzero_ps(), _CMP_EQ_OQ);
    if (_mm256_movemask_ps(none) == 0xFF) {
        sine = _mm256_setzero_ps();
        cosine = _mm256_set1_ps(1.0f);
        return;
    }
    const __m256 turns =
        _mm256_round_ps(_mm256_mul_ps(angle, _mm256_set1_ps(twoOverPi)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256 r = _mm256_sub_ps(angle, _mm256_mul_ps(turns, _mm256_set1_ps(piOverTwo1)));
    r = _mm256_sub_ps(r, _mm256_mul_ps(turns, _mm256_set1_ps(piOverTwo2)));
    r = _mm256_sub_ps(r, _mm256_mul_ps(turns, _mm256_set1_ps(piOverTwo3)));
    const __m256 z = _mm256_mul_ps(r, r);
    __m256 s = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(sine1), z), _mm256_set1_ps(sine2));
    s = _mm256_add_ps(_mm256_mul_ps(s, z), _mm256_set1_ps(sine3));
    s = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(s, z), r), r);
    __m256 c = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(cosine1), z), _mm256_set1_ps(cosine2));
    c = _mm256_add_ps(_mm256_mul_ps(c, z), _mm256_set1_ps(cosine3));
    c = _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_mul_ps(c, z), z), _mm256_mul_ps(_mm256_set1_ps(0.5f), z)),
                      _mm256_set1_ps(1.0f));
    const __m256 quarter = _mm256_sub_ps(
        turns, _mm256_mul_ps(_mm256_set1_ps(4.0f), _mm256_floor_ps(_mm256_mul_ps(turns, _mm256_set1_ps(0.25f)))));
    const __m256 q1 = _mm256_cmp_ps(quarter, _mm256_set1_ps(1.0f), _CMP_EQ_OQ);
    const __m256 q2 = _mm256_cmp_ps(quarter, _mm256_set1_ps(2.0f), _CMP_EQ_OQ);
    const __m256 q3 = _mm256_cmp_ps(quarter, _mm256_set1_ps(3.0f), _CMP_EQ_OQ);
    const __m256 swap = _mm256_or_ps(q1, q3);
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    sine = _mm256_blendv_ps(_mm256_xor_ps(_mm256_blendv_ps(s, c, swap), _mm256_and_ps(_mm256_or_ps(q2, q3), signBit)),
                            _mm256_setzero_ps(), none);
    cosine = _mm256_blendv_ps(_mm256_xor_ps(_mm256_blendv_ps(c, s, swap), _mm256_and_ps(_mm256_or_ps(q1, q2), signBit)),
                              _mm256_set1_ps(1.0f), none);
}

// Eight pixels' [x, y, x, y] of two corners as x and y of each corner, a lane a pixel.
LUMORA_GATHER_VECTORS inline void lanesOf(const __m128 (&pixels)[8], __m256 (&first)[2], __m256 (&second)[2]) {
    __m128 a0 = pixels[0], a1 = pixels[1], a2 = pixels[2], a3 = pixels[3];
    __m128 b0 = pixels[4], b1 = pixels[5], b2 = pixels[6], b3 = pixels[7];
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    first[0] = _mm256_setr_m128(a0, b0);
    first[1] = _mm256_setr_m128(a1, b1);
    second[0] = _mm256_setr_m128(a2, b2);
    second[1] = _mm256_setr_m128(a3, b3);
}

// Eight pixels at a time, one a lane, through the map and the corners' moves to their
// footprints; then each pixel's sample, or its grid.
LUMORA_GATHER_VECTORS void vectorRow(const Gather& g, int y) {
    const auto& k = g.constants;
    const float py = static_cast<float>(y) + 0.5f, cy = py + k.offset[1], qy = cy + 0.5f;
    const float mapWidth = static_cast<float>(g.map.width()), mapHeight = static_cast<float>(g.map.height());
    const int mapStride = static_cast<int>(g.map.stride());
    const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 angleC = _mm256_set1_ps(k.angleC), angleS = _mm256_set1_ps(k.angleS);
    const __m256 qyC = _mm256_set1_ps(qy * k.angleC), qyS = _mm256_set1_ps(qy * k.angleS);
    const __m256 centreY = _mm256_set1_ps(cy);
    const __m256 absolute = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    auto* out = reinterpret_cast<std::uint16_t*>(g.result.row(static_cast<std::uint32_t>(y)));
    for (int x0 = 0; x0 < g.source.width; x0 += 8) {
        const __m256 px = _mm256_add_ps(
            _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))),
            half);
        const __m256 cx = _mm256_add_ps(px, _mm256_set1_ps(k.offset[0])), qx = _mm256_add_ps(cx, half);
        // mapPoint's steps, lane by lane.
        const __m256 u = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(qx, angleC), qyS), half),
                                                     _mm256_set1_ps(k.inverseMaskSize[0])),
                                       half);
        const __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_sub_ps(qyC, _mm256_mul_ps(qx, angleS)), half),
                                                     _mm256_set1_ps(k.inverseMaskSize[1])),
                                       half);
        const __m256 mu = clamp(_mm256_sub_ps(_mm256_mul_ps(u, _mm256_set1_ps(mapWidth)), half), _mm256_set1_ps(-3.0f),
                                _mm256_set1_ps(mapWidth));
        const __m256 mv = clamp(_mm256_sub_ps(_mm256_mul_ps(v, _mm256_set1_ps(mapHeight)), half), _mm256_set1_ps(-3.0f),
                                _mm256_set1_ps(mapHeight));
        const __m256 floorU = _mm256_floor_ps(mu), floorV = _mm256_floor_ps(mv);
        // The pulls at each pixel's corners, a pixel at a time as the scalar path has them (each
        // row's two pairs across, then down: the corners (0, 0) and (1, 0) above, (0, 1) and
        // (1, 1) below), then turned to a lane a pixel. Pixels whose texels all lie in the zero
        // frame around the map pull by +0, which is what the lerps of zeros give.
        __m256 pull[4][2];
        const __m256 offMap = _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(floorU, _mm256_set1_ps(-3.0f), _CMP_LE_OQ),
                                                        _mm256_cmp_ps(floorU, _mm256_set1_ps(mapWidth), _CMP_GE_OQ)),
                                           _mm256_or_ps(_mm256_cmp_ps(floorV, _mm256_set1_ps(-3.0f), _CMP_LE_OQ),
                                                        _mm256_cmp_ps(floorV, _mm256_set1_ps(mapHeight), _CMP_GE_OQ)));
        if (_mm256_movemask_ps(offMap) == 0xFF) {
            for (auto& corner : pull) corner[0] = corner[1] = zero;
        } else {
            alignas(32) float fractionU[8], fractionV[8];
            alignas(32) int mapU[8], mapV[8];
            _mm256_store_ps(fractionU, _mm256_sub_ps(mu, floorU));
            _mm256_store_ps(fractionV, _mm256_sub_ps(mv, floorV));
            _mm256_store_si256(reinterpret_cast<__m256i*>(mapU), _mm256_cvttps_epi32(floorU));
            _mm256_store_si256(reinterpret_cast<__m256i*>(mapV), _mm256_cvttps_epi32(floorV));
            __m128 above[8], below[8];
            for (int l = 0; l < 8; ++l) {
                const float* t = g.map.texel(mapU[l], mapV[l]);
                const __m128 au = _mm_set1_ps(fractionU[l]), av = _mm_set1_ps(fractionV[l]);
                const __m128 across0 = lerp(_mm_loadu_ps(t), _mm_loadu_ps(t + 2), au);
                const __m128 across1 = lerp(_mm_loadu_ps(t + mapStride), _mm_loadu_ps(t + mapStride + 2), au);
                const __m128 across2 = lerp(_mm_loadu_ps(t + 2 * mapStride), _mm_loadu_ps(t + 2 * mapStride + 2), au);
                above[l] = lerp(across0, across1, av);
                below[l] = lerp(across1, across2, av);
            }
            lanesOf(above, pull[0], pull[1]);
            lanesOf(below, pull[2], pull[3]);
        }
        __m256 moved[4][2];
        if (k.type == 2) {
            for (int corner = 0; corner < 4; ++corner) {
                __m256 s, c;
                sinCos(_mm256_mul_ps(pull[corner][0], _mm256_set1_ps(k.len[0])), s, c);
                const __m256 rx = _mm256_add_ps(cx, _mm256_set1_ps(static_cast<float>(corner % 2)));
                const __m256 ry = _mm256_add_ps(centreY, _mm256_set1_ps(static_cast<float>(corner / 2)));
                moved[corner][0] = _mm256_sub_ps(_mm256_mul_ps(rx, c), _mm256_mul_ps(ry, s));
                moved[corner][1] = _mm256_add_ps(_mm256_mul_ps(rx, s), _mm256_mul_ps(ry, c));
            }
        } else {
            const __m256 centre[2] = {cx, centreY};
            for (int corner = 0; corner < 4; ++corner)
                for (int a = 0; a < 2; ++a)
                    moved[corner][a] =
                        _mm256_mul_ps(k.type == 1 ? _mm256_mul_ps(centre[a], pull[corner][a]) : pull[corner][a],
                                      _mm256_set1_ps(k.len[a]));
        }
        alignas(32) float middle[2][8], extent[2][8], weightRight[8], down[8];
        alignas(32) int column[8], row[8];
        __m256 single = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
        const __m256 p[2] = {px, _mm256_set1_ps(py)}, centre[2] = {cx, centreY};
        const __m256 side[2] = {_mm256_set1_ps(static_cast<float>(g.source.width)),
                                _mm256_set1_ps(static_cast<float>(g.source.height))};
        for (int a = 0; a < 2; ++a) {
            __m256 low =
                _mm256_min_ps(_mm256_min_ps(moved[0][a], moved[2][a]), _mm256_min_ps(moved[1][a], moved[3][a]));
            __m256 high =
                _mm256_max_ps(_mm256_max_ps(moved[0][a], moved[2][a]), _mm256_max_ps(moved[1][a], moved[3][a]));
            if (k.type == 2) {
                const __m256 shift = _mm256_add_ps(centre[a], half);
                low = _mm256_sub_ps(low, shift);
                high = _mm256_sub_ps(high, shift);
            }
            const __m256 mid = _mm256_add_ps(p[a], _mm256_mul_ps(_mm256_add_ps(low, high), half));
            const __m256 wide = _mm256_sub_ps(high, low);
            _mm256_store_ps(middle[a], mid);
            _mm256_store_ps(extent[a], wide);
            single = _mm256_and_ps(
                single, _mm256_cmp_ps(_mm256_and_ps(wide, absolute), _mm256_set1_ps(singleFootprint), _CMP_LT_OQ));
            // gridOf and samplePoint for a grid of one.
            const __m256 first = _mm256_sub_ps(mid, _mm256_mul_ps(_mm256_mul_ps(wide, zero), half));
            const __m256 point = clamp(_mm256_sub_ps(_mm256_add_ps(first, _mm256_mul_ps(wide, zero)), half),
                                       _mm256_set1_ps(-2.0f), side[a]);
            const __m256 floor = _mm256_floor_ps(point);
            _mm256_store_ps(a == 0 ? weightRight : down, _mm256_sub_ps(point, floor));
            _mm256_store_si256(reinterpret_cast<__m256i*>(a == 0 ? column : row), _mm256_cvttps_epi32(floor));
        }
        const int singles = _mm256_movemask_ps(single);
        const int lanes = std::min(8, g.source.width - x0);
        for (int l = 0; l < lanes; ++l) {
            __m128 colour;
            if (singles & (1 << l)) {
                const std::uint16_t* top = g.source.row(row[l]) + 4 * column[l];
                const __m256 above = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top)));
                const __m256 below =
                    _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + g.source.stride)));
                const __m256 fall =
                    _mm256_add_ps(above, _mm256_mul_ps(_mm256_sub_ps(below, above), _mm256_set1_ps(down[l])));
                const __m128 right = _mm_set1_ps(weightRight[l]);
                // The average's sums from zero (so a sum of -0 is +0 there too), over one sample.
                const __m256 sum = _mm256_add_ps(
                    zero, _mm256_mul_ps(fall, _mm256_setr_m128(_mm_sub_ps(_mm256_castps256_ps128(one), right), right)));
                colour = _mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1));
            } else {
                const float m[2] = {middle[0][l], middle[1][l]}, e[2] = {extent[0][l], extent[1][l]};
                colour = averageVector(g, gridOf(m, e));
            }
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * (x0 + l)),
                             _mm_cvtps_ph(colour, _MM_FROUND_TO_NEAREST_INT));
        }
    }
}

#undef LUMORA_GATHER_VECTORS

} // namespace

DisplacementMapPlane::DisplacementMapPlane(const Media::ImageBuffer& map)
    : width_(static_cast<int>(map.width)),
      height_(static_cast<int>(map.height)),
      stride_(static_cast<std::size_t>(width_ + 2 * frame) * 2),
      values_(stride_ * static_cast<std::size_t>(height_ + 2 * frame), 0.0f) {
    Worker::inParallelRows(height_, [&](int y) {
        const auto* in = reinterpret_cast<const std::uint16_t*>(map.row(static_cast<std::uint32_t>(y)));
        float* out = values_.data() + static_cast<std::size_t>(y + frame) * stride_ + frame * 2;
        for (int x = 0; x < width_; ++x) {
            const float alpha = halfToFloat(in[4 * x + 3]) * 0.5f;
            out[2 * x] = halfToFloat(in[4 * x]) - alpha;
            out[2 * x + 1] = halfToFloat(in[4 * x + 1]) - alpha;
        }
    });
}

bool displacementVectorsSupported() { return __builtin_cpu_supports("avx2") && System::processorHasF16c(); }

std::shared_ptr<Media::ImageBuffer> displaceOnCpu(const Media::ImageBuffer& source, const DisplacementMapPlane& map,
                                                  const DisplacementFilter::Constants& constants, bool vectors) {
    // Every byte of a row is written, so the image need not be cleared first.
    auto result = std::make_shared<Media::ImageBuffer>();
    result->format = Media::DxgiFormat::R16G16B16A16Float;
    result->getDefaultPitchSize(source.width, source.height, 0);
    const FramedSource framed(source);
    const Gather g{framed, map, constants, *result};
    const std::size_t written = static_cast<std::size_t>(source.width) * 8;
    Worker::inParallelRows(framed.height, [&](int y) {
        if (vectors)
            vectorRow(g, y);
        else
            scalarRow(g, y);
        std::memset(result->row(static_cast<std::uint32_t>(y)) + written, 0, result->pitch - written);
    });
    return result;
}

} // namespace Effect
