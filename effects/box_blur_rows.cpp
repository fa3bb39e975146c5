#include "effects/box_blur_rows.h"

#include "foundation/parallel_rows.h"
#include "foundation/processor.h"
#include "media/image_store.h"
#include "media/texture_image.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <list>
#include <mutex>
#include <vector>

namespace Effect {
namespace {

// No "fma" and no contraction: each sum, product and difference of the shader is a rounding of
// its own.
#if defined(__clang__)
#define LUMORA_BOX_VECTORS __attribute__((target("avx2,f16c")))
#define LUMORA_BOX_WIDE_VECTORS __attribute__((target("avx512f,avx512bw,avx512vl,avx2,f16c")))
#else
#define LUMORA_BOX_VECTORS __attribute__((target("avx2,f16c"), optimize("fp-contract=off")))
#define LUMORA_BOX_WIDE_VECTORS                                                                                        \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx2,f16c"), optimize("fp-contract=off")))
#endif

// The storage image keeps halves cut toward zero, as the render target does.
constexpr int storeRounding = _MM_FROUND_TO_ZERO;

// A conversion to halves kept apart from its store: with the store folded into it, as compilers
// fold it, the conversion takes about twice as long on the processors this was measured on.
LUMORA_BOX_VECTORS inline __m128i halvesOf(__m256 v) {
    __m128i halves = _mm256_cvtps_ph(v, storeRounding);
    asm("" : "+x"(halves));
    return halves;
}

// GCC's AVX-512 conversion intrinsics start from an undefined vector, which its analysis reports
// as used before set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
LUMORA_BOX_WIDE_VECTORS inline __m256i halvesOf(__m512 v) {
    __m256i halves = _mm512_cvtps_ph(v, storeRounding);
    asm("" : "+v"(halves));
    return halves;
}
#pragma GCC diagnostic pop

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

// A pass's input or output: a whole image, or the last rows of a pass between two others, each
// row in slot y % ring of a small image that stays in the processor's caches.
struct Rows {
    std::uint8_t* data;
    std::size_t pitch;
    int width;
    int height; // of the pass's whole image
    int ring; // 0: every row held
    int first = 0; // with every row held: the row at `data`
    // Written by a horizontal pass on 512-bit vectors: only the positions [column, column + columns)
    // of each row, the first at the row's start (0 columns: every position).
    int column = 0;
    int columns = 0;
    std::uint16_t* row(int y) const {
        return reinterpret_cast<std::uint16_t*>(data +
                                                static_cast<std::size_t>(ring > 0 ? y % ring : y - first) * pitch);
    }
};

// ---- vertical: every column of a band walks down the rows at once, its sums kept in a row.

// Whether the passes take 512-bit vectors: where the processor has them, unless a test holds them
// back to compare the two paths.
std::atomic<bool> wideAllowed{true};

bool wideVectors() {
    static const bool wide =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return wide && wideAllowed.load(std::memory_order_relaxed);
}

// Rows ahead of each read that the later rows' reads are asked for: a band's rows lie a pitch
// apart, where the processor's own prefetcher does not follow.
constexpr int prefetchRows = 2;

// Pixels of a band of columns (a multiple of 4).
constexpr int bandPixels = 256;

// sums += added; out = sums x divide (as halves); sums -= taken, for n floats (a multiple of 4).
LUMORA_BOX_VECTORS void stepColumns(float* sums, const std::uint16_t* added, const std::uint16_t* taken,
                                    std::uint16_t* out, int n, float divide, std::ptrdiff_t ahead) {
    const __m256 d8 = _mm256_set1_ps(divide);
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        if (j % 32 == 0) {
            _mm_prefetch(reinterpret_cast<const char*>(added + j + ahead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(taken + j + ahead), _MM_HINT_T0);
        }
        __m256 s = _mm256_loadu_ps(sums + j);
        s = _mm256_add_ps(s, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(added + j))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), halvesOf(_mm256_mul_ps(s, d8)));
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

// The same sixteen floats at a time. GCC's AVX-512 conversion intrinsics start from an undefined
// vector, which its analysis reports as used before set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
LUMORA_BOX_WIDE_VECTORS void stepColumnsWide(float* sums, const std::uint16_t* added, const std::uint16_t* taken,
                                             std::uint16_t* out, int n, float divide, std::ptrdiff_t ahead) {
    const __m512 d16 = _mm512_set1_ps(divide);
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        if (j % 32 == 0) {
            _mm_prefetch(reinterpret_cast<const char*>(added + j + ahead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(taken + j + ahead), _MM_HINT_T0);
        }
        __m512 s = _mm512_loadu_ps(sums + j);
        s = _mm512_add_ps(s, _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(added + j))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), halvesOf(_mm512_mul_ps(s, d16)));
        s = _mm512_sub_ps(s, _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(taken + j))));
        _mm512_storeu_ps(sums + j, s);
    }
    if (j < n) stepColumns(sums + j, added + j, taken + j, out + j, n - j, divide, ahead);
}
#pragma GCC diagnostic pop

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

// Pixels of a band whose sums stay in registers while it walks down the rows, on 512-bit vectors.
constexpr int registerBandPixels = 64;

// GCC's AVX-512 conversions start from an undefined vector, as for the columns' steps.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The rows an output row of a vertical pass adds and takes, and the row itself.
struct Lines {
    const std::uint16_t* added;
    const std::uint16_t* taken;
    std::uint16_t* out;
};

