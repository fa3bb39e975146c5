#include "media/yuv_rows.h"

#include "foundation/parallel_rows.h"
#include "foundation/processor.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace Media {
namespace {

// No "fma" here on purpose, and contraction off: the shader's products and sums are separate
// roundings, and AVX-512 brings fused forms of its own that GCC would otherwise use. clang fuses
// only within one expression, which the intrinsics never are.
#if defined(__clang__)
#define LUMORA_YUV_VECTORS __attribute__((target("avx2,f16c")))
#define LUMORA_YUV_WIDE_VECTORS __attribute__((target("avx512f,avx512bw,avx512vl,avx2,f16c")))
#else
#define LUMORA_YUV_VECTORS __attribute__((target("avx2,f16c"), optimize("fp-contract=off")))
#define LUMORA_YUV_WIDE_VECTORS                                                                                        \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx2,f16c"), optimize("fp-contract=off")))
#endif

// The fourth column's product, the same for every pixel.
float lastColumn(const YuvConversionBlock& block, int channel) {
    return block.transform[channel][3] * (1.0f + block.offset[3]);
}

bool negativeZero(float value) { return value == 0.0f && std::signbit(value); }

// Which sums of a block are worked out per pixel. A product with a zero coefficient and a finite
// value is a zero of either sign: left out of a sum that goes on to add a fourth-column product
// that is no negative zero, it changes no bit of the result (a zero sum plus that product gives
// the product, or +0 when it is +0).
struct YuvShape {
    bool constantAlpha = false; // alpha has no U, Y or V term: one half for every pixel
    bool usualChroma = false; // red has no U term and blue no V term
    std::uint16_t alpha = 0; // the constant alpha half
};

LUMORA_YUV_VECTORS YuvShape yuvShapeOf(const YuvConversionBlock& block) {
    YuvShape shape;
    const bool finiteValues =
        std::isfinite(block.offset[0]) && std::isfinite(block.offset[1]) && std::isfinite(block.offset[2]);
    if (!finiteValues) return shape;
    const auto& t = block.transform;
    const float alpha = lastColumn(block, 3);
    shape.constantAlpha =
        t[3][0] == 0.0f && t[3][1] == 0.0f && t[3][2] == 0.0f && std::isfinite(alpha) && !negativeZero(alpha);
    if (shape.constantAlpha) shape.alpha = _cvtss_sh(alpha, _MM_FROUND_TO_ZERO);
    shape.usualChroma = t[0][0] == 0.0f && t[2][2] == 0.0f && !negativeZero(lastColumn(block, 0)) &&
                        !negativeZero(lastColumn(block, 2));
    return shape;
}

// The block as eight-lane constants. The rasteriser adds the Y and V products first, then U's,
// then the fourth column's, each product and sum rounded to single precision.
struct YuvLanes {
    __m256 scale; // unorm8 to float: a product with 1/255, as the rasteriser fetches it
    __m256 offsetY, offsetChroma; // the U and V offsets alternating, as the chroma bytes of the pairs do
    __m256 u[4], y[4], v[4], last[4];
    __m128i alpha;
};

LUMORA_YUV_VECTORS YuvLanes yuvLanesOf(const YuvConversionBlock& block, const YuvShape& shape) {
    YuvLanes lanes;
    lanes.scale = _mm256_set1_ps(1.0f / 255.0f);
    lanes.offsetY = _mm256_set1_ps(block.offset[1]);
    lanes.offsetChroma = _mm256_setr_ps(block.offset[0], block.offset[2], block.offset[0], block.offset[2],
                                        block.offset[0], block.offset[2], block.offset[0], block.offset[2]);
    for (int channel = 0; channel < 4; ++channel) {
        lanes.u[channel] = _mm256_set1_ps(block.transform[channel][0]);
        lanes.y[channel] = _mm256_set1_ps(block.transform[channel][1]);
        lanes.v[channel] = _mm256_set1_ps(block.transform[channel][2]);
        lanes.last[channel] = _mm256_set1_ps(lastColumn(block, channel));
    }
    lanes.alpha = _mm_set1_epi16(static_cast<short>(shape.alpha));
    return lanes;
}

LUMORA_YUV_VECTORS inline __m256 unormYuvLanes(__m256i values, const __m256& scale, const __m256& offset) {
    return _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(values), scale), offset);
}

