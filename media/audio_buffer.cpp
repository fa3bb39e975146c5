#include "media/audio_buffer.h"

#include "foundation/exception.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

// SSE2 is the x86-64 baseline; the 16-bit stereo kernels, which every common reader's blocks and
// every 16-bit saver's go through, have 256-bit forms for processors that have them, giving the
// same results (every step is exact or the same rounding, lane for lane).
#define LUMORA_AUDIO_WIDE __attribute__((target("avx2")))

namespace Media {
namespace {

constexpr int groupSize = 8; // samples per group: one 256-bit vector of floats
constexpr std::uint64_t largestSize = 0xFFFFFFE0u; // the largest multiple of 32 in 32 bits

std::uint32_t roundUp32(std::uint32_t bytes) { return (bytes + 31u) & ~31u; }

// The byte size of count items of itemBytes each; out of memory when it is negative or does not
// fit the 32-bit capacity once rounded, instead of wrapping into a short buffer.
std::uint32_t checkedSize(std::int64_t count, std::int64_t itemBytes, const char* place) {
    if (count < 0 || itemBytes < 0 || (itemBytes > 0 && count > std::int64_t(largestSize) / itemBytes))
        throw System::buildErrorCodeException(place, System::ErrorCode::OutOfMemory);
    return static_cast<std::uint32_t>(count * itemBytes);
}

// Capacity rounded up to 32, used size exact: the aligned buffer keeps its capacity when the
// second, smaller request comes.
void allocRounded(System::AlignedBuffer& buffer, std::uint32_t capacity, std::uint32_t used) {
    buffer.allocMemory(roundUp32(capacity));
    buffer.allocMemory(used);
}

// Zeroes the samples from index up to the end of the last group of count samples.
void zeroGroups(float* samples, int index, int count) {
    if (!samples) return;
    int end = (count + groupSize - 1) / groupSize * groupSize;
    std::memset(samples + index, 0, std::size_t(end - index) * sizeof(float));
}

// ---- raw blocks to planar float (every value is exact in float, so the kernels only move bits)

constexpr float scale16 = 1.0f / 32768.0f;

// Runs the group conversion over every whole group of 8 frames of the raw data, and over the last
// partial group from a zero-padded copy, so that no read passes the used size whatever capacity
// the reader's block has. The group's output lands at sample `index` of the planar arrays, which
// always have room for the whole group.
template <int frameBytes, typename ConvertGroup>
void forEachRawGroup(const std::uint8_t* raw, int frames, ConvertGroup convertGroup) {
    constexpr std::size_t groupBytes = std::size_t(frameBytes) * groupSize;
    const int whole = frames / groupSize;
    for (int g = 0; g < whole; ++g) convertGroup(raw + std::size_t(g) * groupBytes, g * groupSize);
    if (int rest = frames % groupSize) {
        alignas(16) std::uint8_t padded[groupBytes] = {};
        std::memcpy(padded, raw + std::size_t(whole) * groupBytes, std::size_t(rest) * frameBytes);
        convertGroup(padded, whole * groupSize);
    }
}

void convertPcm16Stereo(const std::uint8_t* raw, int frames, float* left, float* right) {
    forEachRawGroup<4>(raw, frames, [&](const std::uint8_t* in, int index) {
        for (int half = 0; half < 2; ++half) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + half); // L0 R0 L1 R1 ...
            __m128i l = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
            __m128i r = _mm_srai_epi32(v, 16);
            _mm_store_ps(left + index + 4 * half, _mm_mul_ps(_mm_cvtepi32_ps(l), _mm_set1_ps(scale16)));
            _mm_store_ps(right + index + 4 * half, _mm_mul_ps(_mm_cvtepi32_ps(r), _mm_set1_ps(scale16)));
        }
    });
}

// Whole groups of 8 frames in one 256-bit step each, the last partial group as above.
LUMORA_AUDIO_WIDE void convertPcm16StereoWide(const std::uint8_t* raw, int frames, float* left, float* right) {
    const int whole = frames / groupSize;
    const __m256 scale = _mm256_set1_ps(scale16);
    for (int g = 0; g < whole; ++g) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw) + g);
        const __m256i l = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
        const __m256i r = _mm256_srai_epi32(v, 16);
        _mm256_store_ps(left + g * groupSize, _mm256_mul_ps(_mm256_cvtepi32_ps(l), scale));
        _mm256_store_ps(right + g * groupSize, _mm256_mul_ps(_mm256_cvtepi32_ps(r), scale));
    }
    if (const int rest = frames % groupSize)
        convertPcm16Stereo(raw + std::size_t(whole) * groupSize * 4, rest, left + whole * groupSize,
                           right + whole * groupSize);
}

