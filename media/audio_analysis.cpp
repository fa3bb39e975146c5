/*
 * Reduces audio samples to levels, by frequency through a 2048-point transform and over time as
 * pairs of bytes. getSpectrum() and getFourier() both cut windows with readWindow() and pass them
 * to powerSpectrum2048(); the first then gathers the bins into bands, maps these to the requested
 * count and smooths them, while the second scales the bins directly. WaveformBuffer does not use
 * the transform: its constructor sizes the store and setBlock() fills the points of one block.
 */
#include "media/audio_analysis.h"

#include "foundation/exception.h"
#include "media/audio_buffer.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>

namespace Media {
namespace {

constexpr int transformSize = 2048;
constexpr int bins = transformSize / 2;
constexpr int internalBands = 512;
constexpr int maxBands = 1024;
constexpr float maxLevel = 32767.0f;

float clampLevel(float value) { return std::clamp(value, 0.0f, maxLevel); }

// The twiddles and the bit-reversal permutation, computed once in double precision.
struct TransformTables {
    // The angles are positive, which for real input gives the conjugate of the usual forward
    // transform and so the same power.
    std::array<std::complex<float>, transformSize / 2> twiddle;
    std::array<std::uint16_t, transformSize> reversed;

    TransformTables() {
        const double step = 2.0 * 3.14159265358979323846 / transformSize;
        for (int k = 0; k < transformSize / 2; ++k)
            twiddle[k] = {static_cast<float>(std::cos(step * k)), static_cast<float>(std::sin(step * k))};
        // 2048 is 2 to the 11th, so eleven bits are turned round: 1 becomes 1024 and 3 becomes
        // 1536.
        for (int i = 0; i < transformSize; ++i) {
            int r = 0;
            for (int bit = 0; bit < 11; ++bit)
                if (i & (1 << bit)) r |= 1 << (10 - bit);
            reversed[i] = static_cast<std::uint16_t>(r);
        }
    }
};

const TransformTables& tables() {
    static const TransformTables instance;
    return instance;
}

// The band edges u(e), e = 0..512, in bin positions: u(0) = 2, u(512) = 1024.
struct BandTable {
    std::array<double, internalBands + 1> edge;

