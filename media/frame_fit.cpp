#include "media/frame_fit.h"

#include "foundation/processor.h"
#include "media/image_buffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include <immintrin.h>

namespace Media {
namespace {

constexpr std::int32_t fixedOne = 1 << 16;
constexpr std::size_t maxTaps = 17; // the box over at most 16 frame pixels

// A double as 16.16 fixed point, rounded to the nearest, as the painter converts its transform.
std::int32_t toFixed(double value) { return static_cast<std::int32_t>(std::lrint(value * 65536.0)); }

// The box of width r (in frame pixels) over a frame pixel whose centre lies x from the sample.
double boxKernel(double x, double r) {
    return std::max(0.0, std::min(std::min(r, 1.0), std::min((r + 1) / 2 - x, (r + 1) / 2 + x)));
}

// The painter's box weights in 16.16 for each of the 2^phaseBits sample phases within a pixel,
// `taps` apiece: the box over each pixel from the phase's position, normalised, the rounding left
// on the middle tap.
std::vector<std::int32_t> boxWeights(double r, int taps, int phaseBits) {
    const int phases = 1 << phaseBits;
    std::vector<std::int32_t> weights(static_cast<std::size_t>(phases * taps));
    for (int phase = 0; phase < phases; ++phase) {
        std::int32_t* p = &weights[static_cast<std::size_t>(phase * taps)];
        const double fraction = (phase + 0.5) / phases;
        const double leftmost = std::ceil(fraction - taps / 2.0 - 0.5) - fraction + 0.5;
        double total = 0;
        for (int j = 0; j < taps; ++j) {
            const double value = boxKernel(leftmost + j, r);
            total += value;
            p[j] = static_cast<std::int32_t>(value * 65536.0);
        }
        total = 1 / total;
        std::int32_t sum = 0;
        for (int j = 0; j < taps; ++j) sum += (p[j] = static_cast<std::int32_t>(p[j] * total));
        p[taps / 2] += fixedOne - sum;
    }
    return weights;
}

// One fitted row of the bilinear filter from the frame's rows blended vertically (16-bit, at most
// 255 · 128 a channel, a copy of the edge pixel on either side): each pixel the blend of the two
// frame pixels from `pair` by its weights (of 128, the left's in the low half of `word`),
// truncated. Both pixels come in one load.
__attribute__((target("avx2"), always_inline)) inline __m128i bilinearPixel(const std::uint16_t* left,
                                                                            std::int32_t word) {
    const __m128i order = _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left));
    return _mm_srli_epi32(_mm_madd_epi16(_mm_shuffle_epi8(both, order), _mm_set1_epi32(word)), 14);
}
// Two pixels, one in each 128-bit lane, from their left neighbours' places and weight words.
__attribute__((target("avx2"), always_inline)) inline __m256i
bilinearPixels(const std::uint16_t* first, const std::uint16_t* second, __m256i words) {
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10,
                                           11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i both =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
    return _mm256_srli_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(both, order), words), 14);
}
__attribute__((target("avx2"))) void bilinearRowVector(const std::uint16_t* padded, const std::int32_t* pair,
                                                       const std::int32_t* word, std::uint32_t width,
                                                       std::uint8_t* out) {
    const __m256i firstTwo = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i lastTwo = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
    std::uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m256i words = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(word + x)));
        const std::int32_t* at = pair + x;
        // Pixels 0 | 1 and 2 | 3; each value is below 256, which the signed packs keep.
        const __m256i low = bilinearPixels(padded + (at[0] + 1) * 4, padded + (at[1] + 1) * 4,
                                           _mm256_permutevar8x32_epi32(words, firstTwo));
        const __m256i high = bilinearPixels(padded + (at[2] + 1) * 4, padded + (at[3] + 1) * 4,
                                            _mm256_permutevar8x32_epi32(words, lastTwo));
        // Words 0, 2 | 1, 3, bytes 0, 2, 0, 2 | 1, 3, 1, 3: the pixels' words put in order.
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(low, high), _mm256_setzero_si256());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                         _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, inOrder)));
    }
    for (; x < width; ++x) {
        const __m128i pixel = bilinearPixel(padded + (pair[x] + 1) * 4, word[x]);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(pixel, pixel), _mm_setzero_si128());
        const auto value = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
        std::memcpy(out + 4 * x, &value, 4);
    }
}
void bilinearRow(const std::uint16_t* padded, const std::int32_t* pair, const std::int32_t* word, std::uint32_t width,
                 std::uint8_t* out) {
    static const bool vector = __builtin_cpu_supports("avx2");
    if (vector) return bilinearRowVector(padded, pair, word, width, out);
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint16_t* left = padded + (pair[x] + 1) * 4;
        const std::uint32_t leftWeight = static_cast<std::uint32_t>(word[x]) & 0xffff;
        const std::uint32_t rightWeight = static_cast<std::uint32_t>(word[x]) >> 16;
        for (int c = 0; c < 4; ++c)
            out[4 * x + c] = static_cast<std::uint8_t>((left[c] * leftWeight + left[4 + c] * rightWeight) >> 14);
    }
}