template <bool withU, bool withV>
LUMORA_YUV_VECTORS inline __m128i yuvChannel(const YuvLanes& lanes, int c, __m256 u, __m256 y, __m256 v) {
    __m256 sum = _mm256_mul_ps(lanes.y[c], y);
    if constexpr (withV) sum = _mm256_add_ps(sum, _mm256_mul_ps(lanes.v[c], v));
    if constexpr (withU) sum = _mm256_add_ps(sum, _mm256_mul_ps(lanes.u[c], u));
    sum = _mm256_add_ps(sum, lanes.last[c]);
    // The render target stores halves cut toward zero.
    return _mm256_cvtps_ph(sum, _MM_FROUND_TO_ZERO);
}

// Eight pixels (four YUY2 pairs, 16 bytes) into eight RGBA half pixels (64 bytes).
template <bool constantAlpha, bool usualChroma>
LUMORA_YUV_VECTORS inline void yuvEightPixels(const YuvLanes& lanes, const std::uint8_t* in, std::uint8_t* out) {
    // Each pixel's two bytes as one lane: its Y below, the U (even pixels) or V (odd) of its pair
    // above. The chroma of each pair is made once and then doubled.
    const __m256i words = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    const __m256 y = unormYuvLanes(_mm256_and_si256(words, _mm256_set1_epi32(0xff)), lanes.scale, lanes.offsetY);
    const __m256 chroma = unormYuvLanes(_mm256_srli_epi32(words, 8), lanes.scale, lanes.offsetChroma);
    const __m256 u = _mm256_moveldup_ps(chroma), v = _mm256_movehdup_ps(chroma);
    const __m128i r = yuvChannel<!usualChroma, true>(lanes, 0, u, y, v);
    const __m128i g = yuvChannel<true, true>(lanes, 1, u, y, v);
    const __m128i b = yuvChannel<true, !usualChroma>(lanes, 2, u, y, v);
    __m128i a;
    if constexpr (constantAlpha)
        a = lanes.alpha;
    else
        a = yuvChannel<true, true>(lanes, 3, u, y, v);
    const __m128i rgLow = _mm_unpacklo_epi16(r, g), rgHigh = _mm_unpackhi_epi16(r, g);
    const __m128i baLow = _mm_unpacklo_epi16(b, a), baHigh = _mm_unpackhi_epi16(b, a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_set_m128i(_mm_unpackhi_epi32(rgLow, baLow), _mm_unpacklo_epi32(rgLow, baLow)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                        _mm256_set_m128i(_mm_unpackhi_epi32(rgHigh, baHigh), _mm_unpacklo_epi32(rgHigh, baHigh)));
}

// The bytes a row holds of its pairs: a row packed without room for the last pair's V ends early.
std::uint32_t pairRowBytes(const ImageBuffer& picture) { return std::min(picture.pitch, (picture.width + 1) / 2 * 4); }

// The pixels of one row from x on, eight at a time.
template <bool constantAlpha, bool usualChroma>
LUMORA_YUV_VECTORS void narrowRowFrom(const YuvLanes& lanes, const std::uint8_t* in, std::uint8_t* out, std::uint32_t x,
                                      std::uint32_t width, std::uint32_t rowBytes) {
    for (; x + 8 <= width && x * 2 + 16 <= rowBytes; x += 8)
        yuvEightPixels<constantAlpha, usualChroma>(lanes, in + x * 2, out + x * 8);
    // The last few pixels through the same arithmetic, from and into room of their own.
    for (; x < width; x += 8) {
        alignas(16) std::uint8_t pairs[16] = {};
        alignas(32) std::uint8_t pixels[64];
        if (x * 2 < rowBytes) std::memcpy(pairs, in + x * 2, std::min<std::uint32_t>(16, rowBytes - x * 2));
        const std::uint32_t loneV = (width - 1) / 2 * 4 + 3;
        if (width % 2 == 1 && loneV >= rowBytes && loneV >= x * 2 && loneV < x * 2 + 16)
            pairs[loneV - x * 2] = 128; // neutral chroma
        yuvEightPixels<constantAlpha, usualChroma>(lanes, pairs, pixels);
        std::memcpy(out + x * 8, pixels, std::min<std::uint32_t>(8, width - x) * 8);
    }
}

template <bool constantAlpha, bool usualChroma>
LUMORA_YUV_VECTORS void narrowRows(const ImageBuffer& picture, const YuvConversionBlock& block, const YuvShape& shape,
                                   ImageBuffer& target, std::uint32_t firstRow, std::uint32_t endRow,
                                   std::uint32_t targetRow) {
    const YuvLanes lanes = yuvLanesOf(block, shape);
    const std::uint32_t rowBytes = pairRowBytes(picture);
    for (std::uint32_t row = firstRow; row < endRow; ++row)
        narrowRowFrom<constantAlpha, usualChroma>(lanes, picture.row(row), target.row(row - firstRow + targetRow), 0,
                                                  picture.width, rowBytes);
}

// GCC 12's AVX-512 intrinsics start from a self-initialised "undefined" vector that its own
// uninitialised-value warnings then flag, in every caller.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The block as sixteen-lane constants, with the U and V offsets alternating as the chroma
// bytes of the pairs do.
struct WideLanes {
    __m512 scale, offsetY, offsetChroma;
    __m512 u[4], y[4], v[4], last[4];
    __m512i alpha; // upper half: the constant alpha halves
    __m512i firstPixels, lastPixels; // word picks of RGBA pixels 0-7 and 8-15 from (r g) and (b a)
};

LUMORA_YUV_WIDE_VECTORS WideLanes wideLanesOf(const YuvConversionBlock& block, const YuvShape& shape) {
    WideLanes lanes;
    lanes.scale = _mm512_set1_ps(1.0f / 255.0f);
    lanes.offsetY = _mm512_set1_ps(block.offset[1]);
    lanes.offsetChroma = _mm512_setr4_ps(block.offset[0], block.offset[2], block.offset[0], block.offset[2]);
    for (int channel = 0; channel < 4; ++channel) {
        lanes.u[channel] = _mm512_set1_ps(block.transform[channel][0]);
        lanes.y[channel] = _mm512_set1_ps(block.transform[channel][1]);
        lanes.v[channel] = _mm512_set1_ps(block.transform[channel][2]);
        lanes.last[channel] = _mm512_set1_ps(lastColumn(block, channel));
    }
    lanes.alpha = _mm512_set1_epi16(static_cast<short>(shape.alpha));
    alignas(64) std::uint16_t picks[2][32];
    for (int half = 0; half < 2; ++half)
        for (int word = 0; word < 32; ++word) {
            const int pixel = half * 8 + word / 4, channel = word % 4;
            picks[half][word] = static_cast<std::uint16_t>(channel * 16 + pixel);
        }
    lanes.firstPixels = _mm512_load_si512(picks[0]);
    lanes.lastPixels = _mm512_load_si512(picks[1]);
    return lanes;
}

LUMORA_YUV_WIDE_VECTORS inline __m512 unormWideLanes(__m512i values, const __m512& scale, const __m512& offset) {
    return _mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(values), scale), offset);
}