// `count` output rows of such a band, from `at` halves on in each line.
LUMORA_BOX_WIDE_VECTORS void walkBandWide(float* bandSums, const Lines* lines, int count, std::ptrdiff_t at,
                                          float divide, std::ptrdiff_t ahead) {
    constexpr int vectors = registerBandPixels / 4;
    __m512 s[vectors];
#pragma GCC unroll 16
    for (int k = 0; k < vectors; ++k) s[k] = _mm512_loadu_ps(bandSums + 16 * k);
    const __m512 d = _mm512_set1_ps(divide);
    for (int y = 0; y < count; ++y) {
        const std::uint16_t* a = lines[y].added + at;
        const std::uint16_t* t = lines[y].taken + at;
        std::uint16_t* o = lines[y].out + at;
#pragma GCC unroll 8
        for (int line = 0; line < registerBandPixels * 8 / 64; ++line) {
            _mm_prefetch(reinterpret_cast<const char*>(a + ahead + 32 * line), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(t + ahead + 32 * line), _MM_HINT_T0);
        }
#pragma GCC unroll 16
        for (int k = 0; k < vectors; ++k) {
            s[k] =
                _mm512_add_ps(s[k], _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 16 * k))));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 16 * k), halvesOf(_mm512_mul_ps(s[k], d)));
            s[k] =
                _mm512_sub_ps(s[k], _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + 16 * k))));
        }
    }
#pragma GCC unroll 16
    for (int k = 0; k < vectors; ++k) _mm512_storeu_ps(bandSums + 16 * k, s[k]);
}
#pragma GCC diagnostic pop

// Output rows [y0, y1) of a vertical pass, every column walking down from the sums it left at y0;
// `sums` holds 4 floats a column, zero before the first row. The columns go in bands whose sums
// and rows stay in the first-level cache while the band walks down (in registers on 512-bit
// vectors).
void verticalRows(const Rows& in, const Rows& out, std::vector<float>& sums, int y0, int y1, int r, int type) {
    const int width = in.width;
    const Reach reach{in.height, type};
    const float divide = 1.0f / static_cast<float>(2 * r + 1);
    const int added = addedOffset(type, r), taken = takenOffset(type, r);
    const std::uint16_t* zeros = zeroTexels(4 * static_cast<std::size_t>(width));
    const auto source = [&](int index) -> const std::uint16_t* {
        const int at = reach.at(index);
        return at < 0 ? zeros : in.row(at);
    };
    // Found once for every band: a row of a ring is found by a division.
    thread_local std::vector<Lines> lines;
    lines.resize(static_cast<std::size_t>(std::max(y1 - y0, 0)));
    for (int y = y0; y < y1; ++y)
        lines[static_cast<std::size_t>(y - y0)] = {source(y + added), source(y + taken), out.row(y)};
    const std::ptrdiff_t ahead = prefetchRows * static_cast<std::ptrdiff_t>(in.pitch / 2);
    const bool wide = wideVectors();
    int x0 = 0;
    if (wide)
        for (; x0 + registerBandPixels <= width; x0 += registerBandPixels) {
            float* bandSums = sums.data() + 4 * static_cast<std::size_t>(x0);
            if (type != 0 && y0 == 0)
                for (int i = -r; i < r; ++i) addColumns(bandSums, source(i) + 4 * x0, 4 * registerBandPixels);
            walkBandWide(bandSums, lines.data(), y1 - y0, 4 * static_cast<std::ptrdiff_t>(x0), divide, ahead);
        }
    for (; x0 < width; x0 += bandPixels) {
        const int n = 4 * (std::min(width, x0 + bandPixels) - x0);
        float* bandSums = sums.data() + 4 * static_cast<std::size_t>(x0);
        if (type != 0 && y0 == 0)
            for (int i = -r; i < r; ++i) addColumns(bandSums, source(i) + 4 * x0, n);
        for (const Lines& line : lines) {
            if (wide)
                stepColumnsWide(bandSums, line.added + 4 * x0, line.taken + 4 * x0, line.out + 4 * x0, n, divide,
                                ahead);
            else
                stepColumns(bandSums, line.added + 4 * x0, line.taken + 4 * x0, line.out + 4 * x0, n, divide, ahead);
        }
    }
}

// ---- horizontal: each row walks along its pixels, eight rows at once, two in each 256-bit
// vector, so that four chains of sums overlap.

constexpr int rowsAtOnce = 8;

// The texel a row reads for positions x0.. of a stretch: from `first` on, `step` halves a
// position (0: the same texel all along).
struct Stretch {
    const std::uint16_t* first[rowsAtOnce];
    int step;
};

LUMORA_BOX_VECTORS inline __m256 texelPair(const std::uint16_t* a, const std::uint16_t* b) {
    return _mm256_cvtph_ps(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b))));
}

// The two texels of a stored pair into their rows.
LUMORA_BOX_VECTORS inline void storePair(std::uint16_t* even, std::uint16_t* odd, __m128i halves) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(even), halves);
    _mm_storeh_pd(reinterpret_cast<double*>(odd), _mm_castsi128_pd(halves));
}