// Four pixels' 32-bit channels (each below 256, which the signed packs keep) as bytes.
inline void storeFour(__m128i a, __m128i b, __m128i c, __m128i d, std::uint8_t* out) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
}
inline void storeOne(__m128i a, std::uint8_t* out) {
    const auto word = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(a, a), a)));
    std::memcpy(out, &word, 4);
}
// The box as the painter sums it: each frame pixel under the box times its own weight (the
// product of its column's and its row's weights in 16.16, rounded), the sum rounded back. Plainly,
// from the frame's bytes: `rows` are the taps' rows, `index` and `weight` each fitted pixel's
// columns (clamped to the frame) and their weights, `vertical` the row's weights.
void boxRowPlain(const std::uint8_t* const* rows, const std::int32_t* vertical, int taps, const std::int32_t* index,
                 const std::int32_t* weight, int columns, std::uint32_t width, std::uint8_t* out) {
    for (std::uint32_t x = 0; x < width; ++x, index += columns, weight += columns) {
        std::int64_t sums[4] = {};
        for (int i = 0; i < taps; ++i)
            for (int j = 0; j < columns; ++j) {
                const std::int64_t product = (std::int64_t{weight[j]} * vertical[i] + 0x8000) >> 16;
                for (int c = 0; c < 4; ++c) sums[c] += rows[i][index[j] * 4 + c] * product;
            }
        for (int c = 0; c < 4; ++c)
            out[4 * x + c] = static_cast<std::uint8_t>(std::clamp<std::int64_t>((sums[c] + 0x8000) >> 16, 0, 255));
    }
}

// The same with 16-bit multiply-adds where every weight is below 2^15 (the sums, below 2^31, are
// exact), four taps a step, from frame rows with `before` copies of their first pixel before them
// and `after` of their last after them, so that every tap reads within its row.
void padRow(const std::uint8_t* row, std::size_t pixels, std::size_t before, std::size_t after, std::uint8_t* out) {
    for (std::size_t i = 0; i < before; ++i) std::memcpy(out + 4 * i, row, 4);
    std::memcpy(out + 4 * before, row, pixels * 4);
    for (std::size_t i = 0; i < after; ++i) std::memcpy(out + 4 * (before + pixels + i), row + (pixels - 1) * 4, 4);
}

// A fitted row's weights: for every horizontal phase, each of the row's `taps` vertical weights
// and each group of four column taps, the products of the group's column weights (`quads`, in the
// order 0 1 0 1 2 3 2 3, padded with zeros) and the vertical weight, rounded: 0 1 four times, then
// 2 3 four times, in 16 bits.
__attribute__((target("avx2"))) void boxTable(const std::int32_t* quads, std::size_t groups,
                                              const std::int32_t* vertical, int taps, int perPhase,
                                              std::int16_t* table) {
    for (std::size_t phase = 0; phase < groups / static_cast<std::size_t>(perPhase); ++phase, quads += perPhase * 8)
        for (int i = 0; i < taps; ++i) {
            const __m256i weight = _mm256_set1_epi32(vertical[i]);
            for (int q = 0; q < perPhase; ++q, table += 16) {
                const __m256i product =
                    _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(quads + q * 8)), weight);
                const __m256i rounded = _mm256_srli_epi32(_mm256_add_epi32(product, _mm256_set1_epi32(0x8000)), 16);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(table), _mm256_packs_epi32(rounded, rounded));
            }
        }
}