template <bool withU, bool withV>
LUMORA_YUV_WIDE_VECTORS inline __m256i wideChannel(const WideLanes& lanes, int c, __m512 u, __m512 y, __m512 v) {
    __m512 sum = _mm512_mul_ps(lanes.y[c], y);
    if constexpr (withV) sum = _mm512_add_ps(sum, _mm512_mul_ps(lanes.v[c], v));
    if constexpr (withU) sum = _mm512_add_ps(sum, _mm512_mul_ps(lanes.u[c], u));
    sum = _mm512_add_ps(sum, lanes.last[c]);
    return _mm512_cvtps_ph(sum, _MM_FROUND_TO_ZERO);
}

// Sixteen pixels (eight YUY2 pairs, 32 bytes) into sixteen RGBA half pixels (128 bytes): the
// eight-pixel arithmetic lane for lane, the chroma of each pair made once and then doubled.
template <bool constantAlpha, bool usualChroma>
LUMORA_YUV_WIDE_VECTORS inline void yuvSixteenPixels(const WideLanes& lanes, const std::uint8_t* in,
                                                     std::uint8_t* out) {
    // Each pixel's two bytes as one lane: its Y below, the U (even pixels) or V (odd) of its pair above.
    const __m512i words = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
    const __m512 y = unormWideLanes(_mm512_and_si512(words, _mm512_set1_epi32(0xff)), lanes.scale, lanes.offsetY);
    const __m512 chroma = unormWideLanes(_mm512_srli_epi32(words, 8), lanes.scale, lanes.offsetChroma);
    const __m512 u = _mm512_moveldup_ps(chroma), v = _mm512_movehdup_ps(chroma);
    const __m256i r = wideChannel<!usualChroma, true>(lanes, 0, u, y, v);
    const __m256i g = wideChannel<true, true>(lanes, 1, u, y, v);
    const __m256i b = wideChannel<true, !usualChroma>(lanes, 2, u, y, v);
    const __m512i rg = _mm512_inserti64x4(_mm512_castsi256_si512(r), g, 1);
    __m512i ba;
    if constexpr (constantAlpha) {
        ba = _mm512_inserti64x4(lanes.alpha, b, 0);
    } else {
        const __m256i a = wideChannel<true, true>(lanes, 3, u, y, v);
        ba = _mm512_inserti64x4(_mm512_castsi256_si512(b), a, 1);
    }
    _mm512_storeu_si512(out, _mm512_permutex2var_epi16(rg, lanes.firstPixels, ba));
    _mm512_storeu_si512(out + 64, _mm512_permutex2var_epi16(rg, lanes.lastPixels, ba));
}

