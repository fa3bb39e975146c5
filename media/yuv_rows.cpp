#include "media/yuv_rows.h"

#include "foundation/parallel_rows.h"
#include "foundation/processor.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace Media {
namespace {

// No "fma" here on purpose: the shader's products and sums are separate roundings, and with the
// instruction at hand the compiler would fuse them.
#define LUMORA_YUV_VECTORS __attribute__((target("avx2,f16c")))

// The block as eight-lane constants. The rasteriser adds the Y and V products first, then U's,
// then the fourth column's, each product and sum rounded to single precision; the fourth
// column's product is the same for every pixel, so it is made once.
struct YuvLanes {
    __m256 scale; // unorm8 to float: a product with 1/255, as the rasteriser fetches it
    __m256 offsetU, offsetY, offsetV;
    __m256 u[4], y[4], v[4], last[4];
};

LUMORA_YUV_VECTORS YuvLanes yuvLanesOf(const YuvConversionBlock& block) {
    YuvLanes lanes;
    lanes.scale = _mm256_set1_ps(1.0f / 255.0f);
    lanes.offsetU = _mm256_set1_ps(block.offset[0]);
    lanes.offsetY = _mm256_set1_ps(block.offset[1]);
    lanes.offsetV = _mm256_set1_ps(block.offset[2]);
    const __m256 w = _mm256_add_ps(_mm256_set1_ps(1.0f), _mm256_set1_ps(block.offset[3]));
    for (int channel = 0; channel < 4; ++channel) {
        lanes.u[channel] = _mm256_set1_ps(block.transform[channel][0]);
        lanes.y[channel] = _mm256_set1_ps(block.transform[channel][1]);
        lanes.v[channel] = _mm256_set1_ps(block.transform[channel][2]);
        lanes.last[channel] = _mm256_mul_ps(_mm256_set1_ps(block.transform[channel][3]), w);
    }
    return lanes;
}

LUMORA_YUV_VECTORS inline __m256 unormYuvLanes(__m128i bytes, const __m256& scale, const __m256& offset) {
    const __m256 value = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
    return _mm256_add_ps(_mm256_mul_ps(value, scale), offset);
}

LUMORA_YUV_VECTORS inline __m128i yuvChannel(const YuvLanes& lanes, int c, __m256 u, __m256 y, __m256 v) {
    __m256 sum = _mm256_add_ps(_mm256_mul_ps(lanes.y[c], y), _mm256_mul_ps(lanes.v[c], v));
    sum = _mm256_add_ps(sum, _mm256_mul_ps(lanes.u[c], u));
    sum = _mm256_add_ps(sum, lanes.last[c]);
    // The render target stores halves cut toward zero.
    return _mm256_cvtps_ph(sum, _MM_FROUND_TO_ZERO);
}

// Eight pixels (four YUY2 pairs, 16 bytes) into eight RGBA half pixels (64 bytes).
LUMORA_YUV_VECTORS inline void yuvEightPixels(const YuvLanes& lanes, const std::uint8_t* in, std::uint8_t* out) {
    const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i lumaOrder = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i uOrder = _mm_setr_epi8(1, 1, 5, 5, 9, 9, 13, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i vOrder = _mm_setr_epi8(3, 3, 7, 7, 11, 11, 15, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256 y = unormYuvLanes(_mm_shuffle_epi8(pairs, lumaOrder), lanes.scale, lanes.offsetY);
    const __m256 u = unormYuvLanes(_mm_shuffle_epi8(pairs, uOrder), lanes.scale, lanes.offsetU);
    const __m256 v = unormYuvLanes(_mm_shuffle_epi8(pairs, vOrder), lanes.scale, lanes.offsetV);
    const __m128i r = yuvChannel(lanes, 0, u, y, v);
    const __m128i g = yuvChannel(lanes, 1, u, y, v);
    const __m128i b = yuvChannel(lanes, 2, u, y, v);
    const __m128i a = yuvChannel(lanes, 3, u, y, v);
    const __m128i rgLow = _mm_unpacklo_epi16(r, g), rgHigh = _mm_unpackhi_epi16(r, g);
    const __m128i baLow = _mm_unpacklo_epi16(b, a), baHigh = _mm_unpackhi_epi16(b, a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_set_m128i(_mm_unpackhi_epi32(rgLow, baLow), _mm_unpacklo_epi32(rgLow, baLow)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                        _mm256_set_m128i(_mm_unpackhi_epi32(rgHigh, baHigh), _mm_unpacklo_epi32(rgHigh, baHigh)));
}

LUMORA_YUV_VECTORS void yuvRowRange(const ImageBuffer& picture, const YuvConversionBlock& block, ImageBuffer& target,
                                    std::uint32_t firstRow, std::uint32_t endRow) {
    const YuvLanes lanes = yuvLanesOf(block);
    const std::uint32_t width = picture.width;
    // The bytes a row holds of its pairs: a row packed without room for the last pair's V ends
    // early.
    const std::uint32_t pairBytes = (width + 1) / 2 * 4;
    const std::uint32_t rowBytes = std::min(picture.pitch, pairBytes);
    for (std::uint32_t row = firstRow; row < endRow; ++row) {
        const std::uint8_t* in = picture.row(row);
        std::uint8_t* out = target.row(row);
        std::uint32_t x = 0;
        for (; x + 8 <= width && x * 2 + 16 <= rowBytes; x += 8) yuvEightPixels(lanes, in + x * 2, out + x * 8);
        // The last few pixels through the same arithmetic, from and into room of their own.
        for (; x < width; x += 8) {
            alignas(16) std::uint8_t pairs[16] = {};
            alignas(32) std::uint8_t pixels[64];
            if (x * 2 < rowBytes) std::memcpy(pairs, in + x * 2, std::min<std::uint32_t>(16, rowBytes - x * 2));
            const std::uint32_t loneV = (width - 1) / 2 * 4 + 3;
            if (width % 2 == 1 && loneV >= rowBytes && loneV >= x * 2 && loneV < x * 2 + 16)
                pairs[loneV - x * 2] = 128; // neutral chroma
            yuvEightPixels(lanes, pairs, pixels);
            std::memcpy(out + x * 8, pixels, std::min<std::uint32_t>(8, width - x) * 8);
        }
    }
}

} // namespace

bool YuvRows::available() {
    static const bool processor = __builtin_cpu_supports("avx2") && System::processorHasF16c();
    return processor;
}

void YuvRows::convertRows(const ImageBuffer& picture, const YuvConversionBlock& block, ImageBuffer& target,
                          std::uint32_t firstRow, std::uint32_t endRow) {
    yuvRowRange(picture, block, target, firstRow, std::min(endRow, picture.height));
}

void YuvRows::convert(const ImageBuffer& picture, const YuvConversionBlock& block, ImageBuffer& target) {
    Worker::inParallelRowRanges(static_cast<int>(picture.height), 8, [&](int first, int end) {
        yuvRowRange(picture, block, target, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end));
    });
}

} // namespace Media