// One stretch of positions [x0, x1) in which every added and taken texel moves the same way, for
// eight rows. The sums and the row pointers are held in locals, which no store can reach, so that
// the four chains stay in registers and the pointers are not read again after every store.
LUMORA_BOX_VECTORS void stepEightRows(__m256 (&sums)[4], const Stretch& added, const Stretch& taken,
                                      std::uint16_t* const (&out)[rowsAtOnce], int x0, int x1, __m256 divide) {
    const std::uint16_t *a0 = added.first[0], *a1 = added.first[1], *a2 = added.first[2], *a3 = added.first[3];
    const std::uint16_t *a4 = added.first[4], *a5 = added.first[5], *a6 = added.first[6], *a7 = added.first[7];
    const std::uint16_t *t0 = taken.first[0], *t1 = taken.first[1], *t2 = taken.first[2], *t3 = taken.first[3];
    const std::uint16_t *t4 = taken.first[4], *t5 = taken.first[5], *t6 = taken.first[6], *t7 = taken.first[7];
    std::uint16_t *o0 = out[0], *o1 = out[1], *o2 = out[2], *o3 = out[3];
    std::uint16_t *o4 = out[4], *o5 = out[5], *o6 = out[6], *o7 = out[7];
    const std::ptrdiff_t addedStep = added.step, takenStep = taken.step;
    __m256 s0 = sums[0], s1 = sums[1], s2 = sums[2], s3 = sums[3];
    std::ptrdiff_t ai = 0, ti = 0;
    for (int x = x0; x < x1; ++x, ai += addedStep, ti += takenStep) {
        const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(x);
        s0 = _mm256_add_ps(s0, texelPair(a0 + ai, a1 + ai));
        s1 = _mm256_add_ps(s1, texelPair(a2 + ai, a3 + ai));
        s2 = _mm256_add_ps(s2, texelPair(a4 + ai, a5 + ai));
        s3 = _mm256_add_ps(s3, texelPair(a6 + ai, a7 + ai));
        storePair(o0 + at, o1 + at, _mm256_cvtps_ph(_mm256_mul_ps(s0, divide), storeRounding));
        storePair(o2 + at, o3 + at, _mm256_cvtps_ph(_mm256_mul_ps(s1, divide), storeRounding));
        storePair(o4 + at, o5 + at, _mm256_cvtps_ph(_mm256_mul_ps(s2, divide), storeRounding));
        storePair(o6 + at, o7 + at, _mm256_cvtps_ph(_mm256_mul_ps(s3, divide), storeRounding));
        s0 = _mm256_sub_ps(s0, texelPair(t0 + ti, t1 + ti));
        s1 = _mm256_sub_ps(s1, texelPair(t2 + ti, t3 + ti));
        s2 = _mm256_sub_ps(s2, texelPair(t4 + ti, t5 + ti));
        s3 = _mm256_sub_ps(s3, texelPair(t6 + ti, t7 + ti));
    }
    sums[0] = s0;
    sums[1] = s1;
    sums[2] = s2;
    sums[3] = s3;
}

// The same for one row.
LUMORA_BOX_VECTORS void stepOneRow(__m128& sum, const Stretch& added, const Stretch& taken, std::uint16_t* out, int x0,
                                   int x1, __m128 divide) {
    const std::uint16_t* a = added.first[0];
    const std::uint16_t* t = taken.first[0];
    for (int x = x0; x < x1; ++x, a += added.step, t += taken.step) {
        sum = _mm_add_ps(sum, _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * x), _mm_cvtps_ph(_mm_mul_ps(sum, divide), storeRounding));
        sum = _mm_sub_ps(sum, _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t))));
    }
}

// Rows y0 .. y0 + count (eight or one) of the pass.
LUMORA_BOX_VECTORS void horizontalRows(const Rows& in, const Rows& out, int y0, int count, int r, int type) {
    const int length = in.width;
    const int outLength = out.width;
    const Reach reach{length, type};
    const std::uint16_t* zero = zeroTexels(4);
    const std::uint16_t* rows[rowsAtOnce]{};
    std::uint16_t* outRows[rowsAtOnce]{};
    for (int k = 0; k < count; ++k) {
        rows[k] = in.row(y0 + k);
        outRows[k] = out.row(y0 + k);
    }
    // The sums start with the texels before the first position (types 1 and 2), row by row in the
    // shader's order.
    __m128 starts[rowsAtOnce];
    for (auto& start : starts) start = _mm_setzero_ps();
    if (type != 0)
        for (int i = -r; i < r; ++i) {
            const int at = reach.at(i);
            if (at < 0) continue;
            for (int k = 0; k < count; ++k)
                starts[k] = _mm_add_ps(
                    starts[k], _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[k] + 4 * at))));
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
    const float divide = 1.0f / static_cast<float>(2 * r + 1);
    if (count == rowsAtOnce) {
        __m256 sums[4];
        for (int k = 0; k < 4; ++k) sums[k] = _mm256_setr_m128(starts[2 * k], starts[2 * k + 1]);
        for (std::size_t i = 0; i + 1 < ends.size(); ++i)
            if (ends[i] < ends[i + 1])
                stepEightRows(sums, stretch(added, ends[i]), stretch(taken, ends[i]), outRows, ends[i], ends[i + 1],
                              _mm256_set1_ps(divide));
        return;
    }
    for (std::size_t i = 0; i + 1 < ends.size(); ++i)
        if (ends[i] < ends[i + 1])
            stepOneRow(starts[0], stretch(added, ends[i]), stretch(taken, ends[i]), outRows[0], ends[i], ends[i + 1],
                       _mm_set1_ps(divide));
}

// ---- horizontal on 512-bit vectors: four rows in each vector, a texel of each, and up to four
// vectors (sixteen rows) at once. A row's texels are loaded and stored four positions at a time and
// turned between rows and positions by two permutes, so that a load or a store moves four texels.

// GCC's AVX-512 intrinsics start from an undefined vector, as for the columns' steps.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// From two vectors of 64-bit lanes (a: 0-7, b: 8-15), each holding four texels of two rows, the
// first two and the last two positions of the four rows; turned back the same way.
struct BlockTurn {
    __m512i low, high;
};

LUMORA_BOX_WIDE_VECTORS inline BlockTurn blockTurn() {
    return {_mm512_set_epi64(13, 9, 5, 1, 12, 8, 4, 0), _mm512_set_epi64(15, 11, 7, 3, 14, 10, 6, 2)};
}

LUMORA_BOX_WIDE_VECTORS inline __m512i rowPair(const std::uint16_t* a, const std::uint16_t* b) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a))),
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), 1);
}

// The texels of four positions from `at` on of four rows as four vectors, one a position.
LUMORA_BOX_WIDE_VECTORS inline void loadBlock(const std::uint16_t* const* rows, std::ptrdiff_t at, __m512 (&v)[4],
                                              const BlockTurn& turn) {
    const __m512i a = rowPair(rows[0] + at, rows[1] + at), b = rowPair(rows[2] + at, rows[3] + at);
    const __m512i first = _mm512_permutex2var_epi64(a, turn.low, b);
    const __m512i last = _mm512_permutex2var_epi64(a, turn.high, b);
    v[0] = _mm512_cvtph_ps(_mm512_castsi512_si256(first));
    v[1] = _mm512_cvtph_ps(_mm512_extracti64x4_epi64(first, 1));
    v[2] = _mm512_cvtph_ps(_mm512_castsi512_si256(last));
    v[3] = _mm512_cvtph_ps(_mm512_extracti64x4_epi64(last, 1));
}