template <bool constantAlpha, bool usualChroma>
LUMORA_YUV_WIDE_VECTORS void wideRows(const ImageBuffer& picture, const YuvConversionBlock& block,
                                      const YuvShape& shape, ImageBuffer& target, std::uint32_t firstRow,
                                      std::uint32_t endRow, std::uint32_t targetRow) {
    const WideLanes lanes = wideLanesOf(block, shape);
    // The end of the row, and rows narrower than sixteen pixels, go eight at a time.
    const YuvLanes narrow = yuvLanesOf(block, shape);
    const std::uint32_t width = picture.width;
    const std::uint32_t rowBytes = pairRowBytes(picture);
    for (std::uint32_t row = firstRow; row < endRow; ++row) {
        const std::uint8_t* in = picture.row(row);
        std::uint8_t* out = target.row(row - firstRow + targetRow);
        std::uint32_t x = 0;
        for (; x + 16 <= width && x * 2 + 32 <= rowBytes; x += 16)
            yuvSixteenPixels<constantAlpha, usualChroma>(lanes, in + x * 2, out + x * 8);
        narrowRowFrom<constantAlpha, usualChroma>(narrow, in, out, x, width, rowBytes);
    }
}

#pragma GCC diagnostic pop

// (picture, block, shape, target, first row, end row, the target row of the first row)
using RowsFunction = void (*)(const ImageBuffer&, const YuvConversionBlock&, const YuvShape&, ImageBuffer&,
                              std::uint32_t, std::uint32_t, std::uint32_t);

template <template <bool, bool> class Rows>
RowsFunction rowsFor(const YuvShape& shape) {
    if (shape.constantAlpha) return shape.usualChroma ? Rows<true, true>::call : Rows<true, false>::call;
    return shape.usualChroma ? Rows<false, true>::call : Rows<false, false>::call;
}

template <bool constantAlpha, bool usualChroma>
struct NarrowRows {
    static void call(const ImageBuffer& picture, const YuvConversionBlock& block, const YuvShape& shape,
                     ImageBuffer& target, std::uint32_t firstRow, std::uint32_t endRow, std::uint32_t targetRow) {
        narrowRows<constantAlpha, usualChroma>(picture, block, shape, target, firstRow, endRow, targetRow);
    }
};

template <bool constantAlpha, bool usualChroma>
struct WideRows {
    static void call(const ImageBuffer& picture, const YuvConversionBlock& block, const YuvShape& shape,
                     ImageBuffer& target, std::uint32_t firstRow, std::uint32_t endRow, std::uint32_t targetRow) {
        wideRows<constantAlpha, usualChroma>(picture, block, shape, target, firstRow, endRow, targetRow);
    }
};

RowsFunction rowsFunction(YuvRows::Vectors vectors, const YuvShape& shape) {
    return vectors == YuvRows::Vectors::Bits512 ? rowsFor<WideRows>(shape) : rowsFor<NarrowRows>(shape);
}

} // namespace

bool YuvRows::available() {
    static const bool processor = __builtin_cpu_supports("avx2") && System::processorHasF16c();
    return processor;
}

YuvRows::Vectors YuvRows::widest() {
    static const Vectors widest = available() && __builtin_cpu_supports("avx512f") &&
                                          __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")
                                      ? Vectors::Bits512
                                      : Vectors::Bits256;
    return widest;
}

void YuvRows::convertRows(const ImageBuffer& picture, const YuvConversionBlock& block, ImageBuffer& target,
                          std::uint32_t firstRow, std::uint32_t endRow, std::uint32_t targetRow, Vectors vectors) {
    const YuvShape shape = yuvShapeOf(block);
    rowsFunction(vectors, shape)(picture, block, shape, target, firstRow, std::min(endRow, picture.height), targetRow);
}

void YuvRows::convertRows(const ImageBuffer& picture, const YuvConversionBlock& block, ImageBuffer& target,
                          std::uint32_t firstRow, std::uint32_t endRow, std::uint32_t targetRow) {
    convertRows(picture, block, target, firstRow, endRow, targetRow, widest());
}

void YuvRows::convert(const ImageBuffer& picture, const YuvConversionBlock& block, ImageBuffer& target) {
    const YuvShape shape = yuvShapeOf(block);
    const RowsFunction rows = rowsFunction(widest(), shape);
    Worker::inParallelRowRanges(static_cast<int>(picture.height), 8, [&](int first, int end) {
        rows(picture, block, shape, target, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end),
             static_cast<std::uint32_t>(first));
    });
}

} // namespace Media
