#include "media/processor_sample.h"

#include "foundation/processor.h"
#include "media/sampler_taps.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Media {
namespace {

#define LUMORA_SAMPLE_VECTORS LUMORA_SAMPLER_VECTORS

// The render target keeps halves cut toward zero.
constexpr int frameRounding = _MM_FROUND_TO_ZERO;

// One tap along an axis: the first of its two texels and the weight of the second.
struct Tap {
    int first;
    float weight;
};

// The taps along an axis of the grid's pixel g, step for step as the shader and the sampler work
// them out: the pixel's centre mapped into the image (product and sum rounded apart), the grid
// spread around it by the footprint over the count (a true division), the texel coordinate
// (again rounded apart) less half a texel, its floor and fraction. In the forms whose grid is known
// when the shader is compiled (`unrolled`), the compiler takes the middle tap of an odd grid,
// first + stride, for the centre itself, since first is centre - stride; in the loop's form the
// offsets stride x (count - 1) and stride x i are products of their own, not fused with the sums.
LUMORA_SAMPLE_VECTORS void axisTaps(int g, int side, bool unrolled, float scale, float offset, int texels, Tap* taps) {
    const float q = static_cast<float>(g) + 0.5f;
    const float centre = q * scale + offset;
    const float count = static_cast<float>(side);
    const float stride = scale / count;
    const float first = unrolled ? centre - stride * ((count - 1.0f) * 0.5f) : centre - stride * (count - 1.0f) * 0.5f;
    for (int i = 0; i < side; ++i) {
        float at = first + stride * static_cast<float>(i);
        if (unrolled && side % 2 == 1 && 2 * i == side - 1) at = centre;
        const float coordinate = at * static_cast<float>(texels) - 0.5f;
        const float whole = std::floor(coordinate);
        taps[i] = {static_cast<int>(whole), coordinate - whole};
    }
}

// The taps of a run of the grid's pixels along an axis, and the run within it whose taps all read
// two texels inside the image.
struct AxisTaps {
    int side = 0;
    int first = 0, end = 0;
    int insideFirst = 0, insideEnd = 0;
    std::vector<Tap> taps; // `side` a pixel
    const Tap* at(int g) const { return taps.data() + static_cast<std::size_t>(g - first) * side; }
    // For the pixels inside taken two at once from insideFirst on: each tap's weights of the two,
    // each four times, as the pixels' lanes take them.
    std::vector<float> pairWeights;
    const float* pairWeightsAt(int g, int i) const {
        return pairWeights.data() + (static_cast<std::size_t>(g - insideFirst) / 2 * side + i) * 8;
    }
};

AxisTaps axisRun(int first, int end, int side, bool unrolled, float scale, float offset, int texels) {
    AxisTaps run;
    run.side = side;
    run.first = first;
    run.end = end;
    run.insideFirst = run.insideEnd = end;
    run.taps.resize(static_cast<std::size_t>(end - first) * side);
    bool seen = false;
    for (int g = first; g < end; ++g) {
        Tap* taps = run.taps.data() + static_cast<std::size_t>(g - first) * side;
        axisTaps(g, side, unrolled, scale, offset, texels, taps);
        bool inside = true;
        for (int i = 0; i < side; ++i) inside = inside && taps[i].first >= 0 && taps[i].first + 1 < texels;
        // The taps move on with g, so the pixels whose taps are inside are one run.
        if (inside && !seen) run.insideFirst = g;
        if (inside) run.insideEnd = g + 1;
        seen = seen || inside;
    }
    const int pairs = (run.insideEnd - run.insideFirst) / 2;
    run.pairWeights.resize(static_cast<std::size_t>(pairs) * side * 8);
    for (int k = 0; k < pairs; ++k)
        for (int i = 0; i < side; ++i) {
            float* weights = run.pairWeights.data() + (static_cast<std::size_t>(k) * side + i) * 8;
            std::fill_n(weights, 4, run.at(run.insideFirst + 2 * k)[i].weight);
            std::fill_n(weights + 4, 4, run.at(run.insideFirst + 2 * k + 1)[i].weight);
        }
    return run;
}

LUMORA_SAMPLE_VECTORS inline __m128 halfTexel(const std::uint16_t* at) {
    return _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}

// A texel, or the border's transparent black outside the image.
LUMORA_SAMPLE_VECTORS inline __m128 texelOrBorder(const ImageBuffer& image, int x, int y) {
    if (x < 0 || y < 0 || x >= static_cast<int>(image.width) || y >= static_cast<int>(image.height))
        return _mm_setzero_ps();
    return halfTexel(reinterpret_cast<const std::uint16_t*>(image.row(static_cast<std::uint32_t>(y))) + 4 * x);
}

// The bilinear tap from its two rows of two texels, each row's pair in one register: both rows'
// lerps across at once, then the lerp between them, each lerp first + weight x (second - first)
// with the product and the sum fused.
LUMORA_SAMPLE_VECTORS inline __m128 lerpTap(__m256 upper, __m256 lower, float wx, float wy) {
    const __m256 left = _mm256_permute2f128_ps(upper, lower, 0x20);
    const __m256 right = _mm256_permute2f128_ps(upper, lower, 0x31);
    const __m256 rows = _mm256_fmadd_ps(_mm256_set1_ps(wx), _mm256_sub_ps(right, left), left);
    const __m128 a = _mm256_castps256_ps128(rows), b = _mm256_extractf128_ps(rows, 1);
    return _mm_fmadd_ps(_mm_set1_ps(wy), _mm_sub_ps(b, a), a);
}

LUMORA_SAMPLE_VECTORS inline __m128 tapAtEdge(const ImageBuffer& image, const Tap& x, const Tap& y) {
    const __m256 upper =
        _mm256_set_m128(texelOrBorder(image, x.first + 1, y.first), texelOrBorder(image, x.first, y.first));
    const __m256 lower =
        _mm256_set_m128(texelOrBorder(image, x.first + 1, y.first + 1), texelOrBorder(image, x.first, y.first + 1));
    return lerpTap(upper, lower, x.weight, y.weight);
}

// The frame's pixel with the premultiplied colour over it: colour + frame x (1 - colour alpha),
// each product and sum rounded on its own, as the blend stage works.
LUMORA_SAMPLE_VECTORS inline void blendOnFrame(std::uint16_t* pixel, __m128 colour) {
    const __m128 keep = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_shuffle_ps(colour, colour, _MM_SHUFFLE(3, 3, 3, 3)));
    const __m128 result = _mm_add_ps(colour, _mm_mul_ps(halfTexel(pixel), keep));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel), _mm_cvtps_ph(result, frameRounding));
}