// Four taps of a pixel from the first's bytes: their channels in pairs of neighbours (blue of the
// first two, then green, ..., then the same of the last two) by the pairs' weights.
__attribute__((target("avx2"), always_inline)) inline __m256i fourTaps(const std::uint8_t* pixels,
                                                                       const std::int16_t* weights) {
    const __m128i order = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i pairs =
        _mm256_cvtepu8_epi16(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)), order));
    return _mm256_madd_epi16(pairs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights)));
}
__attribute__((target("avx2"), always_inline)) inline __m128i boxSum(__m256i sum) {
    const __m128i channels = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    return _mm_srai_epi32(_mm_add_epi32(channels, _mm_set1_epi32(0x8000)), 16);
}
// A fitted row from the taps' padded rows (each from pixel 0), four pixels at once:
// independent sums keep the multiply-adds from waiting on each other.
__attribute__((target("avx2"))) void boxRowVector(const std::uint8_t* const* rows, int taps,
                                                  const std::int32_t* leftmost, const std::int32_t* phase,
                                                  const std::int16_t* table, int quads, std::uint32_t width,
                                                  std::uint8_t* out) {
    const std::ptrdiff_t perTap = static_cast<std::ptrdiff_t>(quads) * 16, perPhase = taps * perTap;
    std::uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const std::int16_t* w0 = table + phase[x] * perPhase;
        const std::int16_t* w1 = table + phase[x + 1] * perPhase;
        const std::int16_t* w2 = table + phase[x + 2] * perPhase;
        const std::int16_t* w3 = table + phase[x + 3] * perPhase;
        __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0;
        for (int i = 0; i < taps; ++i) {
            const std::uint8_t* p0 = rows[i] + static_cast<std::ptrdiff_t>(leftmost[x]) * 4;
            const std::uint8_t* p1 = rows[i] + static_cast<std::ptrdiff_t>(leftmost[x + 1]) * 4;
            const std::uint8_t* p2 = rows[i] + static_cast<std::ptrdiff_t>(leftmost[x + 2]) * 4;
            const std::uint8_t* p3 = rows[i] + static_cast<std::ptrdiff_t>(leftmost[x + 3]) * 4;
            for (int q = 0; q < quads; ++q, w0 += 16, w1 += 16, w2 += 16, w3 += 16) {
                s0 = _mm256_add_epi32(s0, fourTaps(p0 + q * 16, w0));
                s1 = _mm256_add_epi32(s1, fourTaps(p1 + q * 16, w1));
                s2 = _mm256_add_epi32(s2, fourTaps(p2 + q * 16, w2));
                s3 = _mm256_add_epi32(s3, fourTaps(p3 + q * 16, w3));
            }
        }
        storeFour(boxSum(s0), boxSum(s1), boxSum(s2), boxSum(s3), out + 4 * x);
    }
    for (; x < width; ++x) {
        const std::int16_t* w = table + phase[x] * perPhase;
        __m256i sum = _mm256_setzero_si256();
        for (int i = 0; i < taps; ++i) {
            const std::uint8_t* p = rows[i] + static_cast<std::ptrdiff_t>(leftmost[x]) * 4;
            for (int q = 0; q < quads; ++q, w += 16) sum = _mm256_add_epi32(sum, fourTaps(p + q * 16, w));
        }
        storeOne(boxSum(sum), out + 4 * x);
    }
}

// Rows blended vertically: `count` bytes of two rows by bilinear weights (of 128) into 16 bits,
// sixteen bytes a step.
__attribute__((target("avx2"))) void blendTwoVector(const std::uint8_t* upper, const std::uint8_t* lower,
                                                    std::uint16_t upperWeight, std::uint16_t lowerWeight,
                                                    std::size_t count, std::uint16_t* out) {
    const __m256i wu = _mm256_set1_epi16(static_cast<short>(upperWeight));
    const __m256i wl = _mm256_set1_epi16(static_cast<short>(lowerWeight));
    std::size_t k = 0;
    for (; k + 16 <= count; k += 16) {
        const __m256i u = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + k)));
        const __m256i l = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + k)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            _mm256_add_epi16(_mm256_mullo_epi16(u, wu), _mm256_mullo_epi16(l, wl)));
    }
    for (; k < count; ++k) out[k] = static_cast<std::uint16_t>(upper[k] * upperWeight + lower[k] * lowerWeight);
}
void blendTwo(const std::uint8_t* upper, const std::uint8_t* lower, std::uint16_t upperWeight,
              std::uint16_t lowerWeight, std::size_t count, std::uint16_t* out) {
    static const bool vector = __builtin_cpu_supports("avx2");
    if (vector) return blendTwoVector(upper, lower, upperWeight, lowerWeight, count, out);
    for (std::size_t k = 0; k < count; ++k)
        out[k] = static_cast<std::uint16_t>(upper[k] * upperWeight + lower[k] * lowerWeight);
}