LUMORA_BOX_WIDE_VECTORS inline void storeBlock(std::uint16_t* const* rows, std::ptrdiff_t at, const __m256i (&h)[4],
                                               const BlockTurn& turn) {
    const __m512i a = _mm512_inserti64x4(_mm512_castsi256_si512(h[0]), h[1], 1);
    const __m512i b = _mm512_inserti64x4(_mm512_castsi256_si512(h[2]), h[3], 1);
    const __m512i first = _mm512_permutex2var_epi64(a, turn.low, b);
    const __m512i last = _mm512_permutex2var_epi64(a, turn.high, b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows[0] + at), _mm512_castsi512_si256(first));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows[1] + at), _mm512_extracti64x4_epi64(first, 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows[2] + at), _mm512_castsi512_si256(last));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows[3] + at), _mm512_extracti64x4_epi64(last, 1));
}

// One texel of each of four rows.
LUMORA_BOX_WIDE_VECTORS inline __m512 loadTexels(const std::uint16_t* const* rows, std::ptrdiff_t at) {
    const auto texel = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[k] + at)); };
    return _mm512_cvtph_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(texel(0), texel(1))),
                                                   _mm_unpacklo_epi64(texel(2), texel(3)), 1));
}

LUMORA_BOX_WIDE_VECTORS inline void storeTexels(std::uint16_t* const* rows, std::ptrdiff_t at, __m256i h) {
    const __m128i low = _mm256_castsi256_si128(h), high = _mm256_extracti128_si256(h, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[0] + at), low);
    _mm_storeh_pd(reinterpret_cast<double*>(rows[1] + at), _mm_castsi128_pd(low));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[2] + at), high);
    _mm_storeh_pd(reinterpret_cast<double*>(rows[3] + at), _mm_castsi128_pd(high));
}

// The group's rows along the pass, and the texels read outside them: zero, or for edges repeated the
// first and the last texel of each row.
template <int chains>
struct GroupRows {
    const std::uint16_t* rows[4 * chains];
    int length;
    __m512 before[chains];
    __m512 after[chains];
};

// One position's texels of a group, a vector of four rows' texels for each chain.
template <int chains>
struct alignas(64) Turned {
    __m512 texels[chains];
};

// The texels of source indices [index, index + n) into `turned`, one position each.
template <int chains>
LUMORA_BOX_WIDE_VECTORS void turnTexels(const GroupRows<chains>& group, int index, int n, Turned<chains>* turned) {
    const BlockTurn turn = blockTurn();
    // Positions before the source, inside it and after it.
    const int inside = std::clamp(-index, 0, n);
    const int past = std::clamp(group.length - index, inside, n);
    for (int p = 0; p < inside; ++p)
        for (int c = 0; c < chains; ++c) turned[p].texels[c] = group.before[c];
    for (int p = past; p < n; ++p)
        for (int c = 0; c < chains; ++c) turned[p].texels[c] = group.after[c];
    for (int c = 0; c < chains; ++c) {
        const std::uint16_t* const* rows = group.rows + 4 * c;
        std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(index + inside);
        int p = inside;
        for (; p + 4 <= past; p += 4, at += 16) {
            __m512 v[4];
            loadBlock(rows, at, v, turn);
            turned[p].texels[c] = v[0];
            turned[p + 1].texels[c] = v[1];
            turned[p + 2].texels[c] = v[2];
            turned[p + 3].texels[c] = v[3];
        }
        for (; p < past; ++p, at += 4) turned[p].texels[c] = loadTexels(rows, at);
    }
}

// Positions turned at once: a multiple of 4.
constexpr int turnPositions = 32;

