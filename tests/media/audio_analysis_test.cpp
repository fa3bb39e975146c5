// The band spectrum, the magnitude spectrum and the waveform points, on small hand-made signals
// whose transforms are known exactly.
#include "media/audio_analysis.h"
#include "media/audio_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

using Media::AudioBuffer;
using Media::WaveformBuffer;

constexpr double pi = 3.14159265358979323846;

// The buffer is sized before its samples are written. A count of 0 skips the loop and leaves a
// channel without samples.
AudioBuffer mono(int count, const std::function<float(int)>& sample) {
    AudioBuffer buffer;
    buffer.resize(count, 1);
    for (int j = 0; j < count; ++j) buffer.getChannelBuffer(0)[j] = sample(j);
    return buffer;
}

AudioBuffer stereo(int count, const std::function<float(int)>& left, const std::function<float(int)>& right) {
    AudioBuffer buffer;
    buffer.resize(count, 2);
    for (int j = 0; j < count; ++j) {
        buffer.getChannelBuffer(0)[j] = left(j);
        buffer.getChannelBuffer(1)[j] = right(j);
    }
    return buffer;
}

// The tone makes exactly `bin` cycles in 2048 samples, so in a window of that length it falls on
// one bin and does not leak into others. The lambda captures by value because it outlives this
// call's parameters.
std::function<float(int)> sine(double amplitude, int bin) {
    return [=](int j) { return static_cast<float>(amplitude * std::sin(2 * pi * bin * j / 2048.0)); };
}

// Starts from 0, which suits magnitudes: an empty list gives 0.
float largestExcept(const std::vector<float>& values, int skipped) {
    float largest = 0;
    for (int k = 0; k < static_cast<int>(values.size()); ++k)
        if (k != skipped) largest = std::max(largest, values[k]);
    return largest;
}

TEST(AudioFourierTest, SineAtBinTenReadsItsMagnitudeAndNothingElse) {
    // The mono mix doubles a mono buffer: amplitude 0.5, |X[10]| = 512, 48 x 512 = 24576.
    const auto result = mono(2048, sine(0.25, 10)).getFourier();
    ASSERT_EQ(result.size(), 1024u);
    EXPECT_NEAR(result[10], 24576.0f, 2.0f);
    EXPECT_LT(largestExcept(result, 10), 2.0f);
}

// By the reckoning of the test above, amplitude 1.0 would read 2 x 1024 x 48 = 98304, three times
// the limit.
TEST(AudioFourierTest, FullScaleSineIsClampedTo32767) {
    const auto result = mono(2048, sine(1.0, 10)).getFourier();
    EXPECT_EQ(result[10], 32767.0f);
}

// The channels add up to amplitude 0.25, half of the mono test's 0.5, so half its reading is due:
// 12288. An average would give half of that again.
TEST(AudioFourierTest, StereoIsTheSumOfBothChannels) {
    const auto result = stereo(2048, sine(0.125, 7), sine(0.125, 7)).getFourier();
    EXPECT_NEAR(result[7], 24576.0f / 2, 2.0f);
}

TEST(AudioFourierTest, SilenceAndEmptyBuffersGiveZeros) {
    for (int count : {0, 1, 2048, 5000}) {
        const auto result = stereo(
                                count, [](int) { return 0.0f; }, [](int) { return 0.0f; })
                                .getFourier();
        ASSERT_EQ(result.size(), 1024u) << count;
        EXPECT_EQ(*std::max_element(result.begin(), result.end()), 0.0f) << count;
    }
}

TEST(AudioFourierTest, ShortAndLongBuffersReadTheLastWindowPeriodically) {
    // A tone that does not fit the window, plus a 17-sample sawtooth, so a window begun at the
    // wrong place would give a different spectrum.
    const auto signal = [](int j) { return static_cast<float>(std::sin(j * 0.37) * 0.2 + (j % 17) * 0.01); };
    struct Case {
        int count;
        int windowStart; // where the last window begins
    };
    for (Case c : {Case{1000, 0}, Case{2048, 0}, Case{5000, 4096}, Case{4097, 4096}}) {
        const auto direct = mono(c.count, signal).getFourier();
        // Builds by hand the window the direct call should see. With 5000 samples it starts at
        // 4096, takes the 904 that are left and goes on from sample 0; with 4097 a single sample
        // comes before the wrap.
        const auto window = mono(2048, [&](int j) { return signal((c.windowStart + j) % c.count); }).getFourier();
        for (int k = 0; k < 1024; ++k) ASSERT_NEAR(direct[k], window[k], 0.05f) << c.count << " bin " << k;
    }
}

