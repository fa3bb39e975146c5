#include "effects/lens_gather_rows.h"

#include "foundation/parallel_rows.h"
#include "foundation/processor.h"
#include "media/sampler_taps.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Effect {
namespace {

#define LUMORA_GATHER_VECTORS LUMORA_SAMPLER_VECTORS

// The render target keeps halves cut toward zero.
constexpr int targetRounding = _MM_FROUND_TO_ZERO;

// One sample along an axis: its two texels and the weight of the second.
struct AxisTap {
    int first;
    int second;
    float weight;
};

// The samples along an axis of pixel p, as the shader and the sampler work them out: the pixel's
// centre times the ratio plus the offset, the sample's step times its index added (each product
// and sum rounded apart; the rows' samples go down from one step below), then the texel
// coordinate: clamped to the side, less half a texel, clamped to 0, or for the border only less
// half a texel; its floor and fraction.
struct AxisRun {
    int samples = 0; // taps a pixel
    std::vector<AxisTap> taps; // [p x samples + index]
    std::vector<char> inside; // whether all the pixel's taps read two neighbouring texels inside
};

LUMORA_GATHER_VECTORS AxisRun axisTaps(int pixels, int samples, bool down, float ratio, float offset, float step,
                                       int texels, bool clampEdges) {
    AxisRun axis;
    axis.samples = samples;
    axis.taps.resize(static_cast<std::size_t>(pixels) * samples);
    axis.inside.resize(static_cast<std::size_t>(pixels));
    const float side = static_cast<float>(texels);
    for (int p = 0; p < pixels; ++p) {
        const float q = static_cast<float>(p) + 0.5f;
        const float product = q * ratio;
        const float uv = product + offset;
        bool inside = true;
        for (int k = 0; k < samples; ++k) {
            const float move = static_cast<float>(down ? k + 1 : k) * step;
            const float at = down ? uv - move : uv + move;
            const float scaled = at * side;
            AxisTap& tap = axis.taps[static_cast<std::size_t>(p) * samples + k];
            if (clampEdges) {
                const float coordinate = std::max(std::min(scaled, side) - 0.5f, 0.0f);
                const float whole = std::floor(coordinate);
                tap.first = static_cast<int>(whole);
                tap.second = std::min(tap.first + 1, texels - 1);
                tap.weight = coordinate - whole;
            } else {
                const float coordinate = scaled - 0.5f;
                const float whole = std::floor(coordinate);
                tap.first = static_cast<int>(whole);
                tap.second = tap.first + 1;
                tap.weight = coordinate - whole;
            }
            inside = inside && tap.first >= 0 && tap.second == tap.first + 1 && tap.second < texels;
        }
        axis.inside[static_cast<std::size_t>(p)] = inside;
    }
    return axis;
}

LUMORA_GATHER_VECTORS inline __m128 halfTexel(const std::uint16_t* at) {
    return _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}

struct GatherJob {
    const Media::ImageBuffer& reduced;
    const AxisRun& columns;
    const AxisRun& rows;
    std::vector<int> i, j; // each listed sample's indices
    std::vector<float> weights; // and weight
    float total; // the weights summed in the list's order
    bool border;
    // For two pixels side by side: each sample index's weights of pixel p four times, then of
    // p + 1 four times, at [(index x width + p) x 4].
    std::vector<float> columnWeights;
    std::vector<int> columnFirst; // [index x width + p]
    int width;

    const std::uint16_t* texelRow(int y) const {
        return reinterpret_cast<const std::uint16_t*>(reduced.row(static_cast<std::uint32_t>(y)));
    }
    // A texel, or the border's transparent black outside the image.
    LUMORA_GATHER_VECTORS __m128 texel(int x, int y) const {
        if (border && (x < 0 || y < 0 || x >= static_cast<int>(reduced.width) || y >= static_cast<int>(reduced.height)))
            return _mm_setzero_ps();
        return halfTexel(texelRow(y) + 4 * x);
    }
};

// The sum divided by the weights, as the shader's; nothing where they add up to nothing.
LUMORA_GATHER_VECTORS inline __m128 divided(__m128 sum, float total) {
    return total > 0.0f ? _mm_div_ps(sum, _mm_set1_ps(total)) : _mm_setzero_ps();
}

// Pixel p of a row: every sample's tap, each lerp across and the one between the rows first +
// weight x (second - first) with the product and the sum fused, as the sampler's.
LUMORA_GATHER_VECTORS void onePixel(const GatherJob& job, int p, const AxisTap* rowTaps, std::uint16_t* out) {
    const AxisTap* columnTaps = job.columns.taps.data() + static_cast<std::size_t>(p) * job.columns.samples;
    __m128 sum = _mm_setzero_ps();
    for (std::size_t k = 0; k < job.weights.size(); ++k) {
        const AxisTap& x = columnTaps[job.i[k]];
        const AxisTap& y = rowTaps[job.j[k]];
        const __m128 wx = _mm_set1_ps(x.weight);
        const __m128 v00 = job.texel(x.first, y.first), v01 = job.texel(x.second, y.first);
        const __m128 v10 = job.texel(x.first, y.second), v11 = job.texel(x.second, y.second);
        const __m128 a = _mm_fmadd_ps(wx, _mm_sub_ps(v01, v00), v00);
        const __m128 b = _mm_fmadd_ps(wx, _mm_sub_ps(v11, v10), v10);
        const __m128 tap = _mm_fmadd_ps(_mm_set1_ps(y.weight), _mm_sub_ps(b, a), a);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(job.weights[k]), tap));
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * p), _mm_cvtps_ph(divided(sum, job.total), targetRounding));
}

