#include "media/processor_draw.h"

#include "foundation/parallel_rows.h"
#include "foundation/processor.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace Media {
namespace {

// Contraction off: the blend's products and sums are separate roundings.
#if defined(__clang__)
#define LUMORA_DRAW_VECTORS __attribute__((target("avx2,f16c")))
#else
#define LUMORA_DRAW_VECTORS __attribute__((target("avx2,f16c"), optimize("fp-contract=off")))
#endif

// The render target keeps halves cut toward zero.
constexpr int storeRounding = _MM_FROUND_TO_ZERO;

// Positions on the rasteriser's grid of 1/256 pixel.
double snapped(double value) { return std::nearbyint(value * 256.0) / 256.0; }

LUMORA_DRAW_VECTORS inline __m128 texel(const std::uint16_t* at) {
    return _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}

// The frame's pixel with the premultiplied colour over it: colour + frame x (1 - colour alpha),
// each product and sum rounded on its own, as the blend stage works.
LUMORA_DRAW_VECTORS inline void blendOver(std::uint16_t* pixel, __m128 colour) {
    const __m128 keep = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_shuffle_ps(colour, colour, _MM_SHUFFLE(3, 3, 3, 3)));
    const __m128 result = _mm_add_ps(colour, _mm_mul_ps(texel(pixel), keep));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel), _mm_cvtps_ph(result, storeRounding));
}

// A row of `count` texels, each the same 8 bytes: 32 bytes a store, where the compiler's own loop
// stores 8.
LUMORA_DRAW_VECTORS void fillTexels(std::uint64_t* row, std::uint32_t count, std::uint64_t texel) {
    const __m256i four = _mm256_set1_epi64x(static_cast<long long>(texel));
    std::uint32_t x = 0;
    for (; x + 4 <= count; x += 4) _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), four);
    for (; x < count; ++x) row[x] = texel;
}

// Frame row y, stored at `out`.
LUMORA_DRAW_VECTORS void coloursRow(std::uint16_t* out, const ImageBuffer& colours, std::array<int, 2> origin,
                                    const ProcessorDraw::Covered& pixels, float alpha, int y) {
    const int row = y - origin[1];
    if (row < 0 || row >= static_cast<int>(colours.height)) return;
    const auto* in = reinterpret_cast<const float*>(colours.row(static_cast<std::uint32_t>(row)));
    const __m128 opacity = _mm_set1_ps(alpha);
    const int first = std::max(pixels.left, origin[0]);
    const int last = std::min(pixels.right, origin[0] + static_cast<int>(colours.width));
    for (int x = first; x < last; ++x)
        blendOver(out + 4 * x, _mm_mul_ps(_mm_loadu_ps(in + 4 * (x - origin[0])), opacity));
}

// Rows owed to a frame with draws of colours over them, each row drawn over as it is made: the
// frame's pixels are never made whole in memory for the draws alone.
class RowsWithColours final : public RowsOnUse {
public:
    RowsWithColours(std::shared_ptr<const RowsOnUse> rows, std::shared_ptr<const ImageBuffer> colours,
                    std::array<int, 2> origin, const ProcessorDraw::Covered& pixels, float alpha)
        : RowsOnUse(rows->format, rows->width, rows->height),
          rows_(std::move(rows)),
          colours_(std::move(colours)),
          origin_(origin),
          pixels_(pixels),
          alpha_(alpha) {}

    void writeRows(ImageBuffer& image, std::uint32_t first, std::uint32_t end, std::uint32_t imageRow) const override {
        rows_->writeRows(image, first, end, imageRow);
        const int from = std::max(static_cast<int>(first), pixels_.top);
        const int to = std::min(static_cast<int>(end), pixels_.bottom);
        for (int y = from; y < to; ++y) {
            auto* out = reinterpret_cast<std::uint16_t*>(image.row(imageRow + static_cast<std::uint32_t>(y) - first));
            coloursRow(out, *colours_, origin_, pixels_, alpha_, y);
        }
    }
    bool madeInOrder() const override { return rows_->madeInOrder(); }
    std::optional<std::uint64_t> oneTexel(std::uint32_t first, std::uint32_t end) const override {
        if (static_cast<int>(end) > pixels_.top && static_cast<int>(first) < pixels_.bottom) return std::nullopt;
        return rows_->oneTexel(first, end);
    }

private:
    const std::shared_ptr<const RowsOnUse> rows_;
    const std::shared_ptr<const ImageBuffer> colours_;
    const std::array<int, 2> origin_;
    const ProcessorDraw::Covered pixels_;
    const float alpha_;
};