// Rows y0 .. y0 + 4 x chains of the pass. Every texel a row adds is taken again 2 x radius
// positions later (for every edge type), so each is turned into floats once and kept in a ring of
// positions until then; the chains step position after position, side by side.
template <int chains>
LUMORA_BOX_WIDE_VECTORS void horizontalRowsWide(const Rows& in, const Rows& out, int y0, int r, int type) {
    constexpr int count = 4 * chains;
    GroupRows<chains> group;
    group.length = in.width;
    std::uint16_t* outRows[count];
    for (int k = 0; k < count; ++k) {
        group.rows[k] = in.row(y0 + k);
        outRows[k] = out.row(y0 + k);
    }
    for (int c = 0; c < chains; ++c) {
        const std::uint16_t* const* rows = group.rows + 4 * c;
        group.before[c] = type == 2 ? loadTexels(rows, 0) : _mm512_setzero_ps();
        group.after[c] =
            type == 2 ? loadTexels(rows, 4 * static_cast<std::ptrdiff_t>(in.width - 1)) : _mm512_setzero_ps();
    }
    // The sums start with the texels before the first position (types 1 and 2), row by row in the
    // shader's order.
    const Reach reach{in.width, type};
    __m512 sums[chains];
    for (auto& sum : sums) sum = _mm512_setzero_ps();
    if (type != 0)
        for (int i = -r; i < r; ++i) {
            const int at = reach.at(i);
            if (at < 0) continue;
            for (int c = 0; c < chains; ++c)
                sums[c] = _mm512_add_ps(sums[c], loadTexels(group.rows + 4 * c, 4 * static_cast<std::ptrdiff_t>(at)));
        }
    const int added = addedOffset(type, r), span = 2 * r;
    int slots = turnPositions;
    while (slots < span + turnPositions) slots *= 2;
    const int mask = slots - 1;
    thread_local std::vector<Turned<4>> ringStore;
    if (ringStore.size() < static_cast<std::size_t>(slots)) ringStore.resize(static_cast<std::size_t>(slots));
    auto* ring = reinterpret_cast<Turned<chains>*>(ringStore.data());
    // Positions [first, first + n) turned into their slots.
    const auto turnInto = [&](int first, int n) {
        while (n > 0) {
            const int slot = first & mask;
            const int part = std::min(n, slots - slot);
            turnTexels(group, first + added, part, ring + slot);
            first += part;
            n -= part;
        }
    };
    // What the first positions take: the texels added at the positions 2 x radius before them.
    turnInto(-span, span);
    const __m512 divide = _mm512_set1_ps(1.0f / static_cast<float>(2 * r + 1));
    const BlockTurn turn = blockTurn();
    __m512 s[chains];
    for (int c = 0; c < chains; ++c) s[c] = sums[c];
    const int length = out.width;
    const int windowStart = out.columns > 0 ? out.column : 0;
    const int windowEnd = out.columns > 0 ? out.column + out.columns : length;
    for (int x = 0; x < length; x += turnPositions) {
        const int n = std::min(turnPositions, length - x);
        turnInto(x, n);
        int p = x;
        for (; p + 4 <= x + n; p += 4) {
            __m256i halves[4][chains];
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                const Turned<chains>& add = ring[(p + q) & mask];
                const Turned<chains>& take = ring[(p + q - span) & mask];
#pragma GCC unroll 4
                for (int c = 0; c < chains; ++c) {
                    s[c] = _mm512_add_ps(s[c], add.texels[c]);
                    halves[q][c] = _mm512_cvtps_ph(_mm512_mul_ps(s[c], divide), storeRounding);
                    s[c] = _mm512_sub_ps(s[c], take.texels[c]);
                }
            }
            const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(p - windowStart);
            if (p >= windowStart && p + 4 <= windowEnd) {
#pragma GCC unroll 4
                for (int c = 0; c < chains; ++c) {
                    const __m256i block[4] = {halves[0][c], halves[1][c], halves[2][c], halves[3][c]};
                    storeBlock(outRows + 4 * c, at, block, turn);
                }
            } else {
                for (int q = 0; q < 4; ++q)
                    if (p + q >= windowStart && p + q < windowEnd)
                        for (int c = 0; c < chains; ++c) storeTexels(outRows + 4 * c, at + 4 * q, halves[q][c]);
            }
        }
        for (; p < x + n; ++p) {
            const Turned<chains>& add = ring[p & mask];
            const Turned<chains>& take = ring[(p - span) & mask];
            for (int c = 0; c < chains; ++c) {
                s[c] = _mm512_add_ps(s[c], add.texels[c]);
                if (p >= windowStart && p < windowEnd)
                    storeTexels(outRows + 4 * c, 4 * static_cast<std::ptrdiff_t>(p - windowStart),
                                _mm512_cvtps_ph(_mm512_mul_ps(s[c], divide), storeRounding));
                s[c] = _mm512_sub_ps(s[c], take.texels[c]);
            }
        }
    }
}
#pragma GCC diagnostic pop

// Rows [y0, y1) of a horizontal pass.
void horizontalRowRange(const Rows& in, const Rows& out, int y0, int y1, int r, int type) {
    int y = y0;
    if (wideVectors()) {
        for (; y + 16 <= y1; y += 16) horizontalRowsWide<4>(in, out, y, r, type);
        for (; y + 8 <= y1; y += 8) horizontalRowsWide<2>(in, out, y, r, type);
        for (; y + 4 <= y1; y += 4) horizontalRowsWide<1>(in, out, y, r, type);
    }
    if (out.columns > 0) {
        // A window of the rows (on 512-bit vectors only): the last rows go through a whole row.
        thread_local std::vector<std::uint16_t> whole;
        whole.resize(4 * static_cast<std::size_t>(out.width));
        const Rows row{reinterpret_cast<std::uint8_t*>(whole.data()), 0, out.width, out.height, 1};
        for (; y < y1; ++y) {
            horizontalRows(in, row, y, 1, r, type);
            std::copy_n(whole.data() + 4 * static_cast<std::size_t>(out.column),
                        4 * static_cast<std::size_t>(out.columns), out.row(y));
        }
        return;
    }
    for (; y + rowsAtOnce <= y1; y += rowsAtOnce) horizontalRows(in, out, y, rowsAtOnce, r, type);
    for (; y < y1; ++y) horizontalRows(in, out, y, 1, r, type);
}

#undef LUMORA_BOX_VECTORS
#undef LUMORA_BOX_WIDE_VECTORS

} // namespace

bool BoxBlurRows::supported(Media::DxgiFormat format) {
    static const bool processor = __builtin_cpu_supports("avx2") && System::processorHasF16c();
    return processor && format == Media::DxgiFormat::R16G16B16A16Float;
}

namespace {

// Blurs of sources that stay. A kept source never changes: an image changes the pixels it owes in
// place only while it alone holds them, and here they are held too. An entry goes when nothing
// but this holds its source any more, since that source can never come again.
class KeptBlurs {
public:
    std::shared_ptr<const Media::ImageBuffer> find(const Media::ImageBuffer* source,
                                                   std::span<const BoxBlurRows::Pass> passes, int type) {
        std::lock_guard lock(mutex_);
        dropUnheld();
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry)
            if (entry->source.get() == source && entry->type == type && samePasses(entry->passes, passes)) {
                entries_.splice(entries_.begin(), entries_, entry);
                return entry->result;
            }
        return nullptr;
    }

    void keep(std::shared_ptr<const Media::ImageBuffer> source, std::span<const BoxBlurRows::Pass> passes, int type,
              std::shared_ptr<const Media::ImageBuffer> result) {
        const std::size_t bytes = std::size_t{result->pitch} * result->height;
        if (bytes > byteLimit) return;
        std::lock_guard lock(mutex_);
        dropUnheld();
        entries_.push_front(Entry{std::move(source), {passes.begin(), passes.end()}, type, std::move(result), bytes});
        bytes_ += bytes;
        while (entries_.size() > countLimit || bytes_ > byteLimit) {
            bytes_ -= entries_.back().bytes;
            entries_.pop_back();
        }
    }