// The grid's pixels [from, to) of one row, whose frame pixels start at `row` less `origin`: the
// taps summed in the shader's order (rows of taps, each from left to right, onto zero), divided by
// their count, times the opacity, over the frame. Any tap may read the border here. A `fixed` side
// is the square grid's, known to the compiler; 0 takes the columns' and the rows' counts.
template <int fixed>
LUMORA_SAMPLE_VECTORS inline void pixelRun(std::uint16_t* row, int origin, const ImageBuffer& image,
                                           const AxisTaps& columns, const Tap* rowTaps, int rowSide, int from, int to,
                                           float alpha) {
    const int across = fixed ? fixed : columns.side, down = fixed ? fixed : rowSide;
    const __m128 opacity = _mm_set1_ps(alpha);
    const __m128 count = _mm_set1_ps(static_cast<float>(across * down));
    for (int g = from; g < to; ++g) {
        const Tap* columnTaps = columns.at(g);
        __m128 sum = _mm_setzero_ps();
        for (int j = 0; j < down; ++j)
            for (int i = 0; i < across; ++i) sum = _mm_add_ps(sum, tapAtEdge(image, columnTaps[i], rowTaps[j]));
        blendOnFrame(row + 4 * (origin + g), _mm_mul_ps(_mm_div_ps(sum, count), opacity));
    }
}

// The most taps along an axis.
constexpr int mostTaps = 16;