TEST(AudioSpectrumTest, BandCountsGiveTheirLengths) {
    const auto buffer = mono(2048, sine(0.5, 40));
    struct Case {
        int bands;
        std::size_t length;
    };
    // Counts of zero or below give an empty result, and counts above 1024 are held to 1024.
    for (Case c : {Case{-3, 0}, Case{0, 0}, Case{1, 1}, Case{15, 15}, Case{100, 100}, Case{512, 512}, Case{700, 700},
                   Case{1024, 1024}, Case{2000, 1024}})
        EXPECT_EQ(buffer.getSpectrum(c.bands).size(), c.length) << c.bands;
}

TEST(AudioSpectrumTest, SilenceGivesZerosInEveryBand) {
    for (int bands : {1, 64, 512, 1024}) {
        const auto result = stereo(
                                3000, [](int) { return 0.0f; }, [](int) { return 0.0f; })
                                .getSpectrum(bands);
        EXPECT_EQ(*std::max_element(result.begin(), result.end()), 0.0f) << bands;
    }
    // A buffer that was never sized has no channels at all, yet still gives the bands asked for.
    const auto empty = AudioBuffer().getSpectrum(20);
    EXPECT_EQ(empty, std::vector<float>(20, 0.0f));
}

TEST(AudioSpectrumTest, OneBandCountsOnlyTheLowerHalfOfTheInternalBands) {
    // Bin 16 lies in an internal band below 256, bin 64 above it.
    EXPECT_GT(mono(2048, sine(0.5, 16)).getSpectrum(1)[0], 1000.0f);
    EXPECT_EQ(mono(2048, sine(0.5, 64)).getSpectrum(1)[0], 0.0f);
}

TEST(AudioSpectrumTest, ALouderToneRaisesItsBandAndTheLoudestBandFollowsTheFrequency) {
    const auto low = mono(2048, sine(0.5, 20)).getSpectrum(64);
    const auto high = mono(2048, sine(0.5, 200)).getSpectrum(64);
    const auto quiet = mono(2048, sine(0.05, 20)).getSpectrum(64);
    // The index of the first loudest band, so the tones are compared by position and not by level.
    const auto peak = [](const std::vector<float>& v) { return std::max_element(v.begin(), v.end()) - v.begin(); };
    EXPECT_LT(peak(low), peak(high));
    EXPECT_EQ(peak(low), peak(quiet));
    EXPECT_GT(low[peak(low)], quiet[peak(quiet)]);
    for (float level : high) {
        EXPECT_GE(level, 0.0f);
        EXPECT_LE(level, 32767.0f);
    }
}

// The 6144 samples make three windows. The tone has 30 whole cycles in 2048 samples, so at sample
// 2048 it is back at phase zero and the middle window equals a tone begun at 0. An average over
// the windows would come out lower than the lone window.
TEST(AudioSpectrumTest, EachBandKeepsTheLoudestWindowOfALongBuffer) {
    // The tone is only in the middle window; the spectrum equals that window's alone.
    const auto toneOnlyInSecond = [](int j) {
        return j >= 2048 && j < 4096 ? static_cast<float>(0.5 * std::sin(2 * pi * 30 * j / 2048.0)) : 0.0f;
    };
    const auto whole = mono(6144, toneOnlyInSecond).getSpectrum(128);
    const auto alone = mono(2048, sine(0.5, 30)).getSpectrum(128);
    for (int k = 0; k < 128; ++k) EXPECT_NEAR(whole[k], alone[k], 0.5f) << k;
}

// A point is a minimum and a maximum byte with 128 as the middle: 128 + value x 128, held to 0 to
// 255. So 0.5 gives 192, 1.0 gives 256 cut to 255, and -3.0 gives 0. The middle always counts in
// these rows, which is why a constant 0.5 has the minimum 128.
struct WaveformCase {
    const char* name;
    int samples;
    float value;
    int firstMin, firstMax;
};