// Two groups in one 512-bit step, the rest through the 256-bit form: where the processor stores
// 64 bytes at once, the stores (twice the bytes read) are what the conversion waits for. GCC's
// AVX-512 intrinsics start from an undefined vector, which its analysis reports as used before set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx2"))) void convertPcm16StereoWidest(const std::uint8_t* raw, int frames, float* left,
                                                                      float* right) {
    const int pairs = frames / (2 * groupSize);
    const __m512 scale = _mm512_set1_ps(scale16);
    for (int g = 0; g < pairs; ++g) {
        const __m512i v = _mm512_loadu_si512(reinterpret_cast<const __m512i*>(raw) + g);
        const __m512i l = _mm512_srai_epi32(_mm512_slli_epi32(v, 16), 16);
        const __m512i r = _mm512_srai_epi32(v, 16);
        _mm512_storeu_ps(left + g * 2 * groupSize, _mm512_mul_ps(_mm512_cvtepi32_ps(l), scale));
        _mm512_storeu_ps(right + g * 2 * groupSize, _mm512_mul_ps(_mm512_cvtepi32_ps(r), scale));
    }
    const int done = pairs * 2 * groupSize;
    if (frames > done) convertPcm16StereoWide(raw + std::size_t(done) * 4, frames - done, left + done, right + done);
}
#pragma GCC diagnostic pop

bool hasWidestVectors() {
    static const bool widest = __builtin_cpu_supports("avx512f");
    return widest;
}

bool hasWideVectors() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

void convertPcm16StereoBest(const std::uint8_t* raw, int frames, float* left, float* right) {
    (hasWidestVectors() ? convertPcm16StereoWidest
     : hasWideVectors() ? convertPcm16StereoWide
                        : convertPcm16Stereo)(raw, frames, left, right);
}

void convertPcm16Mono(const std::uint8_t* raw, int frames, float* left, float* right) {
    forEachRawGroup<2>(raw, frames, [&](const std::uint8_t* in, int index) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128 scale = _mm_set1_ps(scale16);
        __m128 low = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16)), scale);
        __m128 high = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)), scale);
        _mm_store_ps(left + index, low);
        _mm_store_ps(left + index + 4, high);
        _mm_store_ps(right + index, low);
        _mm_store_ps(right + index + 4, high);
    });
}

// Three little-endian bytes as the 32-bit number (b2:b1:b0:0) x 2^-31: exactly the 24-bit value x 2^-23.
inline float pcm24(const std::uint8_t* bytes) {
    auto value =
        std::int32_t(std::uint32_t(bytes[0]) << 8 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 24);
    return float(value) * (1.0f / 2147483648.0f);
}

void convertPcm24Stereo(const std::uint8_t* raw, int frames, float* left, float* right) {
    forEachRawGroup<6>(raw, frames, [&](const std::uint8_t* in, int index) {
        for (int k = 0; k < groupSize; ++k) {
            left[index + k] = pcm24(in + 6 * k);
            right[index + k] = pcm24(in + 6 * k + 3);
        }
    });
}

void convertPcm24Mono(const std::uint8_t* raw, int frames, float* left, float* right) {
    forEachRawGroup<3>(raw, frames, [&](const std::uint8_t* in, int index) {
        for (int k = 0; k < groupSize; ++k) left[index + k] = right[index + k] = pcm24(in + 3 * k);
    });
}

void convertFloatStereo(const std::uint8_t* raw, int frames, float* left, float* right) {
    forEachRawGroup<8>(raw, frames, [&](const std::uint8_t* in, int index) {
        const float* samples = reinterpret_cast<const float*>(in);
        for (int half = 0; half < 2; ++half) {
            __m128 a = _mm_loadu_ps(samples + 8 * half); // L0 R0 L1 R1
            __m128 b = _mm_loadu_ps(samples + 8 * half + 4); // L2 R2 L3 R3
            _mm_store_ps(left + index + 4 * half, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_store_ps(right + index + 4 * half, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
    });
}

// ---- planar float to interleaved output

// x x 32768 rounded to the nearest integer, ties to even (the default rounding mode of cvtps2dq),
// saturated to 16 bits. Clamping before the conversion gives the same integers as saturating
// after it, and keeps values beyond the 32-bit range (which cvtps2dq turns into -2^31) on the
// right side; NaN becomes silence.
inline __m128i toPcm16Range(__m128 x) {
    __m128 v = _mm_mul_ps(x, _mm_set1_ps(32768.0f));
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
    v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    return _mm_cvtps_epi32(v);
}

// Groups of 8 frames write 32 bytes: the writes stay inside n x 4 rounded up to 32.
void writePcm16Stereo(const float* left, const float* right, int frames, std::uint8_t* out) {
    auto* target = reinterpret_cast<__m128i*>(out);
    for (int i = 0; i < frames; i += groupSize) {
        for (int half = 0; half < 8; half += 4) {
            __m128i l = toPcm16Range(_mm_load_ps(left + i + half));
            __m128i r = toPcm16Range(_mm_load_ps(right + i + half));
            _mm_store_si128(target++, _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r)));
        }
    }
}

// The same integers once packed: below the range the conversion gives a large negative integer
// (or -2^31), which the signed pack saturates to -32768 as the clamp would, so only the top is
// clamped.
LUMORA_AUDIO_WIDE __m256i toPcm16RangeWide(__m256 x) {
    __m256 v = _mm256_mul_ps(x, _mm256_set1_ps(32768.0f));
    v = _mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_ORD_Q));
    return _mm256_cvtps_epi32(_mm256_min_ps(v, _mm256_set1_ps(32767.0f)));
}

