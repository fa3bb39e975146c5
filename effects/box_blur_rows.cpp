#include "effects/box_blur_rows.h"

#include "foundation/parallel_rows.h"
#include "foundation/processor.h"
#include "media/image_store.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace Effect {
namespace {

// No "fma" and no contraction: each sum, product and difference of the shader is a rounding of
// its own.
#if defined(__clang__)
#define LUMORA_BOX_VECTORS __attribute__((target("avx2,f16c")))
#else
#define LUMORA_BOX_VECTORS __attribute__((target("avx2,f16c"), optimize("fp-contract=off")))
#endif

// The storage image keeps halves cut toward zero, as the render target does.
constexpr int storeRounding = _MM_FROUND_TO_ZERO;

// Where a pass reads along its axis: the index of the source texel that output position x adds
// (or takes away) is x + offset, zero outside the source for types 0 and 1, held at the nearest
// edge for type 2.
struct Reach {
    int length; // of the source along the axis
    int type;
    // The source index for a position, or -1 for a zero texel.
    int at(int index) const {
        if (type == 2) return std::clamp(index, 0, length - 1);
        return index >= 0 && index < length ? index : -1;
    }
};

// The offsets of the added and the taken texel from the output position, as blur_box.comp walks
// a line.
int addedOffset(int type, int r) { return type == 0 ? 0 : r; }
int takenOffset(int type, int r) { return type == 0 ? -2 * r : -r; }

// Adding a zero texel leaves every running sum as it is: a sum starts at +0 and, as a multiple of
// the smallest half float, never becomes -0 or a value a zero would round. So zero texels are read
// from a row of zeros, and the loops need no tests.
const std::uint16_t* zeroTexels(std::size_t halves) {
    thread_local std::vector<std::uint16_t> zeros;
    if (zeros.size() < halves) zeros.assign(halves, 0);
    return zeros.data();
}

// ---- vertical: every column of a strip walks down the rows at once, its sums kept in a row.

constexpr int stripPixels = 64;

// sums += added; out = sums x divide (as halves); sums -= taken, for n floats (a multiple of 4).
LUMORA_BOX_VECTORS void stepColumns(float* sums, const std::uint16_t* added, const std::uint16_t* taken,
                                    std::uint16_t* out, int n, float divide) {
    const __m256 d8 = _mm256_set1_ps(divide);
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        __m256 s = _mm256_loadu_ps(sums + j);
        s = _mm256_add_ps(s, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(added + j))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm256_cvtps_ph(_mm256_mul_ps(s, d8), storeRounding));
        s = _mm256_sub_ps(s, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(taken + j))));
        _mm256_storeu_ps(sums + j, s);
    }
    if (j < n) {
        const __m128 d4 = _mm_set1_ps(divide);
        __m128 s = _mm_loadu_ps(sums + j);
        s = _mm_add_ps(s, _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(added + j))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_cvtps_ph(_mm_mul_ps(s, d4), storeRounding));
        s = _mm_sub_ps(s, _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(taken + j))));
        _mm_storeu_ps(sums + j, s);
    }
}

LUMORA_BOX_VECTORS void addColumns(float* sums, const std::uint16_t* added, int n) {
    int j = 0;
    for (; j + 8 <= n; j += 8)
        _mm256_storeu_ps(sums + j,
                         _mm256_add_ps(_mm256_loadu_ps(sums + j),
                                       _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(added + j)))));
    if (j < n)
        _mm_storeu_ps(sums + j, _mm_add_ps(_mm_loadu_ps(sums + j),
                                           _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(added + j)))));
}

void verticalPass(const Media::ImageBuffer& in, Media::ImageBuffer& out, int r, int type) {
    const int width = static_cast<int>(in.width);
    const int rows = static_cast<int>(out.height);
    const Reach reach{static_cast<int>(in.height), type};
    const float divide = 1.0f / static_cast<float>(2 * r + 1);
    const int added = addedOffset(type, r), taken = takenOffset(type, r);
    const int strips = (width + stripPixels - 1) / stripPixels;
    Worker::inParallelRowRanges(strips, 1, [&](int first, int end) {
        const std::uint16_t* zeros = zeroTexels(std::size_t{stripPixels} * 4);
        const auto source = [&](int index, int x0) {
            const int at = reach.at(index);
            return at < 0 ? zeros
                          : reinterpret_cast<const std::uint16_t*>(in.row(static_cast<std::uint32_t>(at))) + 4 * x0;
        };
        std::array<float, stripPixels * 4> sums;
        for (int strip = first; strip < end; ++strip) {
            const int x0 = strip * stripPixels;
            const int n = 4 * (std::min(width, x0 + stripPixels) - x0);
            std::fill(sums.begin(), sums.end(), 0.0f);
            if (type != 0)
                for (int i = -r; i < r; ++i) addColumns(sums.data(), source(i, x0), n);
            for (int y = 0; y < rows; ++y)
                stepColumns(sums.data(), source(y + added, x0), source(y + taken, x0),
                            reinterpret_cast<std::uint16_t*>(out.row(static_cast<std::uint32_t>(y))) + 4 * x0, n,
                            divide);
        }
    });
}

// ---- horizontal: each row walks along its pixels, four rows at once so that their sums' chains
// overlap.

constexpr int rowsAtOnce = 4;