    std::size_t count() {
        std::lock_guard lock(mutex_);
        dropUnheld();
        return entries_.size();
    }

private:
    struct Entry {
        std::shared_ptr<const Media::ImageBuffer> source;
        std::vector<BoxBlurRows::Pass> passes;
        int type;
        std::shared_ptr<const Media::ImageBuffer> result;
        std::size_t bytes;
    };

    // A few pictures blurred at once, up to about four frames of 1080p in half floats.
    static constexpr std::size_t countLimit = 4;
    static constexpr std::size_t byteLimit = std::size_t{64} << 20;

    static bool samePasses(const std::vector<BoxBlurRows::Pass>& kept, std::span<const BoxBlurRows::Pass> passes) {
        return std::equal(kept.begin(), kept.end(), passes.begin(), passes.end(), [](const auto& a, const auto& b) {
            return a.vertical == b.vertical && a.radius == b.radius;
        });
    }

    // Entries whose source only the entries here hold.
    void dropUnheld() {
        const auto heldHere = [this](const Media::ImageBuffer* source) {
            return std::count_if(entries_.begin(), entries_.end(),
                                 [source](const Entry& entry) { return entry.source.get() == source; });
        };
        for (auto entry = entries_.begin(); entry != entries_.end();)
            if (entry->source.use_count() <= heldHere(entry->source.get())) {
                bytes_ -= entry->bytes;
                entry = entries_.erase(entry);
            } else {
                ++entry;
            }
    }

    std::mutex mutex_;
    std::list<Entry> entries_;
    std::size_t bytes_ = 0;
};

KeptBlurs& keptBlurs() {
    // Never destroyed: blurs may still run on other threads at exit.
    static auto* kept = new KeptBlurs;
    return *kept;
}

} // namespace

namespace {

// Rows the first pass gives per step. Each later pass then works the rows the one before gave, so
// that a pass's rows are read from the processor's caches by the next one instead of going out to
// memory as a whole image and coming back.
constexpr int stepRows = 64;

struct Stage {
    BoxBlurRows::Pass pass;
    Rows in;
    Rows out;
    std::vector<float> sums; // a vertical pass's running sums, 4 a column
    int done = 0; // rows given
};

// Source rows made on use into a ring of rows, row y in slot y % ring; rows [0, made) are made.
struct SourceRows {
    const Media::RowsOnUse& rows;
    Media::ImageBuffer& ring;
    int ringRows;
    int made = 0;

    // Has the rows up to `end` made, on the row helpers too: the rows the first pass reads next.
    void makeUpTo(int end) {
        end = std::min(end, static_cast<int>(rows.height));
        while (made < end) {
            const int first = made, slot = made % ringRows;
            const int count = std::min(end - made, ringRows - slot);
            if (rows.madeInOrder()) {
                rows.writeRows(ring, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(first + count),
                               static_cast<std::uint32_t>(slot));
                made += count;
                continue;
            }
            Worker::inParallelRowRanges(count, rowsPerMake, [&](int a, int b) {
                rows.writeRows(ring, static_cast<std::uint32_t>(first + a), static_cast<std::uint32_t>(first + b),
                               static_cast<std::uint32_t>(slot + a));
            });
            made += count;
        }
    }