// A group of 8 frames in one 256-bit step: the interleave and the pack work within each 128-bit
// half, which holds frames 0-3 and 4-7 in order.
LUMORA_AUDIO_WIDE void writePcm16StereoWide(const float* left, const float* right, int frames, std::uint8_t* out) {
    auto* target = reinterpret_cast<__m256i*>(out);
    for (int i = 0; i < frames; i += groupSize) {
        const __m256i l = toPcm16RangeWide(_mm256_load_ps(left + i));
        const __m256i r = toPcm16RangeWide(_mm256_load_ps(right + i));
        _mm256_store_si256(target++, _mm256_packs_epi32(_mm256_unpacklo_epi32(l, r), _mm256_unpackhi_epi32(l, r)));
    }
}

bool hasWidestPacks() {
    static const bool widest = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return widest;
}

// Two groups in one 512-bit step, the rest through the 256-bit form (which keeps the writes inside
// n x 4 rounded up to 32). NaN lanes are zeroed by the conversion's mask.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx2"))) __m512i toPcm16RangeWidest(__m512 x) {
    const __m512 v = _mm512_mul_ps(x, _mm512_set1_ps(32768.0f));
    return _mm512_maskz_cvtps_epi32(_mm512_cmp_ps_mask(v, v, _CMP_ORD_Q), _mm512_min_ps(v, _mm512_set1_ps(32767.0f)));
}

__attribute__((target("avx512f,avx512bw,avx2"))) void writePcm16StereoWidest(const float* left, const float* right,
                                                                             int frames, std::uint8_t* out) {
    const int pairs = frames / (2 * groupSize);
    for (int g = 0; g < pairs; ++g) {
        const __m512i l = toPcm16RangeWidest(_mm512_loadu_ps(left + g * 2 * groupSize));
        const __m512i r = toPcm16RangeWidest(_mm512_loadu_ps(right + g * 2 * groupSize));
        _mm512_storeu_si512(reinterpret_cast<__m512i*>(out) + g,
                            _mm512_packs_epi32(_mm512_unpacklo_epi32(l, r), _mm512_unpackhi_epi32(l, r)));
    }
    const int done = pairs * 2 * groupSize;
    if (frames > done) writePcm16StereoWide(left + done, right + done, frames - done, out + std::size_t(done) * 4);
}
#pragma GCC diagnostic pop

void writePcm16StereoBest(const float* left, const float* right, int frames, std::uint8_t* out) {
    (hasWidestPacks()   ? writePcm16StereoWidest
     : hasWideVectors() ? writePcm16StereoWide
                        : writePcm16Stereo)(left, right, frames, out);
}

// Units of 4 frames, 8 floats of output: a whole group of 8 frames would write 64 bytes and pass
// the end of n x 8 rounded up to 32 when n mod 8 is 1 to 4.
void writeFloatStereo(const float* left, const float* right, int frames, std::uint8_t* out) {
    auto* target = reinterpret_cast<float*>(out);
    for (int i = 0; i < frames; i += 4) {
        __m128 l = _mm_load_ps(left + i);
        __m128 r = _mm_load_ps(right + i);
        _mm_store_ps(target + 2 * i, _mm_unpacklo_ps(l, r));
        _mm_store_ps(target + 2 * i + 4, _mm_unpackhi_ps(l, r));
    }
}

void writeFloatMonoSum(const float* left, const float* right, int frames, std::uint8_t* out) {
    auto* target = reinterpret_cast<float*>(out);
    for (int i = 0; i < frames; i += groupSize) {
        _mm_store_ps(target + i, _mm_add_ps(_mm_load_ps(left + i), _mm_load_ps(right + i)));
        _mm_store_ps(target + i + 4, _mm_add_ps(_mm_load_ps(left + i + 4), _mm_load_ps(right + i + 4)));
    }
}

// ---- the layouts each conversion takes

template <typename Function>
struct Layout {
    int format, bits, channels;
    Function function;
    int frameBytes() const { return bits / 8 * channels; }
};

using RawLayout = Layout<void (*)(const std::uint8_t* raw, int frames, float* left, float* right)>;
using OutputLayout = Layout<void (*)(const float* left, const float* right, int frames, std::uint8_t* out)>;