// Two texels of 16-bit float RGBA as the opaque conversion's byte values, in floats: each channel
// clamped to 0..1 (not-a-number to 0), times 255, rounded to the nearest (ties to even).
__attribute__((target("avx2,f16c"), always_inline)) inline __m256 byteTexels(const std::uint16_t* at) {
    const __m256 values = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(values, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_round_ps(_mm256_mul_ps(clamped, _mm256_set1_ps(255.0f)),
                           _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

// A frame row of 16-bit floats blended horizontally: each pair of fitted pixels from their left
// pixels' places and the pair's weights (of 128), two pixels of four floats a step. The floats
// hold the bytes' blend exactly (whole numbers below 2^15).
__attribute__((target("avx2,fma,f16c"))) void blendHalfRow(const std::uint16_t* row, const std::int32_t* left,
                                                           const float* weights, std::size_t pairs, float* out) {
    for (std::size_t j = 0; j < pairs; ++j, left += 2, weights += 16, out += 8) {
        // The frame row comes from memory: asked for well ahead of the loads.
        _mm_prefetch(reinterpret_cast<const char*>(row + std::size_t(left[0]) * 4) + 1024, _MM_HINT_T0);
        const __m256 first = byteTexels(row + std::size_t(left[0]) * 4);
        const __m256 second = byteTexels(row + std::size_t(left[1]) * 4);
        const __m256 lefts = _mm256_permute2f128_ps(first, second, 0x20);
        const __m256 rights = _mm256_permute2f128_ps(first, second, 0x31);
        _mm256_storeu_ps(
            out, _mm256_fmadd_ps(lefts, _mm256_loadu_ps(weights), _mm256_mul_ps(rights, _mm256_loadu_ps(weights + 8))));
    }
}

// A row of one texel blended horizontally: its bytes times 128 in every fitted pixel.
__attribute__((target("avx2,f16c"))) void blendOneTexel(const std::uint16_t* texel, std::size_t pixels, float* out) {
    std::uint16_t two[8];
    std::copy_n(texel, 4, two);
    std::copy_n(texel, 4, two + 4);
    const __m128 value = _mm_mul_ps(_mm256_castps256_ps128(byteTexels(two)), _mm_set1_ps(128.0f));
    for (std::size_t i = 0; i < pixels; ++i) _mm_storeu_ps(out + 4 * i, value);
}

// Two pixels of two rows blended vertically, as 32-bit integers: the sums are whole numbers below
// 2^22, exact in floats, and over 128 · 128 truncated as the bytes' blend is.
__attribute__((target("avx2,fma"), always_inline)) inline __m256i twoBlended(const float* upper, const float* lower,
                                                                             __m256 wu, __m256 wl, __m256 scale) {
    return _mm256_cvttps_epi32(
        _mm256_mul_ps(_mm256_fmadd_ps(_mm256_loadu_ps(upper), wu, _mm256_mul_ps(_mm256_loadu_ps(lower), wl)), scale));
}

// Two rows blended horizontally blended vertically by weights of 128 into a fitted row, blue first
// with the fourth byte `alpha`; eight pixels a step, the last step into a spare row. The rows hold
// a multiple of eight pixels.
__attribute__((target("avx2,fma"))) void blendRowsToBytes(const float* upper, const float* lower, float upperWeight,
                                                          float lowerWeight, std::uint32_t width, std::uint8_t alpha,
                                                          std::uint8_t* out) {
    const __m256 wu = _mm256_set1_ps(upperWeight), wl = _mm256_set1_ps(lowerWeight);
    const __m256 scale = _mm256_set1_ps(1.0f / 16384.0f);
    const __m256i order = _mm256_setr_epi8(2, 1, 0, -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128, 2, 1, 0,
                                           -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128);
    const __m256i fourth = _mm256_set1_epi32(static_cast<int>(std::uint32_t{alpha} << 24));
    const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (std::uint32_t x = 0; x < width; x += 8) {
        const std::size_t at = std::size_t{x} * 4;
        // Pixels 0 | 1, 2 | 3, 4 | 5, 6 | 7; packed within lanes to 0, 2, 4, 6 | 1, 3, 5, 7.
        const float* a = upper + at;
        const float* b = lower + at;
        const __m256i words0 =
            _mm256_packs_epi32(twoBlended(a, b, wu, wl, scale), twoBlended(a + 8, b + 8, wu, wl, scale));
        const __m256i words1 =
            _mm256_packs_epi32(twoBlended(a + 16, b + 16, wu, wl, scale), twoBlended(a + 24, b + 24, wu, wl, scale));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words0, words1), inOrder);
        const __m256i pixels = _mm256_or_si256(_mm256_shuffle_epi8(bytes, order), fourth);
        if (x + 8 <= width) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), pixels);
        } else {
            alignas(32) std::uint8_t spare[32];
            _mm256_store_si256(reinterpret_cast<__m256i*>(spare), pixels);
            std::memcpy(out + 4 * x, spare, std::size_t{width - x} * 4);
        }
    }
}