// Pixels p and p + 1, whose taps and the row's all read neighbouring texels inside: one a lane,
// each lane's steps the single pixel's.
LUMORA_GATHER_VECTORS void twoPixels(const GatherJob& job, int p, const std::uint16_t* const* upper,
                                     const std::uint16_t* const* lower, const float* rowWeights, std::uint16_t* out) {
    __m256 sum = _mm256_setzero_ps();
    const std::size_t width = static_cast<std::size_t>(job.width);
    for (std::size_t k = 0; k < job.weights.size(); ++k) {
        const std::size_t at = static_cast<std::size_t>(job.i[k]) * width + static_cast<std::size_t>(p);
        const int j = job.j[k];
        const int xp = 4 * job.columnFirst[at], xq = 4 * job.columnFirst[at + 1];
        const __m256 tap = Media::bilinearTapPair(upper[j] + xp, upper[j] + xq, lower[j] + xp, lower[j] + xq,
                                                  _mm256_loadu_ps(job.columnWeights.data() + at * 4),
                                                  _mm256_broadcast_ss(rowWeights + j));
        sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_broadcast_ss(job.weights.data() + k), tap));
    }
    const __m256 result = job.total > 0.0f ? _mm256_div_ps(sum, _mm256_set1_ps(job.total)) : _mm256_setzero_ps();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * p), _mm256_cvtps_ph(result, targetRounding));
}

LUMORA_GATHER_VECTORS void gatherRow(const GatherJob& job, int y, std::uint16_t* out) {
    const AxisTap* rowTaps = job.rows.taps.data() + static_cast<std::size_t>(y) * job.rows.samples;
    const int width = job.width;
    if (!job.rows.inside[static_cast<std::size_t>(y)]) {
        for (int p = 0; p < width; ++p) onePixel(job, p, rowTaps, out);
        return;
    }
    std::vector<const std::uint16_t*> upper(static_cast<std::size_t>(job.rows.samples));
    std::vector<const std::uint16_t*> lower(upper.size());
    std::vector<float> rowWeights(upper.size());
    for (std::size_t k = 0; k < upper.size(); ++k) {
        upper[k] = job.texelRow(rowTaps[k].first);
        lower[k] = job.texelRow(rowTaps[k].second);
        rowWeights[k] = rowTaps[k].weight;
    }
    int p = 0;
    while (p < width) {
        const bool pair = p + 1 < width && job.columns.inside[static_cast<std::size_t>(p)] &&
                          job.columns.inside[static_cast<std::size_t>(p + 1)];
        if (pair) {
            twoPixels(job, p, upper.data(), lower.data(), rowWeights.data(), out);
            p += 2;
        } else {
            onePixel(job, p, rowTaps, out);
            ++p;
        }
    }
}

} // namespace

bool LensGatherRows::supported(Media::DxgiFormat format) {
    static const bool processor =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && System::processorHasF16c();
    return processor && format == Media::DxgiFormat::R16G16B16A16Float;
}

LUMORA_GATHER_VECTORS std::shared_ptr<Media::ImageBuffer> LensGatherRows::gather(const Media::ImageBuffer& reduced,
                                                                                 std::uint32_t width,
                                                                                 std::uint32_t height,
                                                                                 const Gather& gather) {
    auto result = Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16Float, width, height);
    int across = 0, down = 0;
    for (const std::int32_t entry : gather.taps) {
        across = std::max(across, (entry & 0xff) + 1);
        down = std::max(down, ((entry >> 8) & 0xff) + 1);
    }
    const int columns = static_cast<int>(width), rows = static_cast<int>(height);
    const AxisRun columnTaps = axisTaps(columns, across, false, gather.ratio[0], gather.offset[0], gather.step[0],
                                        static_cast<int>(reduced.width), gather.clampEdges);
    const AxisRun rowTaps = axisTaps(rows, down, true, gather.ratio[1], gather.offset[1], gather.step[1],
                                     static_cast<int>(reduced.height), gather.clampEdges);
    GatherJob job{reduced, columnTaps, rowTaps, {}, {}, {}, 0.0f, !gather.clampEdges, {}, {}, columns};
    for (const std::int32_t entry : gather.taps) {
        job.i.push_back(entry & 0xff);
        job.j.push_back((entry >> 8) & 0xff);
        // As the shader converts the byte: float(byte) x (1 / 255).
        const float weight = static_cast<float>(entry >> 16) * (1.0f / 255.0f);
        job.weights.push_back(weight);
        job.total += weight;
    }
    job.columnWeights.resize(static_cast<std::size_t>(across) * columns * 4);
    job.columnFirst.resize(static_cast<std::size_t>(across) * columns);
    for (int i = 0; i < across; ++i)
        for (int p = 0; p < columns; ++p) {
            const AxisTap& tap = columnTaps.taps[static_cast<std::size_t>(p) * across + i];
            const std::size_t at = static_cast<std::size_t>(i) * columns + p;
            std::fill_n(job.columnWeights.data() + at * 4, 4, tap.weight);
            job.columnFirst[at] = tap.first;
        }
    if (!gather.taps.empty())
        Worker::inParallelRowRanges(rows, 4, [&](int first, int end) {
            for (int y = first; y < end; ++y)
                gatherRow(job, y, reinterpret_cast<std::uint16_t*>(result->row(static_cast<std::uint32_t>(y))));
        });
    return result;
}

#undef LUMORA_GATHER_VECTORS

} // namespace Effect