// The same as pixelRun over pixels whose taps all read texels inside the image, two pixels at
// once, one a lane: each lane's steps are the single pixel's. `upper` and `lower` are each row of
// taps' texel rows.
template <int fixed>
LUMORA_SAMPLE_VECTORS inline void pixelPairs(std::uint16_t* row, int origin, const AxisTaps& columns,
                                             const std::uint16_t* const* upper, const std::uint16_t* const* lower,
                                             const Tap* rowTaps, int rowSide, int from, int to, float alpha) {
    const int across = fixed ? fixed : columns.side, down = fixed ? fixed : rowSide;
    const __m256 opacity = _mm256_set1_ps(alpha);
    const __m256 count = _mm256_set1_ps(static_cast<float>(across * down));
    const __m256 one = _mm256_set1_ps(1.0f);
    __m256 wy[fixed ? fixed : mostTaps];
    for (int j = 0; j < down; ++j) wy[j] = _mm256_set1_ps(rowTaps[j].weight);
    for (int g = from; g + 2 <= to; g += 2) {
        const Tap* p = columns.at(g);
        const Tap* q = p + across;
        __m256 sum = _mm256_setzero_ps();
        for (int j = 0; j < down; ++j)
            for (int i = 0; i < across; ++i) {
                sum = _mm256_add_ps(sum, bilinearTapPair(upper[j] + 4 * p[i].first, upper[j] + 4 * q[i].first,
                                                         lower[j] + 4 * p[i].first, lower[j] + 4 * q[i].first,
                                                         _mm256_loadu_ps(columns.pairWeightsAt(g, i)), wy[j]));
            }
        const __m256 colour = _mm256_mul_ps(_mm256_div_ps(sum, count), opacity);
        auto* pixel = reinterpret_cast<__m128i*>(row + 4 * (origin + g));
        const __m256 keep = _mm256_sub_ps(one, _mm256_shuffle_ps(colour, colour, _MM_SHUFFLE(3, 3, 3, 3)));
        const __m256 result = _mm256_add_ps(colour, _mm256_mul_ps(_mm256_cvtph_ps(_mm_loadu_si128(pixel)), keep));
        _mm_storeu_si128(pixel, _mm256_cvtps_ph(result, frameRounding));
    }
}

template <int fixed>
LUMORA_SAMPLE_VECTORS void drawRow(std::uint16_t* row, int origin, const ImageBuffer& image, const AxisTaps& columns,
                                   const Tap* rowTaps, int rowSide, bool rowInside, float alpha) {
    if (!rowInside || columns.insideFirst >= columns.insideEnd) {
        pixelRun<fixed>(row, origin, image, columns, rowTaps, rowSide, columns.first, columns.end, alpha);
        return;
    }
    pixelRun<fixed>(row, origin, image, columns, rowTaps, rowSide, columns.first, columns.insideFirst, alpha);
    const std::uint16_t* upper[fixed ? fixed : mostTaps];
    const std::uint16_t* lower[fixed ? fixed : mostTaps];
    for (int j = 0; j < rowSide; ++j) {
        upper[j] = reinterpret_cast<const std::uint16_t*>(image.row(static_cast<std::uint32_t>(rowTaps[j].first)));
        lower[j] = reinterpret_cast<const std::uint16_t*>(image.row(static_cast<std::uint32_t>(rowTaps[j].first + 1)));
    }
    const int pairsEnd = columns.insideFirst + (columns.insideEnd - columns.insideFirst) / 2 * 2;
    pixelPairs<fixed>(row, origin, columns, upper, lower, rowTaps, rowSide, columns.insideFirst, pairsEnd, alpha);
    pixelRun<fixed>(row, origin, image, columns, rowTaps, rowSide, pairsEnd, columns.end, alpha);
}

} // namespace

bool ProcessorSample::supported() {
    static const bool processor =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && System::processorHasF16c();
    return processor;
}

bool ProcessorSample::coversGrid(const std::array<int, 2>& grid) {
    const auto taps = [](int count) { return count >= 1 && count <= mostTaps; };
    return taps(grid[0]) && taps(grid[1]);
}

namespace {

// A draw's taps worked out once, for its rows drawn at once or band by band.
class GridDraw {
public:
    GridDraw(std::uint32_t targetWidth, std::uint32_t targetHeight, const ImageBuffer& image,
             const ProcessorSample::OwnGrid& draw, float alpha)
        : image_(image), origin_(draw.origin), alpha_(alpha) {
        if (!ProcessorSample::coversGrid(draw.grid) || image.width == 0 || image.height == 0) return;
        const auto [ox, oy] = draw.origin;
        // The grid's pixels on the frame whose centres lie within the object's edges: on the left
        // and the bottom edges drawn, on the right and the top edges not, as the shader tests them.
        const auto centre = [](int g) { return static_cast<float>(g) + 0.5f; };
        int columnFirst = std::max(0, -ox), columnEnd = std::min(draw.size[0], static_cast<int>(targetWidth) - ox);
        int rowFirst = std::max(0, -oy), rowEnd = std::min(draw.size[1], static_cast<int>(targetHeight) - oy);
        while (columnFirst < columnEnd && !(centre(columnFirst) >= draw.cover[0])) ++columnFirst;
        while (columnEnd > columnFirst && !(centre(columnEnd - 1) < draw.cover[2])) --columnEnd;
        while (rowFirst < rowEnd && !(centre(rowFirst) > draw.cover[1])) ++rowFirst;
        while (rowEnd > rowFirst && !(centre(rowEnd - 1) <= draw.cover[3])) --rowEnd;
        if (columnFirst >= columnEnd || rowFirst >= rowEnd) return;
        // The square grids of two and three have shader forms of their own, compiled with the grid
        // known; every other grid takes the form with the loop.
        const auto [across, down] = draw.grid;
        fixed_ = across == down && (across == 2 || across == 3) ? across : 0;
        columns_ = axisRun(columnFirst, columnEnd, across, fixed_ != 0, draw.map[0], draw.map[2],
                           static_cast<int>(image.width));
        rows_ = axisRun(rowFirst, rowEnd, down, fixed_ != 0, draw.map[1], draw.map[3], static_cast<int>(image.height));
        drawn_ = true;
    }