// The texel a row reads for positions x0.. of a stretch: from `first` on, `step` halves a
// position (0: the same texel all along).
struct Stretch {
    const std::uint16_t* first[rowsAtOnce];
    int step;
};

// One stretch of positions [x0, x1) in which every added and taken texel moves the same way.
template <int count>
LUMORA_BOX_VECTORS void stepRows(__m128 (&sums)[rowsAtOnce], const Stretch& added, const Stretch& taken,
                                 std::uint16_t* const (&out)[rowsAtOnce], int x0, int x1, __m128 divide) {
    const std::uint16_t* a[count];
    const std::uint16_t* t[count];
    for (int k = 0; k < count; ++k) {
        a[k] = added.first[k];
        t[k] = taken.first[k];
    }
    for (int x = x0; x < x1; ++x) {
        for (int k = 0; k < count; ++k) {
            sums[k] = _mm_add_ps(sums[k], _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a[k]))));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out[k] + 4 * x),
                             _mm_cvtps_ph(_mm_mul_ps(sums[k], divide), storeRounding));
            sums[k] = _mm_sub_ps(sums[k], _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t[k]))));
            a[k] += added.step;
            t[k] += taken.step;
        }
    }
}

template <int count>
LUMORA_BOX_VECTORS void horizontalRows(const Media::ImageBuffer& in, Media::ImageBuffer& out, int y0, int r, int type) {
    const int length = static_cast<int>(in.width);
    const int outLength = static_cast<int>(out.width);
    const Reach reach{length, type};
    const std::uint16_t* zero = zeroTexels(4);
    const std::uint16_t* rows[rowsAtOnce]{};
    std::uint16_t* outRows[rowsAtOnce]{};
    for (int k = 0; k < count; ++k) {
        rows[k] = reinterpret_cast<const std::uint16_t*>(in.row(static_cast<std::uint32_t>(y0 + k)));
        outRows[k] = reinterpret_cast<std::uint16_t*>(out.row(static_cast<std::uint32_t>(y0 + k)));
    }
    __m128 sums[rowsAtOnce];
    for (auto& sum : sums) sum = _mm_setzero_ps();
    if (type != 0)
        for (int i = -r; i < r; ++i) {
            const int at = reach.at(i);
            if (at < 0) continue;
            for (int k = 0; k < count; ++k)
                sums[k] = _mm_add_ps(sums[k],
                                     _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[k] + 4 * at))));
        }
    const int added = addedOffset(type, r), taken = takenOffset(type, r);
    // The stretches end where an added or taken index enters or leaves the source.
    std::array<int, 6> ends{-added, length - added, -taken, length - taken, 0, outLength};
    for (auto& end : ends) end = std::clamp(end, 0, outLength);
    std::sort(ends.begin(), ends.end());
    const auto stretch = [&](int offset, int x) {
        Stretch s{};
        const int index = x + offset;
        const bool inside = index >= 0 && index < length;
        const int at = reach.at(index);
        s.step = inside ? 4 : 0;
        for (int k = 0; k < count; ++k) s.first[k] = at < 0 ? zero : rows[k] + 4 * at;
        return s;
    };
    const __m128 divide = _mm_set1_ps(1.0f / static_cast<float>(2 * r + 1));
    for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
        const int x0 = ends[i], x1 = ends[i + 1];
        if (x0 == x1) continue;
        stepRows<count>(sums, stretch(added, x0), stretch(taken, x0), outRows, x0, x1, divide);
    }
}

void horizontalPass(const Media::ImageBuffer& in, Media::ImageBuffer& out, int r, int type) {
    const int rows = static_cast<int>(in.height);
    Worker::inParallelRowRanges(rows, 2 * rowsAtOnce, [&](int first, int end) {
        int y = first;
        for (; y + rowsAtOnce <= end; y += rowsAtOnce) horizontalRows<rowsAtOnce>(in, out, y, r, type);
        for (; y < end; ++y) horizontalRows<1>(in, out, y, r, type);
    });
}

#undef LUMORA_BOX_VECTORS

} // namespace

bool BoxBlurRows::supported(Media::DxgiFormat format) {
    static const bool processor = __builtin_cpu_supports("avx2") && System::processorHasF16c();
    return processor && format == Media::DxgiFormat::R16G16B16A16Float;
}

std::shared_ptr<Media::ImageBuffer> BoxBlurRows::run(const Media::ImageBuffer& source, std::span<const Pass> passes,
                                                     int type) {
    std::shared_ptr<Media::ImageBuffer> current;
    const Media::ImageBuffer* in = &source;
    for (const Pass& pass : passes) {
        std::uint32_t width = in->width, height = in->height;
        if (type == 0) (pass.vertical ? height : width) += 2 * static_cast<std::uint32_t>(pass.radius);
        // Every texel of every row is written.
        auto out = Media::ImageStore::get()->take(Media::DxgiFormat::R16G16B16A16Float, width, height);
        if (pass.vertical)
            verticalPass(*in, *out, pass.radius, type);
        else
            horizontalPass(*in, *out, pass.radius, type);
        current = std::move(out);
        in = current.get();
    }
    if (!current) {
        current = Media::ImageBuffer::create(source.format, source.width, source.height);
        std::copy(source.data.data(), source.data.data() + std::size_t{source.pitch} * source.height,
                  current->data.data());
    }
    return current;
}

} // namespace Effect