bool halvesSupported() {
    static const bool supported =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && System::processorHasF16c();
    return supported;
}

// One axis of the painter's transform: the scale from painted pixels to frame pixels, and in 16.16
// its step from pixel to pixel and the sample position of the fitted image's first pixel.
struct Placement {
    double inverse = 1;
    std::int32_t step = 0;
    std::int32_t start = 0;
};

// Cairo's image backend hands its pixel painter a transform in 16.16 fixed point that it derives
// from its own in doubles: the translation first moved near zero by whole pixels (an offset added
// to the painted pixels' places), then each axis's translation set so that the transform is exact,
// rounded, at the middle of the painted pixels (unless the scales cancel out). A pixel's sample
// position is the fixed-point transform at its centre, so these roundings are the positions'.
// `origin` is where the rectangle's space starts among the painted pixels; the painted pixels are
// those the rectangle touches, its edges rounded to 24.8 fixed point as Cairo's paths are.
std::array<Placement, 2> painterPlacements(const std::array<std::uint32_t, 2>& size, const std::array<double, 2>& low,
                                           const std::array<double, 2>& high, const std::array<int, 2>& origin) {
    std::array<double, 2> scale{}, translation{}, middle{};
    for (int a = 0; a < 2; ++a) {
        const float span = static_cast<float>(high[a]) - static_cast<float>(low[a]);
        // The user transform's inverse as it is built: a shift to the rectangle, then the scale.
        scale[a] = 1.0 / static_cast<double>(span / static_cast<float>(size[a]));
        translation[a] = -(origin[a] + low[a]) * scale[a];
        const double edge = std::nearbyint((origin[a] + low[a]) * 256.0) / 256.0;
        const double far = edge + std::nearbyint(static_cast<double>(span) * 256.0) / 256.0;
        const double first = std::floor(edge), end = std::ceil(far);
        middle[a] = first + (end - first) / 2.0;
    }
    // The whole-pixel offset: the one of the transform's near-fixed points (or the translation
    // itself) with the smallest largest coordinate, rounded down.
    std::array<double, 2> shift = translation;
    double norm = std::max(std::abs(translation[0]), std::abs(translation[1]));
    if (translation[0] != 0.0 || translation[1] != 0.0) {
        for (const int i : {-1, 1})
            for (const int j : {-1, 1}) {
                double den = (scale[0] + i) * (scale[1] + j);
                if (std::abs(den) < std::numeric_limits<double>::epsilon()) continue;
                den = 1 / den;
                const double x = -(translation[0] * (scale[1] + j)) * den;
                const double y = -(translation[1] * (scale[0] + i)) * den;
                const double candidate = std::max(std::abs(x), std::abs(y));
                if (norm > candidate) norm = candidate, shift = {x, y};
            }
    } else {
        shift = {0.0, 0.0};
    }
    const double determinant = scale[0] * scale[1];
    const bool unityScale = std::abs(determinant * determinant - 1.0) < 1.0 / 256;
    std::array<Placement, 2> placements;
    for (int a = 0; a < 2; ++a) {
        const double whole = std::floor(shift[a]);
        const double moved = whole * scale[a] + translation[a];
        const std::int32_t step = toFixed(scale[a]);
        std::int32_t fixedShift = toFixed(moved);
        // The painter's transform of a position in 16.16 (its products rounded half up).
        const auto transform = [&](std::int64_t at) {
            return step * (at >> 16) + fixedShift + ((step * (at & 0xffff) + 0x8000) >> 16);
        };
        if (!unityScale) {
            const double reverseScale = scale[a] != 1.0 ? 1.0 / scale[a] : 1.0;
            const double reverseShift = scale[a] != 1.0 ? -moved * reverseScale : -moved;
            const std::int64_t at = toFixed(middle[a]);
            for (int round = 0; round < 5; ++round) {
                const double back = reverseScale * (static_cast<double>(transform(at)) / 65536.0) + reverseShift;
                const std::int32_t error = toFixed(scale[a] * (back - middle[a]));
                fixedShift -= error;
                if (error == 0) break;
            }
        }
        placements[a].inverse = scale[a];
        placements[a].step = step;
        // Painted pixel p is sampled at the transform of (p - whole + 0.5).
        placements[a].start = static_cast<std::int32_t>(
            transform((static_cast<std::int64_t>(origin[a]) + static_cast<std::int64_t>(std::floor(low[a])) -
                       static_cast<std::int64_t>(whole)) *
                          fixedOne +
                      fixedOne / 2));
    }
    return placements;
}

} // namespace