TEST(WaveformBufferTest, BlockPointsFromConstantSignals) {
    const WaveformCase cases[] = {
        {"half", 48000, 0.5f, 128, 192},           {"minus one", 48000, -1.0f, 0, 128},
        {"full scale", 1000, 1.0f, 128, 255},      {"silence", 48000, 0.0f, 128, 128},
        {"beyond full scale", 500, -3.0f, 0, 128},
    };
    for (const auto& c : cases) {
        WaveformBuffer table(2);
        const auto block = stereo(
            c.samples, [&](int) { return c.value; }, [&](int) { return c.value; });
        table.setBlock(&block, 1);
        // A block takes 128 points of 2 bytes, so block 1 begins at byte 256.
        const std::uint8_t* points = table.getData() + 256;
        for (int p = 0; p < 128; ++p) {
            ASSERT_EQ(points[p * 2], c.firstMin) << c.name << " point " << p;
            ASSERT_EQ(points[p * 2 + 1], c.firstMax) << c.name << " point " << p;
        }
        // Block 0 was not written.
        EXPECT_EQ(table.getData()[0], 0) << c.name;
    }
}

TEST(WaveformBufferTest, BothChannelsCountAndAMonoBlockHasOne) {
    WaveformBuffer table(1);
    const auto block = stereo(
        1280, [](int) { return -0.5f; }, [](int) { return 0.25f; });
    table.setBlock(&block, 0);
    // The left channel sets the minimum, 128 - 64 = 64, and the right one the maximum, 128 + 32 =
    // 160.
    EXPECT_EQ(table.getData()[0], 64);
    EXPECT_EQ(table.getData()[1], 160);
    const auto single = mono(1280, [](int) { return 0.25f; });
    table.setBlock(&single, 0);
    // Back at 128: writing a block again replaces its points and does not widen the old range.
    EXPECT_EQ(table.getData()[0], 128);
    EXPECT_EQ(table.getData()[1], 160);
}

TEST(WaveformBufferTest, AShortBlockLeavesSpansWithoutSamplesAtTheMiddle) {
    WaveformBuffer table(1);
    const auto block = mono(100, [](int) { return 0.5f; });
    table.setBlock(&block, 0);
    int empty = 0;
    for (int p = 0; p < 128; ++p)
        if (table.getData()[p * 2] == 128 && table.getData()[p * 2 + 1] == 128) ++empty;
    // 100 samples reach at most 100 of the 128 points, which leaves 28. Points with a sample read
    // 128 and 192, so they are not counted as empty.
    EXPECT_EQ(empty, 28);
}

TEST(WaveformBufferTest, NoBlockGivesZerosAndAnIndexOutsideTheTableChangesNothing) {
    WaveformBuffer table(2);
    const auto block = mono(48000, [](int) { return 0.5f; });
    table.setBlock(&block, 0);
    table.setBlock(&block, 1);
    table.setBlock(nullptr, 1);
    // A missing block is 0 and 0, which sets it apart from silence at 128 and 128.
    EXPECT_EQ(table.getData()[256], 0);
    EXPECT_EQ(table.getData()[257], 0);
    const std::vector<std::uint8_t> before(table.getData(), table.getData() + table.getByteSize());
    const auto louder = mono(48000, [](int) { return -1.0f; });
    // 2 is the first index past the table. The last one, 2 to the 40th, would become 0 if it were
    // cut to 32 bits and would overwrite block 0, whose points differ from those of the louder
    // signal.
    for (std::int64_t index : {std::int64_t{2}, std::int64_t{3}, std::int64_t{-1}, std::int64_t{1} << 40})
        table.setBlock(&louder, index);
    EXPECT_EQ(std::vector<std::uint8_t>(table.getData(), table.getData() + table.getByteSize()), before);
}

TEST(WaveformBufferTest, TableSizeFollowsTheBlockCount) {
    WaveformBuffer table(3);
    EXPECT_EQ(table.getPointCount(), 384);
    EXPECT_EQ(table.getByteSize(), 768u);
    EXPECT_ANY_THROW(WaveformBuffer(WaveformBuffer::maxBlocks + 1));
}

} // namespace