    static constexpr int rowsPerMake = 16;
};

// One step of the passes: every pass gives the rows it can from what the pass before has given.
// Each row is summed in the same order as by a whole pass, so the bytes are the same.
// Has stage k give the rows it can from what the stage before has given, up to `limit`.
void advance(std::vector<Stage>& stages, std::size_t k, int type, SourceRows* source, int limit) {
    Stage& stage = stages[k];
    const int height = stage.out.height;
    int target = height;
    if (k == 0) {
        target = std::min(height, stage.done + stepRows);
    } else if (const Stage& before = stages[k - 1]; before.done < before.out.height) {
        // A vertical pass's row adds the row `added` below it.
        const int ahead = stage.pass.vertical ? addedOffset(type, stage.pass.radius) : 0;
        target = std::clamp(before.done - ahead, stage.done, height);
    }
    target = std::min(target, limit);
    if (target <= stage.done) return;
    // The first pass's rows read up to `added` rows below the last one it gives.
    if (k == 0 && source) source->makeUpTo(target + (stage.pass.vertical ? addedOffset(type, stage.pass.radius) : 0));
    if (stage.pass.vertical)
        verticalRows(stage.in, stage.out, stage.sums, stage.done, target, stage.pass.radius, type);
    else
        horizontalRowRange(stage.in, stage.out, stage.done, target, stage.pass.radius, type);
    stage.done = target;
}

// One step of the passes: every pass gives the rows it can from what the pass before has given,
// the last one no rows from `limit` on. Each row is summed in the same order as by a whole pass, so
// the bytes are the same.
void step(std::vector<Stage>& stages, int type, SourceRows* source, int limit = std::numeric_limits<int>::max()) {
    for (std::size_t k = 0; k < stages.size(); ++k)
        advance(stages, k, type, source, k + 1 < stages.size() ? std::numeric_limits<int>::max() : limit);
}

void runInSteps(std::vector<Stage>& stages, int type, SourceRows* source) {
    while (stages.back().done < stages.back().out.height) step(stages, type, source);
}

// Rows the last pass gives in one step at most: a step's rows, and the rows a vertical pass's
// box adds at the edges and reaches below.
int rowsPerStep(std::span<const BoxBlurRows::Pass> passes) {
    int rows = stepRows;
    for (const auto& pass : passes)
        if (pass.vertical) rows += 2 * pass.radius + 1;
    return rows;
}

// The passes over the source rows, ready to step; at least one pass. The last pass writes into
// `images.back()`: the whole result, or with `lastRing` rows a ring of them.
struct PassRows {
    std::vector<std::shared_ptr<Media::ImageBuffer>> images;
    std::vector<Stage> stages;
};

PassRows makePasses(const Rows& sourceRows, std::span<const BoxBlurRows::Pass> passes, int type, int lastRing) {
    constexpr auto format = Media::DxgiFormat::R16G16B16A16Float;
    auto& store = *Media::ImageStore::get();
    PassRows made;
    // Between two passes only the rows the next one still reads are kept: at most what the
    // pass gives in one step (`advance`) and the rows the next pass's box reaches back.
    Rows previous = sourceRows;
    int advance = stepRows;
    for (std::size_t k = 0; k < passes.size(); ++k) {
        const BoxBlurRows::Pass& pass = passes[k];
        int width = previous.width, height = previous.height;
        if (type == 0) (pass.vertical ? height : width) += 2 * pass.radius;
        if (k > 0 && pass.vertical) advance += 2 * pass.radius;
        Rows out{nullptr, 0, width, height, 0};
        // Every texel of every row is written.
        int kept = height;
        if (k + 1 < passes.size()) {
            const BoxBlurRows::Pass& next = passes[k + 1];
            kept = advance + (next.vertical ? 2 * next.radius : 0) + 1;
        } else if (lastRing > 0) {
            kept = lastRing;
        }
        if (kept < height) out.ring = kept;
        made.images.push_back(
            store.take(format, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(std::min(kept, height))));
        out.data = made.images.back()->data.data();
        out.pitch = made.images.back()->pitch;
        Stage stage{pass, previous, out, {}, 0};
        if (pass.vertical) stage.sums.assign(4 * static_cast<std::size_t>(width), 0.0f);
        made.stages.push_back(std::move(stage));
        previous = out;
    }
    return made;
}

std::shared_ptr<Media::ImageBuffer> runPasses(const Rows& sourceRows, std::span<const BoxBlurRows::Pass> passes,
                                              int type, SourceRows* made) {
    PassRows steps = makePasses(sourceRows, passes, type, 0);
    runInSteps(steps.stages, type, made);
    return steps.images.back();
}

// The ring the first pass reads a source made on use from: the rows of a step and what its box
// reaches above and below them.
std::shared_ptr<Media::ImageBuffer> sourceRing(const Media::RowsOnUse& source, const BoxBlurRows::Pass& first,
                                               int type) {
    const int height = static_cast<int>(source.height);
    const int reach = first.vertical ? addedOffset(type, first.radius) - takenOffset(type, first.radius) : 0;
    return Media::ImageStore::get()->take(Media::DxgiFormat::R16G16B16A16Float, source.width,
                                          static_cast<std::uint32_t>(std::min(height, stepRows + reach + 1)));
}

// A blur's result as rows made on use: the passes run only when a user asks for the rows, and the
// last pass's rows go into a ring from which each band asked for is copied, so that a result
// uploaded band by band never stands whole on the processor. The passes keep running sums, so
// the rows are made in order under a lock; rows asked for again, or ones the ring no longer
// holds, have the passes start again.
class BlurRowsOnUse final : public Media::RowsOnUse {
public:
    BlurRowsOnUse(std::shared_ptr<const Media::RowsOnUse> source, std::span<const BoxBlurRows::Pass> passes, int type,
                  std::uint32_t width, std::uint32_t height)
        : RowsOnUse(Media::DxgiFormat::R16G16B16A16Float, width, height),
          source_(std::move(source)),
          passes_(passes.begin(), passes.end()),
          type_(type),
          ringRows_(rowsPerStep(passes)) {}

    bool madeInOrder() const override { return true; }

    void writeRows(Media::ImageBuffer& image, std::uint32_t first, std::uint32_t end,
                   std::uint32_t imageRow) const override {
        writeColumns(image, first, end, imageRow, 0, width);
    }

    // The same for the columns [column, column + count) of the rows, each written at the start of
    // its image row; the rest of the image row is zero.
    void writeColumns(Media::ImageBuffer& image, std::uint32_t first, std::uint32_t end, std::uint32_t imageRow,
                      std::uint32_t column, std::uint32_t count) const {
        std::lock_guard lock(mutex_);
        try {
            if (!state_ || static_cast<int>(first) < std::max(state_->last().done - ringRows_, ringFrom_)) start();
            const Stage& last = state_->last();
            const std::size_t bytes = std::size_t{count} * 8, offset = std::size_t{column} * 8;
            auto y = static_cast<int>(first);
            const bool whole = column == 0 && count == width;
            if ((whole || (!last.pass.vertical && wideVectors() && count > 0)) && y >= last.done &&
                image.pitch >= bytes && state_->passes.stages.size() > 1) {
                writeDirectly(image, first, end, imageRow, column, count);
                y = static_cast<int>(end);
            }
            auto& stages = state_->passes.stages;
            while (y < static_cast<int>(end)) {
                if (y >= last.done) {
                    // Every row the ring holds beyond y is copied already, so a step overwrites none
                    // still asked for; the last pass first takes the rows the one before has given.
                    advance(stages, stages.size() - 1, type_, &state_->made, std::numeric_limits<int>::max());
                    if (y >= last.done) step(stages, type_, &state_->made);
                    continue;
                }
                std::uint8_t* row = image.row(imageRow + static_cast<std::uint32_t>(y) - first);
                std::copy_n(reinterpret_cast<const std::uint8_t*>(last.out.row(y)) + offset, bytes, row);
                if (image.pitch > bytes) std::memset(row + bytes, 0, image.pitch - bytes);
                ++y;
            }
            // Every row given: the rings go back to the store until the rows are asked for again.
            given_ += end - first;
            if (given_ >= height) {
                state_.reset();
                given_ = 0;
            }
        } catch (...) {
            state_.reset();
            given_ = 0;
            throw;
        }
    }

private:
    struct State {
        State(const Media::RowsOnUse& source, std::span<const BoxBlurRows::Pass> passes, int type, int lastRing)
            : ring(sourceRing(source, passes.front(), type)),
              made{source, *ring, static_cast<int>(ring->height)},
              passes(makePasses(Rows{ring->data.data(), ring->pitch, static_cast<int>(source.width),
                                     static_cast<int>(source.height),
                                     ring->height < source.height ? static_cast<int>(ring->height) : 0},
                                passes, type, lastRing)) {}
        const Stage& last() const { return passes.stages.back(); }
        std::shared_ptr<Media::ImageBuffer> ring;
        SourceRows made;
        PassRows passes;
    };