FrameFit::Axis FrameFit::axis(std::uint32_t size, double low, double high, FitFilter filter, double inverse,
                              std::int32_t step, std::int32_t start) {
    Axis axis;
    axis.first = static_cast<int>(std::floor(low));
    axis.count = std::max(1, static_cast<int>(std::ceil(high)) - axis.first);
    const auto clamp = [size](std::int32_t at) {
        return std::clamp<std::int32_t>(at, 0, static_cast<std::int32_t>(size) - 1);
    };
    const auto count = static_cast<std::size_t>(axis.count);
    if (filter == FitFilter::Bilinear) {
        axis.taps = 2;
        axis.index.resize(count * 2);
        axis.weight.resize(count * 2);
        axis.pair.resize(count);
        axis.word.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::int32_t at = start + static_cast<std::int32_t>(i) * step - fixedOne / 2;
            const std::int32_t right = at >> 9 & 0x7f;
            axis.index[2 * i] = clamp(at >> 16);
            axis.index[2 * i + 1] = clamp((at >> 16) + 1);
            axis.weight[2 * i] = 128 - right;
            axis.weight[2 * i + 1] = right;
            // The same as a pair of neighbours in a row with the edge pixels copied beside it.
            axis.pair[i] = std::clamp<std::int32_t>(at >> 16, -1, static_cast<std::int32_t>(size) - 1);
            axis.word[i] = (128 - right) | right << 16;
        }
        if (size < 2) return axis;
        const std::size_t pairs = (count + 1) / 2;
        axis.left.resize(pairs * 2);
        axis.pairWeights.resize(pairs * 16);
        for (std::size_t i = 0; i < pairs * 2; ++i) {
            const std::size_t from = std::min(i, count - 1);
            const std::int32_t pair = axis.pair[from];
            const auto last = static_cast<std::int32_t>(size) - 1;
            std::int32_t leftWeight = axis.weight[2 * from], rightWeight = axis.weight[2 * from + 1];
            if (pair < 0) leftWeight = 128, rightWeight = 0;
            if (pair >= last) leftWeight = 0, rightWeight = 128;
            axis.left[i] = std::clamp(pair, 0, last - 1);
            float* weights = &axis.pairWeights[i / 2 * 16 + i % 2 * 4];
            std::fill_n(weights, 4, static_cast<float>(leftWeight));
            std::fill_n(weights + 8, 4, static_cast<float>(rightWeight));
        }
        return axis;
    }
    // The box: as wide as a fitted pixel, at most 16 frame pixels, and a pixel's width (the bilinear
    // weights) where the scale is near 1.
    double r = std::min(std::abs(inverse), 16.0);
    if (r < 1.0 / 0.75) r = 1.0;
    const int taps = static_cast<int>(std::ceil(r + 1));
    int phaseBits = 0;
    while (r * (1 << phaseBits) <= 128.0) ++phaseBits;
    const std::vector<std::int32_t> phases = boxWeights(r, taps, phaseBits);
    const int phaseShift = 16 - phaseBits;
    const std::int32_t tapOffset = ((taps << 16) - fixedOne) >> 1;
    axis.taps = taps;
    axis.index.resize(count * static_cast<std::size_t>(taps));
    axis.weight.resize(count * static_cast<std::size_t>(taps));
    axis.phase.resize(count);
    axis.leftmost.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t at = start + static_cast<std::int32_t>(i) * step;
        const std::int32_t centred = (at >> phaseShift << phaseShift) + ((1 << phaseShift) >> 1);
        const std::int32_t phase = (centred & 0xffff) >> phaseShift;
        const std::int32_t leftmost = (centred - 1 - tapOffset) >> 16;
        axis.phase[i] = phase;
        axis.leftmost[i] = leftmost;
        for (int j = 0; j < taps; ++j) {
            axis.index[i * static_cast<std::size_t>(taps) + static_cast<std::size_t>(j)] = clamp(leftmost + j);
            axis.weight[i * static_cast<std::size_t>(taps) + static_cast<std::size_t>(j)] =
                phases[static_cast<std::size_t>(phase * taps + j)];
        }
    }
    // The box's column weights in groups of four, 0 1 0 1 2 3 2 3, and the frame pixels the
    // groups reach beyond the frame on either side.
    const int quads = (taps + 3) / 4;
    const auto phaseCount = phases.size() / static_cast<std::size_t>(taps);
    axis.quadWeights.assign(phaseCount * static_cast<std::size_t>(quads) * 8, 0);
    for (std::size_t p = 0; p < phaseCount; ++p)
        for (int j = 0; j < taps; ++j) {
            const std::int32_t value = phases[p * static_cast<std::size_t>(taps) + static_cast<std::size_t>(j)];
            std::int32_t* group =
                &axis.quadWeights[(p * static_cast<std::size_t>(quads) + static_cast<std::size_t>(j / 4)) * 8];
            const int at = j % 4 < 2 ? j % 4 : j % 4 + 2;
            group[at] = group[at + 2] = value;
        }
    axis.largest = *std::max_element(phases.begin(), phases.end());
    axis.before = std::max(0, -*std::min_element(axis.leftmost.begin(), axis.leftmost.end()));
    axis.after =
        std::max(0, *std::max_element(axis.leftmost.begin(), axis.leftmost.end()) + 4 * quads - static_cast<int>(size));
    return axis;
}