// Rows of one texel throughout: an owed clear, drawn over band by band.
class FilledRows final : public RowsOnUse {
public:
    FilledRows(std::uint32_t width, std::uint32_t height, std::uint64_t texel)
        : RowsOnUse(DxgiFormat::R16G16B16A16Float, width, height), texel_(texel) {}

    void writeRows(ImageBuffer& image, std::uint32_t first, std::uint32_t end, std::uint32_t imageRow) const override {
        for (std::uint32_t y = first; y < end; ++y) {
            auto* row = reinterpret_cast<std::uint64_t*>(image.row(imageRow + y - first));
            fillTexels(row, width, texel_);
        }
    }
    std::optional<std::uint64_t> oneTexel(std::uint32_t, std::uint32_t) const override { return texel_; }

private:
    const std::uint64_t texel_;
};

std::uint64_t texelOf(const std::array<std::uint16_t, 4>& halves) {
    std::uint64_t texel = 0;
    for (int c = 3; c >= 0; --c) texel = texel << 16 | halves[static_cast<std::size_t>(c)];
    return texel;
}

} // namespace

std::shared_ptr<const RowsOnUse> ProcessorDraw::filledRows(std::uint32_t width, std::uint32_t height,
                                                           const std::array<std::uint16_t, 4>& halves) {
    return std::make_shared<FilledRows>(width, height, texelOf(halves));
}

std::shared_ptr<const RowsOnUse> ProcessorDraw::colourRows(std::shared_ptr<const RowsOnUse> rows,
                                                           std::shared_ptr<const ImageBuffer> colours,
                                                           std::array<int, 2> origin, const Covered& pixels,
                                                           float alpha) {
    if (pixels.empty()) return rows;
    return std::make_shared<RowsWithColours>(std::move(rows), std::move(colours), origin, pixels, alpha);
}

bool ProcessorDraw::supported() {
    static const bool processor = __builtin_cpu_supports("avx2") && System::processorHasF16c();
    return processor;
}

ProcessorDraw::Covered ProcessorDraw::covered(double x0, double y0, double x1, double y1, std::uint32_t width,
                                              std::uint32_t height) {
    // A centre on the left or bottom edge is inside, one on the right or top edge outside (the
    // rasteriser's fill rule in a frame whose rows run downward).
    const auto first = [](double edge) { return static_cast<int>(std::ceil(snapped(edge) - 0.5)); };
    const auto afterRow = [](double edge) { return static_cast<int>(std::floor(snapped(edge) - 0.5)) + 1; };
    const auto clampTo = [](double value, std::uint32_t side) {
        return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(side)));
    };
    Covered pixels;
    pixels.left = clampTo(first(x0), width);
    pixels.right = clampTo(first(x1), width);
    pixels.top = clampTo(afterRow(y0), height);
    pixels.bottom = clampTo(afterRow(y1), height);
    return pixels;
}

void ProcessorDraw::drawColours(ImageBuffer& target, const ImageBuffer& colours, std::array<int, 2> origin,
                                const Covered& pixels, float alpha) {
    if (pixels.empty()) return;
    Worker::inParallelRowRanges(pixels.bottom - pixels.top, 8, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const int at = pixels.top + y;
            coloursRow(reinterpret_cast<std::uint16_t*>(target.row(static_cast<std::uint32_t>(at))), colours, origin,
                       pixels, alpha, at);
        }
    });
}

void ProcessorDraw::fill(ImageBuffer& target, const std::array<std::uint16_t, 4>& halves) {
    const std::uint64_t texel = texelOf(halves);
    Worker::inParallelRowRanges(static_cast<int>(target.height), 16, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            auto* row = reinterpret_cast<std::uint64_t*>(target.row(static_cast<std::uint32_t>(y)));
            fillTexels(row, target.width, texel);
        }
    });
}

#undef LUMORA_DRAW_VECTORS

} // namespace Media