    // Whole rows next in turn: the last pass writes them straight into the image's rows, with no
    // copy from its ring, which then holds no rows before `end`. The passes before it step only once
    // it has taken all they gave, as when it writes into its ring.
    void writeDirectly(Media::ImageBuffer& image, std::uint32_t first, std::uint32_t end, std::uint32_t imageRow,
                       std::uint32_t column, std::uint32_t count) const {
        auto& stages = state_->passes.stages;
        Stage& last = stages.back();
        // Rows before the first asked for (a crop's top) are summed into the ring.
        const auto through = [&](int limit) {
            advance(stages, stages.size() - 1, type_, &state_->made, limit);
            while (last.done < limit) step(stages, type_, &state_->made, limit);
        };
        through(static_cast<int>(first));
        const Rows ring = last.out;
        last.out = Rows{image.row(imageRow), image.pitch, ring.width, ring.height, 0, static_cast<int>(first)};
        if (column != 0 || count != width) {
            last.out.column = static_cast<int>(column);
            last.out.columns = static_cast<int>(count);
        }
        const std::size_t bytes = std::size_t{count} * 8;
        const auto limit = static_cast<int>(end);
        ringFrom_ = limit;
        try {
            through(limit);
        } catch (...) {
            last.out = ring;
            throw;
        }
        last.out = ring;
        if (image.pitch > bytes)
            for (std::uint32_t y = first; y < end; ++y)
                std::memset(image.row(imageRow + y - first) + bytes, 0, image.pitch - bytes);
    }

    void start() const {
        state_.reset();
        given_ = 0;
        ringFrom_ = 0;
        state_ = std::make_unique<State>(*source_, passes_, type_, ringRows_);
    }

    std::shared_ptr<const Media::RowsOnUse> source_;
    std::vector<BoxBlurRows::Pass> passes_;
    int type_;
    int ringRows_;
    mutable std::mutex mutex_;
    mutable std::unique_ptr<State> state_;
    mutable std::uint32_t given_ = 0;
    mutable int ringFrom_ = 0; // the first row the last pass's ring may hold
};

} // namespace

std::shared_ptr<const Media::ImageBuffer> BoxBlurRows::run(std::shared_ptr<const Media::ImageBuffer> source,
                                                           std::span<const Pass> passes, int type) {
    // Held elsewhere too: a picture that stays.
    const bool stays = source.use_count() > 1;
    if (stays)
        if (auto kept = keptBlurs().find(source.get(), passes, type)) return kept;
    const auto keptSource = stays ? source : nullptr;
    std::shared_ptr<Media::ImageBuffer> current;
    if (passes.empty()) {
        current = Media::ImageBuffer::create(source->format, source->width, source->height);
        std::copy(source->data.data(), source->data.data() + std::size_t{source->pitch} * source->height,
                  current->data.data());
    } else {
        const Rows whole{const_cast<std::uint8_t*>(source->data.data()), source->pitch, static_cast<int>(source->width),
                         static_cast<int>(source->height), 0};
        current = runPasses(whole, passes, type, nullptr);
    }
    source.reset();
    if (keptSource) keptBlurs().keep(keptSource, passes, type, current);
    return current;
}

std::shared_ptr<const Media::ImageBuffer> BoxBlurRows::run(const Media::RowsOnUse& source, std::span<const Pass> passes,
                                                           int type) {
    // The first pass reads back to `taken` rows above the rows of its step and down to `added`
    // below them, and the next step's rows are made before it reads them.
    auto ring = sourceRing(source, passes.front(), type);
    const int ringRows = static_cast<int>(ring->height);
    SourceRows made{source, *ring, ringRows};
    const Rows rows{ring->data.data(), ring->pitch, static_cast<int>(source.width), static_cast<int>(source.height),
                    ringRows < static_cast<int>(source.height) ? ringRows : 0};
    return runPasses(rows, passes, type, &made);
}

std::shared_ptr<const Media::RowsOnUse> BoxBlurRows::rowsOnUse(std::shared_ptr<const Media::RowsOnUse> source,
                                                               std::span<const Pass> passes, int type) {
    long long width = source->width, height = source->height;
    if (type == 0)
        for (const auto& pass : passes) (pass.vertical ? height : width) += 2LL * pass.radius;
    return std::make_shared<BlurRowsOnUse>(std::move(source), passes, type, static_cast<std::uint32_t>(width),
                                           static_cast<std::uint32_t>(height));
}

bool BoxBlurRows::writeColumns(const Media::RowsOnUse& rows, Media::ImageBuffer& image, std::uint32_t first,
                               std::uint32_t end, std::uint32_t imageRow, std::uint32_t column, std::uint32_t count) {
    const auto* blurred = dynamic_cast<const BlurRowsOnUse*>(&rows);
    if (!blurred || column > rows.width || count > rows.width - column) return false;
    blurred->writeColumns(image, first, end, imageRow, column, count);
    return true;
}

std::size_t BoxBlurRows::keptCount() { return keptBlurs().count(); }

void BoxBlurRows::allowWideVectors(bool allow) { wideAllowed.store(allow, std::memory_order_relaxed); }

} // namespace Effect