FrameFit::FrameFit(std::uint32_t frameWidth, std::uint32_t frameHeight, double left, double top, double right,
                   double bottom, FitFilter filter, std::array<int, 2> origin)
    : frameWidth_(frameWidth), frameHeight_(frameHeight), filter_(filter), x_(), y_() {
    const auto placements = painterPlacements({frameWidth, frameHeight}, {left, top}, {right, bottom}, origin);
    for (const auto& [axis, size, low, high, placement] :
         {std::tuple{&x_, frameWidth, left, right, placements[0]}, {&y_, frameHeight, top, bottom, placements[1]}})
        *axis = FrameFit::axis(size, low, high, filter, placement.inverse, placement.step, placement.start);
}

std::pair<std::uint32_t, std::uint32_t> FrameFit::frameRows(std::uint32_t first, std::uint32_t end) const {
    if (first >= end) return {0, 0};
    const auto taps = static_cast<std::size_t>(y_.taps);
    const std::int32_t low = y_.index[first * taps];
    const std::int32_t high = y_.index[(end - 1) * taps + taps - 1];
    return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(high) + 1};
}

void FrameFit::fitRows(std::uint32_t first, std::uint32_t end, ImageBuffer& image, const FrameRows& rows) const {
    if (first >= end) return;
    constexpr std::uint32_t band = 16; // frame rows asked for at once
    const std::size_t rowBytes = std::size_t{frameWidth_} * 4;
    const auto taps = static_cast<std::size_t>(y_.taps);
    // Kept for the next frame on this thread.
    thread_local std::vector<std::uint8_t> window;
    thread_local std::vector<std::uint16_t> blended16;
    thread_local std::vector<std::uint8_t> paddedRows;
    thread_local std::vector<std::int16_t> table;
    window.resize((band + taps) * rowBytes);
    // The box with 16-bit multiply-adds where its weights allow: the frame rows of the taps padded,
    // a slot for each tap (the taps' rows are consecutive), each made once as it is first reached;
    // which frame row each slot holds.
    const bool paired = filter_ == FitFilter::Box && boxFitsPairs();
    const std::size_t paddedBytes = (std::size_t{frameWidth_} + static_cast<std::size_t>(x_.before + x_.after)) * 4;
    std::array<std::uint32_t, maxTaps> paddedRow;
    paddedRow.fill(std::numeric_limits<std::uint32_t>::max());
    const int quads = (x_.taps + 3) / 4;
    if (filter_ == FitFilter::Bilinear) blended16.resize(rowBytes + 8);
    if (paired) {
        paddedRows.resize(taps * paddedBytes);
        table.resize(x_.quadWeights.size() / 8 * taps * 16);
    }
    // The frame rows [held, made) lie in the window, from its start.
    std::uint32_t held = frameRows(first, end).first, made = held;
    for (std::uint32_t row = first; row < end; ++row) {
        const std::int32_t* index = &y_.index[row * taps];
        const std::int32_t* weight = &y_.weight[row * taps];
        const auto low = static_cast<std::uint32_t>(index[0]), high = static_cast<std::uint32_t>(index[taps - 1]);
        if (high >= made) {
            // Rows below this one's first go; the rest move to the window's start.
            const std::uint32_t kept = low < made ? made - std::max(low, held) : 0;
            if (kept > 0 && made - kept > held)
                std::memmove(window.data(), window.data() + (made - kept - held) * rowBytes, kept * rowBytes);
            held = kept > 0 ? made - kept : low;
            made = held + kept;
            const std::uint32_t count = std::min(std::max(band, high + 1 - made), frameHeight_ - made);
            rows(made, count, window.data() + (made - held) * rowBytes, rowBytes);
            made += count;
        }
        const auto at = [&](std::int32_t frameRow) {
            return window.data() + (static_cast<std::uint32_t>(frameRow) - held) * rowBytes;
        };
        std::uint8_t* out = image.row(row);
        if (filter_ == FitFilter::Bilinear) {
            std::uint16_t* padded = blended16.data();
            blendTwo(at(index[0]), at(index[1]), static_cast<std::uint16_t>(weight[0]),
                     static_cast<std::uint16_t>(weight[1]), rowBytes, padded + 4);
            std::memcpy(padded, padded + 4, 8);
            std::memcpy(padded + 4 + rowBytes, padded + rowBytes, 8);
            bilinearRow(padded, x_.pair.data(), x_.word.data(), width(), out);
        } else if (paired) {
            std::array<const std::uint8_t*, maxTaps> rowsOfTaps;
            for (std::size_t t = 0; t < taps; ++t) {
                const auto frameRow = static_cast<std::uint32_t>(index[t]);
                const std::size_t slot = frameRow % taps;
                std::uint8_t* padded = &paddedRows[slot * paddedBytes];
                if (paddedRow[slot] != frameRow) {
                    padRow(at(index[t]), frameWidth_, static_cast<std::size_t>(x_.before),
                           static_cast<std::size_t>(x_.after), padded);
                    paddedRow[slot] = frameRow;
                }
                rowsOfTaps[t] = padded + static_cast<std::ptrdiff_t>(x_.before) * 4;
            }
            boxTable(x_.quadWeights.data(), x_.quadWeights.size() / 8, weight, static_cast<int>(taps), quads,
                     table.data());
            boxRowVector(rowsOfTaps.data(), static_cast<int>(taps), x_.leftmost.data(), x_.phase.data(), table.data(),
                         quads, width(), out);
        } else {
            std::array<const std::uint8_t*, maxTaps> rowsOfTaps;
            for (std::size_t t = 0; t < taps; ++t) rowsOfTaps[t] = at(index[t]);
            boxRowPlain(rowsOfTaps.data(), weight, static_cast<int>(taps), x_.index.data(), x_.weight.data(), x_.taps,
                        width(), out);
        }
    }
}