    // Whether the draw covers any of the frame's rows [first, end).
    bool covers(int first, int end) const {
        return drawn_ && end - origin_[1] > rows_.first && first - origin_[1] < rows_.end;
    }

    // The frame's rows [first, end) that the draw covers, frame row y at `target`'s row y - shift.
    void drawRows(ImageBuffer& target, int first, int end, int shift) const {
        if (!drawn_) return;
        const int from = std::max(first - origin_[1], rows_.first), to = std::min(end - origin_[1], rows_.end);
        for (int g = from; g < to; ++g) {
            auto* row =
                reinterpret_cast<std::uint16_t*>(target.row(static_cast<std::uint32_t>(origin_[1] + g - shift)));
            const bool inside = g >= rows_.insideFirst && g < rows_.insideEnd;
            if (fixed_ == 2)
                drawRow<2>(row, origin_[0], image_, columns_, rows_.at(g), rows_.side, inside, alpha_);
            else if (fixed_ == 3)
                drawRow<3>(row, origin_[0], image_, columns_, rows_.at(g), rows_.side, inside, alpha_);
            else
                drawRow<0>(row, origin_[0], image_, columns_, rows_.at(g), rows_.side, inside, alpha_);
        }
    }

private:
    const ImageBuffer& image_;
    const std::array<int, 2> origin_;
    const float alpha_;
    bool drawn_ = false;
    int fixed_ = 0;
    AxisTaps columns_, rows_;
};

// Rows owed to a frame with the draw over them, each band drawn over as it is made.
class RowsWithGrid final : public RowsOnUse {
public:
    RowsWithGrid(std::shared_ptr<const RowsOnUse> rows, std::shared_ptr<const ImageBuffer> image,
                 const ProcessorSample::OwnGrid& draw, float alpha)
        : RowsOnUse(rows->format, rows->width, rows->height),
          rows_(std::move(rows)),
          image_(std::move(image)),
          draw_(rows_->width, rows_->height, *image_, draw, alpha) {}

    void writeRows(ImageBuffer& image, std::uint32_t first, std::uint32_t end, std::uint32_t imageRow) const override {
        rows_->writeRows(image, first, end, imageRow);
        draw_.drawRows(image, static_cast<int>(first), static_cast<int>(end),
                       static_cast<int>(first) - static_cast<int>(imageRow));
    }
    bool madeInOrder() const override { return rows_->madeInOrder(); }
    std::optional<std::uint64_t> oneTexel(std::uint32_t first, std::uint32_t end) const override {
        if (draw_.covers(static_cast<int>(first), static_cast<int>(end))) return std::nullopt;
        return rows_->oneTexel(first, end);
    }

private:
    const std::shared_ptr<const RowsOnUse> rows_;
    const std::shared_ptr<const ImageBuffer> image_;
    const GridDraw draw_;
};

} // namespace

void ProcessorSample::drawOwnGrid(ImageBuffer& target, const ImageBuffer& image, const OwnGrid& draw, float alpha) {
    // On the caller's thread: spread over the row helpers, the draw took more processor time.
    GridDraw(target.width, target.height, image, draw, alpha).drawRows(target, 0, static_cast<int>(target.height), 0);
}

std::shared_ptr<const RowsOnUse> ProcessorSample::gridRows(std::shared_ptr<const RowsOnUse> rows,
                                                           std::shared_ptr<const ImageBuffer> image,
                                                           const OwnGrid& draw, float alpha) {
    return std::make_shared<RowsWithGrid>(std::move(rows), std::move(image), draw, alpha);
}

#undef LUMORA_SAMPLE_VECTORS

} // namespace Media