    // The geometric term g shapes the low edges, and the ninth power adds width near the top: edge
    // 256 is 0.5 + 39.19, about 39.7.
    BandTable() {
        const double ratio = std::pow(384.0, 1.0 / internalBands);
        double g = 2.0;
        edge[0] = 2.0;
        for (int e = 1; e <= internalBands; ++e) {
            g *= ratio;
            edge[e] = 256.0 * std::pow(static_cast<double>(e) / internalBands, 9.0) + g;
        }
    }
};

const BandTable& bandTable() {
    static const BandTable instance;
    return instance;
}

// One window of `source` (count samples, read periodically) from `start`.
void readWindow(const float* source, int count, int start, float* x) {
    // `count` must be above zero, which both callers ensure. From start 0, a source of 500 samples
    // fills the window with four whole copies and its first 48 samples again.
    int from = start % count;
    for (int j = 0; j < transformSize;) {
        const int run = std::min(transformSize - j, count - from);
        std::memcpy(x + j, source + from, static_cast<std::size_t>(run) * sizeof(float));
        j += run;
        from = 0;
    }
}

// The exact integral of the power step function over [lo, hi).
double bandEnergy(const float* power, double lo, double hi) {
    const int first = static_cast<int>(std::floor(lo));
    // A band narrower than one bin takes the power interpolated at its lower edge, times its
    // width: 2.25 to 2.5 gives (0.75 * power[2] + 0.25 * power[3]) * 0.25.
    if (hi - lo < 1.0) {
        const double w = first + 1 - lo;
        const double next = first + 1 < bins ? power[first + 1] : 0.0;
        return (w * power[first] + (1.0 - w) * next) * (hi - lo);
    }
    // Wider bands take part of the first and last bins and the whole of those between: 10.5 to
    // 13.25 counts half of bin 10, bins 11 and 12, and a quarter of bin 13.
    const int last = static_cast<int>(std::floor(hi));
    double sum = (first + 1 - lo) * power[first];
    for (int i = first + 1; i < last; ++i) sum += power[i];
    // The top edge is 1024, one past the last bin, where there is nothing to read.
    if (last < bins) sum += (hi - last) * power[last];
    return sum;
}

// Smooths `in` (count values) into `out` with the given weights on the neighbours -h..h; at the
// edges only the weights of present terms divide.
void smooth(const std::vector<float>& in, std::vector<float>& out, const std::vector<float>& weights) {
    const int count = static_cast<int>(in.size());
    const int h = static_cast<int>(weights.size()) / 2;
    // `out` is cleared before `in` is read, so they must be different vectors.
    out.assign(in.size(), 0.0f);
    for (int j = 0; j < count; ++j) {
        double sum = 0, weight = 0;
        for (int d = -h; d <= h; ++d) {
            const int k = j + d;
            if (k < 0 || k >= count) continue;
            sum += static_cast<double>(weights[d + h]) * in[k];
            weight += weights[d + h];
        }
        out[j] = static_cast<float>(sum / weight);
    }
}

} // namespace

void powerSpectrum2048(const float* x, float* power) {
    const auto& t = tables();
    alignas(32) float re[transformSize];
    alignas(32) float im[transformSize];
    for (int i = 0; i < transformSize; ++i) {
        re[t.reversed[i]] = x[i];
        im[i] = 0.0f;
    }
    for (int span = 1; span < transformSize; span *= 2) {
        // The first pass needs twiddle 0 alone; the last, with span 1024 and stride 1, steps
        // through the whole table.
        const int stride = transformSize / (2 * span);
        for (int start = 0; start < transformSize; start += 2 * span) {
            for (int k = 0; k < span; ++k) {
                const int a = start + k, b = a + span;
                const std::complex<float> w = t.twiddle[k * stride];
                // (a + b·w, a − b·w): the twiddle applied before the butterfly, same transform.
                const float br = re[b] * w.real() - im[b] * w.imag();
                const float bi = re[b] * w.imag() + im[b] * w.real();
                // The b elements are written first, while re[a] and im[a] still hold their old
                // values.
                re[b] = re[a] - br;
                im[b] = im[a] - bi;
                re[a] += br;
                im[a] += bi;
            }
        }
    }
    // For real input the upper half mirrors the lower, so it is dropped, and bin 1024 with it.
    for (int k = 0; k < bins; ++k) power[k] = re[k] * re[k] + im[k] * im[k];
}

std::vector<float> AudioBuffer::getSpectrum(int bandCount) const {
    if (bandCount <= 0) return {};
    // A request above 1024 bands gets a result of 1024.
    const int m = std::min(bandCount, maxBands);
    const int n = sampleCount_;
    std::vector<float> levels(internalBands, 0.0f);
    alignas(32) float x[transformSize];
    alignas(32) float power[bins];
    alignas(32) float filled[bins];
    const auto& edges = bandTable().edge;
    for (int start = 0; start < n; start += transformSize) {
        for (int channel = 0; channel < 2; ++channel) {
            readWindow(getChannelBuffer(channel), n, start, x);
            powerSpectrum2048(x, power);
            std::memcpy(filled, power, sizeof(power));
            for (int k = 1; k <= 510; ++k) {
                // A bin below both neighbours is lifted to the lower of them: 9, 1, 4 becomes 9,
                // 4, 4. Comparing in `power`, not `filled`, keeps one lift from causing another.
                const float neighbour = std::min(power[k - 1], power[k + 1]);
                if (neighbour > power[k]) filled[k] = neighbour;
            }
            for (int e = 1; e <= internalBands; ++e) {
                const double energy = bandEnergy(filled, edges[e - 1], edges[e]);
                // An energy of 4 gives level 32, and one below 16/9 gives 0. The highest level
                // over the windows and both channels is kept.
                const float level = clampLevel(static_cast<float>(48.0 * std::sqrt(energy) - 64.0));
                levels[e - 1] = std::max(levels[e - 1], level);
            }
        }
    }

    std::vector<float> smoothed;
    smooth(levels, smoothed, {256.0f, 512.0f, 256.0f});

    std::vector<float> mapped(static_cast<std::size_t>(m), 0.0f);
    if (m <= internalBands) {
        for (int k = 0; k < internalBands; ++k) {
            // Rounds to the nearest output band, where the largest value wins. With m = 256, bands
            // 1 and 2 both land in 1, while band 511 gives 256, past the end, and is left out.
            const int j = (256 + k * m) / internalBands;
            if (j < m) mapped[j] = std::max(mapped[j], smoothed[k]);
        }
    } else {
        for (int j = 0; j < m; ++j) {
            // More outputs than bands: interpolate between neighbours. With m = 1024, output 3
            // lies at 1.5 and takes half of bands 1 and 2; past band 511 the neighbour counts as
            // 0.
            const double x = static_cast<double>(j) * internalBands / m;
            const int i = static_cast<int>(std::floor(x));
            const double w = i + 1 - x;
            const double next = i + 1 < internalBands ? smoothed[i + 1] : 0.0;
            mapped[j] = static_cast<float>(w * smoothed[i] + (1.0 - w) * next);
        }
    }

    if (m < 16) return mapped;
    std::vector<float> weights;
    if (m < 128) {
        // The neighbours weigh more as m grows: 128, 512, 128 at m = 64. At m = 128 the triangle
        // below takes over with 1, 2, 1, the ratio this formula would reach there.
        weights = {2.0f * m, 512.0f, 2.0f * m};
    } else {
        const int h = m / 128;
        for (int d = -h; d <= h; ++d) weights.push_back(static_cast<float>(h + 1 - std::abs(d)));
    }
    std::vector<float> result;
    smooth(mapped, result, weights);
    return result;
}

std::vector<float> AudioBuffer::getFourier() const {
    std::vector<float> result(bins, 0.0f);
    RawAudioBuffer mono;
    mono.format = AudioFormat::IeeeFloat;
    mono.bits = 32;
    mono.channels = 1;
    mono.blockAlign = 4;
    convertTo(mono);
    const int n = mono.sampleCount;
    const auto* samples = reinterpret_cast<const float*>(mono.data.data());
    alignas(32) float x[transformSize];
    alignas(32) float power[bins];
    // Each window overwrites the one before: only the last counts, so only the last is computed.
    if (n > 0) {
        // Subtracting 1 keeps an exact multiple from starting a window past the end: 4096 samples
        // start at 2048. With 5000 the window starts at 4096 and, after 904 samples, goes on from
        // sample 0.
        readWindow(samples, n, (n - 1) / transformSize * transformSize, x);
        powerSpectrum2048(x, power);
        for (int k = 0; k < bins; ++k) result[k] = clampLevel(48.0f * std::sqrt(power[k]));
    }
    return result;
}

WaveformBuffer::WaveformBuffer(std::int64_t blocks) {
    // Checked first, so that a count out of range does not reach the narrowing casts below.
    if (blocks < 0 || blocks > maxBlocks)
        throw System::buildErrorCodeException("Media::WaveformBuffer::WaveformBuffer", System::ErrorCode::OutOfMemory);
    const auto bytes = static_cast<std::uint32_t>(blocks * pointsPerBlock * 2);
    data_.allocMemory(bytes);
    if (bytes > 0) std::memset(data_.data(), 0, bytes);
    pointCount_ = static_cast<int>(blocks * pointsPerBlock);
}

namespace {

// The smallest and largest of count samples, each also against 0, four at a time.
void extremes(const float* samples, std::uint32_t count, __m128& lo, __m128& hi) {
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 v = _mm_loadu_ps(samples + i);
        lo = _mm_min_ps(lo, v);
        hi = _mm_max_ps(hi, v);
    }
    // The last one to three samples are spread over all four lanes to join the same comparison.
    for (; i < count; ++i) {
        const __m128 v = _mm_set1_ps(samples[i]);
        lo = _mm_min_ps(lo, v);
        hi = _mm_max_ps(hi, v);
    }
}

float horizontal(__m128 v, bool smallest) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return smallest ? std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]))
                    : std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
}