// No function: float mono stays mono and is copied as one block.
const RawLayout rawLayouts[] = {
    {AudioFormat::IeeeFloat, 32, 2, convertFloatStereo}, {AudioFormat::IeeeFloat, 32, 1, nullptr},
    {AudioFormat::Pcm, 16, 2, convertPcm16StereoBest},   {AudioFormat::Pcm, 16, 1, convertPcm16Mono},
    {AudioFormat::Pcm, 24, 2, convertPcm24Stereo},       {AudioFormat::Pcm, 24, 1, convertPcm24Mono},
};

const OutputLayout outputLayouts[] = {
    {AudioFormat::Pcm, 16, 2, writePcm16StereoBest},
    {AudioFormat::IeeeFloat, 32, 2, writeFloatStereo},
    {AudioFormat::IeeeFloat, 32, 1, writeFloatMonoSum},
};

template <typename Function, std::size_t n>
const Layout<Function>* findLayout(const Layout<Function> (&layouts)[n], int format, int bits, int channels) {
    for (const auto& layout : layouts)
        if (layout.format == format && layout.bits == bits && layout.channels == channels) return &layout;
    return nullptr;
}

} // namespace

void AudioBuffer::resize(int sampleCount, int channelCount) {
    const char* place = "Media::AudioBuffer::resize";
    const std::uint32_t bytes = checkedSize(sampleCount, sizeof(float), place);
    try {
        allocRounded(first_, bytes, bytes);
        if (channelCount == 2)
            allocRounded(second_, bytes, bytes);
        else
            second_.freeMemory();
    } catch (...) {
        // A failed growth has already released the old array: keep the counts true to the storage.
        first_.freeMemory();
        second_.freeMemory();
        sampleCount_ = 0;
        throw;
    }
    sampleCount_ = sampleCount;
    channelCount_ = channelCount;
}

void AudioBuffer::clear() { clearFrom(0); }

void AudioBuffer::clearFrom(int index) {
    index = std::max(index, 0);
    if (index >= sampleCount_) return;
    zeroGroups(reinterpret_cast<float*>(first_.data()), index, sampleCount_);
    zeroGroups(reinterpret_cast<float*>(second_.data()), index, sampleCount_);
}

void AudioBuffer::convertTo(RawAudioBuffer& target) const {
    const char* place = "Media::AudioBuffer::convertTo";
    const auto* layout = findLayout(outputLayouts, target.format, target.bits, target.channels);
    if (!layout)
        throw System::buildFormattedException(place, "audio format not supported.", "format = %d, bit = %d, ch = %d",
                                              target.format, target.bits, target.channels);
    // The frames are written packed; another block alignment would make the buffer's size lie
    // about its layout (and a smaller one would let the writes pass the allocation).
    if (target.blockAlign != layout->frameBytes())
        throw System::buildFormattedException(place, "audio format not supported.",
                                              "format = %d, bit = %d, ch = %d, block align = %d", target.format,
                                              target.bits, target.channels, target.blockAlign);

    const std::uint32_t bytes = checkedSize(sampleCount_, layout->frameBytes(), place);
    target.sampleCount = sampleCount_;
    allocRounded(target.data, bytes, bytes);
    if (sampleCount_ > 0) layout->function(getChannelBuffer(0), getChannelBuffer(1), sampleCount_, target.data.data());
}

AudioBlockBuffer::AudioBlockBuffer(const RawAudioBlockBuffer& raw) {
    const auto* layout = findLayout(rawLayouts, raw.format, raw.bits, raw.channels);
    if (!layout)
        throw System::buildFormattedException("Media::AudioBlockBuffer::AudioBlockBuffer",
                                              "invalid convert audio format.", "format=%d bit=%d channel=%d",
                                              raw.format, raw.bits, raw.channels);
    const int frames = static_cast<int>(raw.data.size() / std::uint32_t(layout->frameBytes()));
    if (!layout->function) { // float mono stays mono: one block copy
        resize(frames, 1);
        if (frames > 0) std::memcpy(getChannelBuffer(0), raw.data.data(), std::size_t(frames) * sizeof(float));
        return;
    }
    resize(frames, 2);
    if (frames > 0) layout->function(raw.data.data(), frames, getChannelBuffer(0), getChannelBuffer(1));
}

void RawAudioBlockBuffer::resize(int newSampleCount) {
    const std::uint32_t bytes =
        checkedSize(newSampleCount, std::int64_t(bits / 8) * channels, "Media::RawAudioBlockBuffer::resize");
    allocRounded(data, bytes, bytes);
    sampleCount = newSampleCount;
}

void RawAudioBlockBuffer::clear() {
    if (data.data()) std::memset(data.data(), 0, data.size());
}

} // namespace Media