bool FrameFit::boxFitsPairs() const {
    static const bool vector = __builtin_cpu_supports("avx2");
    return vector && ((std::int64_t{x_.largest} * y_.largest + 0x8000) >> 16) < 0x8000;
}

bool FrameFit::fitsHalves() const { return filter_ == FitFilter::Bilinear && frameWidth_ >= 2 && halvesSupported(); }

void FrameFit::fitHalfRows(std::uint32_t first, std::uint32_t end, ImageBuffer& image, std::uint8_t opaque,
                           const FrameHalves& rows) const {
    if (first >= end) return;
    const std::size_t pairs = x_.left.size() / 2;
    const std::size_t slotPixels = (pairs * 2 + 7) / 8 * 8;
    // Two frame rows blended horizontally, by the frame row each holds; kept for the next frame on
    // this thread.
    thread_local std::vector<float> slots;
    if (slots.size() < slotPixels * 8) slots.assign(slotPixels * 8, 0.0f);
    std::int64_t held[2] = {-1, -1};
    const std::uint32_t last = frameRows(first, end).second;
    HalfRows band;
    std::uint32_t bandTop = 0;
    // The slot holding frame row `row`, blended there if it is not; the other slot than `keep`.
    const auto slotOf = [&](std::uint32_t row, int keep) {
        if (held[0] == row) return 0;
        if (held[1] == row) return 1;
        const int slot = keep >= 0 ? 1 - keep : (held[0] <= held[1] ? 0 : 1);
        if (band.count == 0 || row < bandTop || row >= bandTop + band.count) {
            band = rows(row, std::min<std::uint32_t>(16, last - row));
            bandTop = row;
        }
        float* out = &slots[static_cast<std::size_t>(slot) * slotPixels * 4];
        if (band.pitch == 0)
            blendOneTexel(band.first, pairs * 2, out);
        else
            blendHalfRow(band.first + (row - bandTop) * band.pitch, x_.left.data(), x_.pairWeights.data(), pairs, out);
        held[slot] = row;
        return slot;
    };
    for (std::uint32_t row = first; row < end; ++row) {
        const std::int32_t* index = &y_.index[row * 2];
        const std::int32_t* weight = &y_.weight[row * 2];
        const int upper = slotOf(static_cast<std::uint32_t>(index[0]), -1);
        const int lower = slotOf(static_cast<std::uint32_t>(index[1]), upper);
        blendRowsToBytes(&slots[static_cast<std::size_t>(upper) * slotPixels * 4],
                         &slots[static_cast<std::size_t>(lower) * slotPixels * 4], static_cast<float>(weight[0]),
                         static_cast<float>(weight[1]), width(), opaque, image.row(row));
    }
}

} // namespace Media