// Maps -1 to 0, 0 to 128, 0.5 to 192 and 1 to 255.
std::uint8_t levelByte(float level) {
    // Truncated toward zero, then clamped; a NaN sample gives 0.
    const float scaled = (level + 1.0f) * 128.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<std::uint8_t>(scaled);
}

} // namespace

void WaveformBuffer::setBlock(const AudioBuffer* block, std::int64_t index) {
    if (index < 0 || static_cast<std::int64_t>(pointCount_) < index * pointsPerBlock + pointsPerBlock) return;
    std::uint8_t* out = data_.data() + index * pointsPerBlock * 2;
    if (!block) {
        // A missing block reads 0, 0, unlike a silent one, which gives 128, 128.
        std::memset(out, 0, pointsPerBlock * 2);
        return;
    }
    const std::uint64_t n = static_cast<std::uint64_t>(std::max(block->getSampleCount(), 0));
    const int arrays = block->getChannelCount() == 2 ? 2 : 1;
    for (int p = 0; p < pointsPerBlock; ++p) {
        // In 64 bits: a long block must not wrap into another span.
        const auto from = static_cast<std::uint32_t>(n * p / pointsPerBlock);
        // The end of one span is the start of the next, so no sample is skipped or counted twice.
        // With fewer samples than points some spans are empty and give 128, 128.
        const auto to = static_cast<std::uint32_t>(n * (p + 1) / pointsPerBlock);
        // Starting from 0 and carrying on across the arrays, one pair covers both channels and the
        // zero line.
        __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
        for (int a = 0; a < arrays; ++a)
            extremes(reinterpret_cast<const float*>(block->getArray(a).data()) + from, to - from, lo, hi);
        out[p * 2] = levelByte(horizontal(lo, true));
        out[p * 2 + 1] = levelByte(horizontal(hi, false));
    }
}

} // namespace Media
