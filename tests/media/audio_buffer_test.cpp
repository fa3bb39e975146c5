// The planar audio buffer and its conversions from readers' raw blocks and into savers' output.
// Sample counts that are not a multiple of 8 (1, 13, 1001) run through every conversion, so that a
// fault in the last, partial group of a vector loop shows.
#include "foundation/exception.h"
#include "media/audio_buffer.h"
#include "tests/media/draw_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using Media::AudioBlockBuffer;
using Media::AudioBuffer;
using Media::RawAudioBlockBuffer;
using Media::RawAudioBuffer;
namespace AudioFormat = Media::AudioFormat;

using Bytes = std::vector<std::uint8_t>;

// A raw block holding exactly these bytes, in an allocation of exactly their size as a reader may
// make it; the sample count field is wrong on purpose, since the conversion must not use it.
RawAudioBlockBuffer rawBlock(int format, int bits, int channels, const Bytes& bytes) {
    RawAudioBlockBuffer raw;
    raw.format = format;
    raw.bits = bits;
    raw.channels = channels;
    raw.sampleCount = 999;
    raw.data.allocMemory(static_cast<std::uint32_t>(bytes.size()));
    // The size check keeps memcpy away from an empty vector, whose data() may be null.
    if (!bytes.empty()) std::memcpy(raw.data.data(), bytes.data(), bytes.size());
    return raw;
}

// Little-endian integers of 2 or 3 bytes each.
Bytes pcmBytes(const std::vector<int>& values, int bytesPerSample) {
    Bytes bytes;
    // Shifting by 8 * k takes the low byte first, and negative values give their two's complement
    // bytes: -1 becomes FF FF, and -8388608 in 3 bytes becomes 00 00 80.
    for (int v : values)
        for (int k = 0; k < bytesPerSample; ++k) bytes.push_back(std::uint8_t((v >> (8 * k)) & 0xFF));
    return bytes;
}

Bytes floatBytes(const std::vector<float>& values) {
    Bytes bytes(values.size() * 4);
    // The bits are copied as they are, so a NaN arrives in the block with its exact pattern, which
    // the memcmp in the float mono test needs.
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Integers spread over the whole signed range of `bits`, extremes first.
std::vector<int> spreadValues(int count, int bits) {
    // For 16 bits this gives -32768 and 32767. `bits` must stay below 32, because the shift is
    // done in a signed int.
    const int low = -(1 << (bits - 1)), high = (1 << (bits - 1)) - 1;
    std::vector<int> values;
    // A fixed start value gives the same sequence in every run, so a failing sample index can be
    // reproduced.
    std::uint32_t state = 12345;
    for (int i = 0; i < count; ++i) {
        if (i == 0)
            values.push_back(low);
        else if (i == 1)
            values.push_back(high);
        else if (i == 2)
            values.push_back(0);
        else if (i == 3)
            values.push_back(-1);
        else {
            // The multiplication wraps modulo 2^32, which is well defined because the state is
            // unsigned.
            state = state * 1664525u + 1013904223u;
            // The remainder is an offset from the low end. For 16 bits the first state is
            // 87628868, its remainder by 65536 is 7236, and the value becomes -32768 + 7236 =
            // -25532.
            values.push_back(low + int(state % std::uint32_t(high - low + 1)));
        }
    }
    return values;
}

std::vector<float> samplesOf(const AudioBuffer& buffer, int channel) {
    // Goes through the channel accessor and not through the arrays, so it also works on a mono
    // buffer, where both channel numbers lead to the same samples.
    const float* data = buffer.getChannelBuffer(channel);
    return std::vector<float>(data, data + buffer.getSampleCount());
}

// ---- raw blocks into planar float

TEST(AudioBlockBuffer, IntegerEdgeValuesBecomeExactFloats) {
    // `bytes` is one sample in little-endian order. `expected` is compared with plain equality,
    // which is possible because dividing by 32768 or 8388608 only changes the exponent and even
    // 8388607 fits the 24-bit significand of a float.
    struct Case {
        const char* name;
        int bits;
        Bytes bytes;
        float expected;
    };
    const Case cases[] = {
        {"16-bit 0x8000", 16, {0x00, 0x80}, -1.0f},
        {"16-bit 0x7FFF", 16, {0xFF, 0x7F}, 32767.0f / 32768.0f},
        {"16-bit 0x0001", 16, {0x01, 0x00}, 1.0f / 32768.0f},
        {"16-bit 0xFFFF", 16, {0xFF, 0xFF}, -1.0f / 32768.0f},
        {"24-bit 00 00 80", 24, {0x00, 0x00, 0x80}, -1.0f},
        {"24-bit FF FF 7F", 24, {0xFF, 0xFF, 0x7F}, 8388607.0f / 8388608.0f},
        {"24-bit 01 00 00", 24, {0x01, 0x00, 0x00}, 1.0f / 8388608.0f},
        {"24-bit FF FF FF", 24, {0xFF, 0xFF, 0xFF}, -1.0f / 8388608.0f},
    };
    for (const auto& c : cases) {
        // Mono: two equal channels.
        AudioBlockBuffer mono(rawBlock(AudioFormat::Pcm, c.bits, 1, c.bytes));
        // An assert and not an expect: with no sample converted, the reads of index 0 below would
        // have nothing to read.
        ASSERT_EQ(mono.getSampleCount(), 1) << c.name;
        // Integer mono is expanded to two channels, unlike float mono, which keeps one.
        EXPECT_EQ(mono.getChannelCount(), 2) << c.name;
        EXPECT_EQ(mono.getChannelBuffer(0)[0], c.expected) << c.name;
        EXPECT_EQ(mono.getChannelBuffer(1)[0], c.expected) << c.name;
        // Stereo with the value on the left and silence on the right: the left sample comes first.
        Bytes frame = c.bytes;
        // Appends as many zero bytes as one sample has, so 00 80 becomes the frame 00 80 00 00.
        // Swapped channels would then put the 0.0 on the left and fail.
        frame.insert(frame.end(), c.bytes.size(), 0);
        AudioBlockBuffer stereo(rawBlock(AudioFormat::Pcm, c.bits, 2, frame));
        ASSERT_EQ(stereo.getSampleCount(), 1) << c.name;
        EXPECT_EQ(stereo.getChannelBuffer(0)[0], c.expected) << c.name;
        EXPECT_EQ(stereo.getChannelBuffer(1)[0], 0.0f) << c.name;
    }
}

// Every layout at counts around the group of 8, against the plain per-sample value; stereo
// sources put their first sample into channel 0, which lives in the second array.
TEST(AudioBlockBuffer, EveryLayoutConvertsEverySampleOfOddCounts) {
    // Float mono is absent because it ends with one channel, while the checks below require two;
    // it has its own test further down.
    struct Layout {
        const char* name;
        int format, bits, channels;
    };
    const Layout layouts[] = {
        {"16-bit stereo", AudioFormat::Pcm, 16, 2},      {"16-bit mono", AudioFormat::Pcm, 16, 1},
        {"24-bit stereo", AudioFormat::Pcm, 24, 2},      {"24-bit mono", AudioFormat::Pcm, 24, 1},
        {"float stereo", AudioFormat::IeeeFloat, 32, 2},
    };
    for (const auto& layout : layouts) {
        // 1 and 7 stay below one group of 8, 8 fills it exactly, 9 and 13 leave 1 and 5 samples
        // over, and 1001 is 125 groups and 1 sample.
        for (int frames : {1, 7, 8, 9, 13, 1001}) {
            SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(frames) + " frames");
            std::vector<float> expected;
            Bytes bytes;
            if (layout.format == AudioFormat::IeeeFloat) {
                // The values rise steadily, so no two samples are equal and one that lands in the
                // wrong place shows up. Many lie beyond 1, which float input must keep.
                for (int i = 0; i < frames * layout.channels; ++i) expected.push_back(float(i) * 0.37f - 3.0f);
                bytes = floatBytes(expected);
            } else {
                auto values = spreadValues(frames * layout.channels, layout.bits);
                // The divisor is 32768 or 8388608, so the quotient is exact and the comparison
                // below needs no tolerance.
                for (int v : values) expected.push_back(float(v) / float(1 << (layout.bits - 1)));
                bytes = pcmBytes(values, layout.bits / 8);
            }
            AudioBlockBuffer block(rawBlock(layout.format, layout.bits, layout.channels, bytes));
            ASSERT_EQ(block.getSampleCount(), frames);
            ASSERT_EQ(block.getChannelCount(), 2);
            // The arrays hold bytes, hence the cast. The crossed order holds for the mono integer
            // layouts in this table too, not just for stereo.
            EXPECT_EQ(block.getChannelBuffer(0), reinterpret_cast<const float*>(block.getArray(1).data()));
            EXPECT_EQ(block.getChannelBuffer(1), reinterpret_cast<const float*>(block.getArray(0).data()));
            for (int i = 0; i < frames; ++i) {
                float left = expected[std::size_t(i * layout.channels)];
                // The last sample of the frame. In stereo, frame 5 has its samples at 10 and 11;
                // in mono both expressions give 5, so both channels must carry the same value.
                float right = expected[std::size_t(i * layout.channels + layout.channels - 1)];
                ASSERT_EQ(block.getChannelBuffer(0)[i], left) << "sample " << i;
                ASSERT_EQ(block.getChannelBuffer(1)[i], right) << "sample " << i;
            }
        }
    }
}

TEST(AudioBlockBuffer, FloatMonoStaysMonoAndKeepsEveryBit) {
    std::vector<float> values;
    for (int i = 0; i < 13; ++i) values.push_back(float(i) - 6.5f);
    values[3] = 1.5f; // beyond the nominal range: nothing clamps
    // A NaN passes through arithmetic with no guarantee about its bits, so this sample also shows
    // that the conversion copies.
    values[4] = std::numeric_limits<float>::quiet_NaN();
    AudioBlockBuffer block(rawBlock(AudioFormat::IeeeFloat, 32, 1, floatBytes(values)));
    ASSERT_EQ(block.getSampleCount(), 13);
    EXPECT_EQ(block.getChannelCount(), 1);
    // The second array stays unallocated, and both channel numbers answer with the first one's
    // samples.
    EXPECT_EQ(block.getArray(1).data(), nullptr);
    EXPECT_EQ(block.getChannelBuffer(0), block.getChannelBuffer(1));
    // Compares bytes because a NaN is unequal to itself, so a comparison of floats would fail on
    // sample 4 even after a perfect copy.
    EXPECT_EQ(std::memcmp(block.getChannelBuffer(0), values.data(), values.size() * 4), 0);
}

// The count follows from the used byte size, not from the block's count field.
TEST(AudioBlockBuffer, ATrailingPartialFrameIsIgnored) {
    // `frameBytes` is channels times bits / 8 and has to be kept in step with those fields by
    // hand.
    struct Case {
        const char* name;
        int format, bits, channels, frameBytes;
    };
    const Case cases[] = {
        {"16-bit stereo", AudioFormat::Pcm, 16, 2, 4},      {"16-bit mono", AudioFormat::Pcm, 16, 1, 2},
        {"24-bit stereo", AudioFormat::Pcm, 24, 2, 6},      {"24-bit mono", AudioFormat::Pcm, 24, 1, 3},
        {"float stereo", AudioFormat::IeeeFloat, 32, 2, 8}, {"float mono", AudioFormat::IeeeFloat, 32, 1, 4},
    };
    for (const auto& c : cases) {
        // Runs through each possible remainder, from none to one byte short of a further frame.
        // With 16-bit stereo the largest block has 13 * 4 + 3 = 55 bytes, and 55 / 4 is still 13.
        for (int extra = 0; extra < c.frameBytes; ++extra) {
            Bytes bytes(std::size_t(13 * c.frameBytes + extra), 0x11);
            AudioBlockBuffer block(rawBlock(c.format, c.bits, c.channels, bytes));
            EXPECT_EQ(block.getSampleCount(), 13) << c.name << " + " << extra;
        }
    }
    // A block without bytes is accepted: it gives zero samples but still reports the two channels
    // of its layout.
    AudioBlockBuffer empty(rawBlock(AudioFormat::Pcm, 16, 2, {}));
    EXPECT_EQ(empty.getSampleCount(), 0);
    EXPECT_EQ(empty.getChannelCount(), 2);
}

TEST(AudioBlockBuffer, OtherFormatsAreRefusedWithTheirActualFields) {
    // The formats are written as plain numbers because the same numbers appear in `note`, the
    // middle part of the expected message.
    struct Case {
        int format, bits, channels;
        const char* note;
    };
    const Case cases[] = {
        {1, 8, 2, "format=1 bit=8 channel=2"},   {1, 16, 6, "format=1 bit=16 channel=6"},
        {1, 24, 3, "format=1 bit=24 channel=3"}, {1, 32, 2, "format=1 bit=32 channel=2"},
        {3, 64, 2, "format=3 bit=64 channel=2"}, {3, 32, 6, "format=3 bit=32 channel=6"},
        {3, 16, 2, "format=3 bit=16 channel=2"}, {2, 16, 2, "format=2 bit=16 channel=2"},
    };
    for (const auto& c : cases) {
        // The block is built outside the lambda, so the caught text can come from nothing but the
        // conversion.
        auto raw = rawBlock(c.format, c.bits, c.channels, Bytes(96, 0));
        // The whole text is compared, including the place, so rewording the message or renaming
        // the class has to be matched here.
        EXPECT_EQ(MediaTest::thrownText([&] { AudioBlockBuffer block(raw); }),
                  std::string("invalid convert audio format.\n\n[Note]\n") + c.note +
                      "\n\n[Place]\nMedia::AudioBlockBuffer::AudioBlockBuffer()");
    }
}

// ---- planar float into interleaved output

AudioBuffer stereoBuffer(const std::vector<float>& left, const std::vector<float>& right) {
    AudioBuffer buffer;
    // The left vector sets the length for both channels. A longer right vector would be copied
    // past the requested samples, and a shorter one would leave the end of channel 1 unset.
    buffer.resize(static_cast<int>(left.size()), 2);
    std::copy(left.begin(), left.end(), buffer.getChannelBuffer(0));
    std::copy(right.begin(), right.end(), buffer.getChannelBuffer(1));
    return buffer;
}

RawAudioBuffer outputOf(int format, int bits, int channels, int blockAlign) {
    // The data and the sample count are left alone; convertTo fills them from the source buffer.
    // `blockAlign` must be the byte size of one frame, or the conversion refuses the target.
    RawAudioBuffer target;
    target.format = format;
    target.bits = bits;
    target.channels = channels;
    target.blockAlign = blockAlign;
    return target;
}

TEST(AudioBufferConvert, SixteenBitOutputRoundsTiesToEvenThenSaturates) {
    const float inf = std::numeric_limits<float>::infinity();
    // `x` is the float sample and `expected` is x * 32768, rounded to the nearest integer with
    // ties going to the even one, then limited to the 16-bit range. So 2.5 steps give 2 and 3.5
    // steps give 4.
    struct Case {
        float x;
        int expected;
    };
    const Case cases[] = {
        {1.5f, 32767},
        {-1.5f, -32768},
        {0.5f, 16384},
        {1.5f / 32768, 2},
        {2.5f / 32768, 2},
        {3.5f / 32768, 4},
        {0.5f / 32768, 0},
        {-0.5f / 32768, 0},
        {-1.5f / 32768, -2},
        {-2.5f / 32768, -2},
        {0.4f / 32768, 0},
        {0.6f / 32768, 1},
        {1.0f, 32767}, // 32768 saturates
        {-1.0f, -32768},
        {32767.5f / 32768, 32767}, // the tie rounds up to 32768, which saturates
        {32766.5f / 32768, 32766},
        {-32768.5f / 32768, -32768},
        {1e9f, 32767}, // far beyond the 32-bit range of the conversion
        {-1e9f, -32768},
        {inf, 32767},
        {-inf, -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    // The cases on the left, reversed on the right: each value meets several lanes of a group. Silent
    // frames before them move every case through the 512-bit, 256-bit and last partial steps.
    const int n = static_cast<int>(std::size(cases));
    for (const int silent : {0, 5, 16, 27}) {
        SCOPED_TRACE(silent);
        // Vectors made from a size start with zeros, which are the silent frames.
        std::vector<float> left(static_cast<std::size_t>(silent)), right(static_cast<std::size_t>(silent));
        for (const auto& c : cases) left.push_back(c.x);
        // With the right side reversed, frame i after the silence pairs case i with case n - 1 -
        // i; the first frame holds 1.5 on the left and the NaN on the right.
        for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) right.push_back(it->x);
        auto source = stereoBuffer(left, right);
        auto target = outputOf(AudioFormat::Pcm, 16, 2, 4);
        source.convertTo(target);

        ASSERT_EQ(target.sampleCount, silent + n);
        // Four bytes a frame: two channels of 16 bits. With 5 silent frames and 22 cases this is
        // 27 * 4 = 108.
        ASSERT_EQ(target.data.size(), std::uint32_t((silent + n) * 4));
        const auto* out = reinterpret_cast<const std::int16_t*>(target.data.data());
        for (int i = 0; i < silent * 2; ++i) EXPECT_EQ(out[i], 0);
        // Skips two samples for each silent frame, so that the loop below can index by case
        // number.
        out += 2 * silent;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(out[2 * i], cases[i].expected) << "left " << cases[i].x;
            EXPECT_EQ(out[2 * i + 1], cases[n - 1 - i].expected) << "right " << cases[n - 1 - i].x;
        }
    }
}

// 16-bit samples read in and written out again come back unchanged: the scale is exact both ways.
TEST(AudioBufferConvert, SixteenBitStereoSurvivesARoundTrip) {
    for (int frames : {1, 13, 1001}) {
        // The first two values are the extremes, so even the single-frame run carries -32768 on
        // the left and 32767 on the right.
        auto bytes = pcmBytes(spreadValues(frames * 2, 16), 2);
        AudioBlockBuffer block(rawBlock(AudioFormat::Pcm, 16, 2, bytes));
        auto target = outputOf(AudioFormat::Pcm, 16, 2, 4);
        block.convertTo(target);
        ASSERT_EQ(target.data.size(), bytes.size());
        // A stereo block keeps its channels in crossed arrays, so equal bytes also show that the
        // output follows the channel numbers and not the array order.
        EXPECT_EQ(std::memcmp(target.data.data(), bytes.data(), bytes.size()), 0) << frames;
    }
}

TEST(AudioBufferConvert, FloatOutputInterleavesOrSums) {
    for (int frames : {1, 4, 5, 13, 1001}) {
        SCOPED_TRACE(std::to_string(frames) + " frames");
        std::vector<float> left, right;
        for (int i = 0; i < frames; ++i) {
            // Left values are multiples of 0.25 and right ones of 0.125, all small enough that
            // their sums and doubles are exact in float. That is why plain equality works below.
            left.push_back(float(i) * 0.25f - 2.0f); // beyond [-1, 1]: nothing clamps
            right.push_back(float(i % 7) * -0.125f);
        }
        auto stereo = stereoBuffer(left, right);

        auto interleaved = outputOf(AudioFormat::IeeeFloat, 32, 2, 8);
        stereo.convertTo(interleaved);
        ASSERT_EQ(interleaved.sampleCount, frames);
        ASSERT_EQ(interleaved.data.size(), std::uint32_t(frames * 8));
        const auto* pairs = reinterpret_cast<const float*>(interleaved.data.data());
        for (int i = 0; i < frames; ++i) {
            ASSERT_EQ(pairs[2 * i], left[std::size_t(i)]) << i;
            ASSERT_EQ(pairs[2 * i + 1], right[std::size_t(i)]) << i;
        }

        // One output channel asks for the sum of both, without halving: at frame 0 it is -2 + 0 =
        // -2.
        auto sum = outputOf(AudioFormat::IeeeFloat, 32, 1, 4);
        stereo.convertTo(sum);
        ASSERT_EQ(sum.data.size(), std::uint32_t(frames * 4));
        const auto* mono = reinterpret_cast<const float*>(sum.data.data());
        for (int i = 0; i < frames; ++i) ASSERT_EQ(mono[i], left[std::size_t(i)] + right[std::size_t(i)]) << i;

        // A mono buffer counts as both channels: doubled, not halved.
        AudioBuffer single;
        single.resize(frames, 1);
        std::copy(left.begin(), left.end(), single.getChannelBuffer(0));
        // Writes into the target used just before, with the same frame count. The loop below still
        // reads through `mono`, so it depends on the allocation staying where it was.
        single.convertTo(sum);
        for (int i = 0; i < frames; ++i) ASSERT_EQ(mono[i], 2 * left[std::size_t(i)]) << i;
    }
}

TEST(AudioBufferConvert, TargetCapacityIsTheUsedSizeRoundedTo32) {
    // `used` is frames * blockAlign and `capacity` is that rounded up to a multiple of 32: 13
    // frames of 4 bytes use 52 and get 64, 1001 frames of 4 bytes use 4004 and get 4032. An exact
    // 32 stays 32, and 0 allocates nothing.
    struct Case {
        int format, bits, channels, blockAlign, frames;
        std::uint32_t used, capacity;
    };
    const Case cases[] = {
        {AudioFormat::Pcm, 16, 2, 4, 13, 52, 64},     {AudioFormat::IeeeFloat, 32, 2, 8, 13, 104, 128},
        {AudioFormat::IeeeFloat, 32, 2, 8, 1, 8, 32}, {AudioFormat::IeeeFloat, 32, 1, 4, 1001, 4004, 4032},
        {AudioFormat::Pcm, 16, 2, 4, 8, 32, 32},      {AudioFormat::Pcm, 16, 2, 4, 0, 0, 0},
    };
    for (const auto& c : cases) {
        AudioBuffer source;
        source.resize(c.frames, 2);
        // Gives the source defined samples before the conversion reads them.
        source.clear();
        auto target = outputOf(c.format, c.bits, c.channels, c.blockAlign);
        source.convertTo(target);
        EXPECT_EQ(target.data.size(), c.used) << c.frames << " frames of " << c.blockAlign;
        EXPECT_EQ(target.data.capacity(), c.capacity) << c.frames << " frames of " << c.blockAlign;
        EXPECT_EQ(target.sampleCount, c.frames);
    }
}

TEST(AudioBufferConvert, AnotherTargetIsRefusedAndKeepsWhatItHeld) {
    struct Case {
        int format, bits, channels, blockAlign;
        const char* note;
    };
    // The block alignment is named in the message just for the last two cases, where format, bits
    // and channels are acceptable. Their frames would take 4 and 8 bytes, not 2 and 16.
    const Case cases[] = {
        {1, 16, 6, 12, "format = 1, bit = 16, ch = 6"},
        {1, 24, 2, 6, "format = 1, bit = 24, ch = 2"},
        {1, 16, 1, 2, "format = 1, bit = 16, ch = 1"},
        {3, 16, 2, 4, "format = 3, bit = 16, ch = 2"},
        {3, 64, 2, 16, "format = 3, bit = 64, ch = 2"},
        // A block alignment other than the frame's size would make the size lie about the layout.
        {1, 16, 2, 2, "format = 1, bit = 16, ch = 2, block align = 2"},
        {3, 32, 2, 16, "format = 3, bit = 32, ch = 2, block align = 16"},
    };
    // The source itself is valid, so the refusal depends on the target's fields alone.
    auto source = stereoBuffer(std::vector<float>(13, 0.5f), std::vector<float>(13, -0.5f));
    for (const auto& c : cases) {
        auto target = outputOf(c.format, c.bits, c.channels, c.blockAlign);
        // Seven bytes with a marker, together with a count of 3, form an earlier state that a
        // conversion of 13 frames would overwrite.
        target.data.allocMemory(7);
        target.data.data()[0] = 0xAB;
        target.sampleCount = 3;
        const auto* before = target.data.data();
        EXPECT_EQ(MediaTest::thrownText([&] { source.convertTo(target); }),
                  std::string("audio format not supported.\n\n[Note]\n") + c.note +
                      "\n\n[Place]\nMedia::AudioBuffer::convertTo()");
        EXPECT_EQ(target.sampleCount, 3) << c.note;
        // An equal pointer, size and marker show that the format is checked before the target's
        // memory or count is touched.
        EXPECT_EQ(target.data.data(), before) << c.note;
        EXPECT_EQ(target.data.size(), 7u) << c.note;
        EXPECT_EQ(target.data.data()[0], 0xAB) << c.note;
    }
}

// ---- the buffer itself

TEST(AudioBuffer, ArraysHoldWholeGroupsAndMonoDropsTheSecond) {
    AudioBuffer buffer;
    // A new buffer already counts as stereo, before any resize.
    EXPECT_EQ(buffer.getChannelCount(), 2);
    EXPECT_EQ(buffer.getSampleCount(), 0);

    buffer.resize(13, 2);
    for (int index : {0, 1}) {
        const auto& array = buffer.getArray(index);
        // The size counts the used bytes, 13 * 4 = 52, and the capacity rounds them up to 64, so
        // the last group of 8 floats lies wholly inside the allocation.
        EXPECT_EQ(array.size(), 52u);
        EXPECT_EQ(array.capacity(), 64u);
        // The array must start on a 32-byte boundary, the width of one group of 8 floats.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.data()) % 32, 0u);
    }
    EXPECT_NE(buffer.getChannelBuffer(0), buffer.getChannelBuffer(1));

    // Reused for a smaller block: no new allocation.
    const auto* first = buffer.getArray(0).data();
    buffer.resize(9, 2);
    // Nine samples need 36 bytes, which fit into the 64 already there, so the pointer stays and
    // just the used size shrinks.
    EXPECT_EQ(buffer.getArray(0).data(), first);
    EXPECT_EQ(buffer.getArray(0).size(), 36u);

    buffer.resize(13, 1);
    EXPECT_EQ(buffer.getChannelCount(), 1);
    // Going to mono releases the second array. From then on channel 1 is an alias of channel 0,
    // and a write through one is seen through the other.
    EXPECT_EQ(buffer.getArray(1).data(), nullptr);
    EXPECT_EQ(buffer.getArray(1).capacity(), 0u);
    EXPECT_EQ(buffer.getChannelBuffer(0), reinterpret_cast<const float*>(buffer.getArray(0).data()));
    EXPECT_EQ(buffer.getChannelBuffer(1), buffer.getChannelBuffer(0));

    buffer.resize(1, 2);
    // Back in stereo, the second array is made anew for one sample: 4 bytes round up to 32. The
    // earlier 64 would mean that mono had kept it.
    EXPECT_EQ(buffer.getArray(1).capacity(), 32u);
}

TEST(AudioBuffer, ClearFromZeroesOnlyTheEnd) {
    struct Case {
        int index;
        int firstZero; // samples before it keep their value
    };
    // `firstZero` is the index limited to 0..13: 20 lies past the end and clears nothing, while -3
    // clears everything.
    const Case cases[] = {{0, 0}, {5, 5}, {8, 8}, {12, 12}, {13, 13}, {20, 13}, {-3, 0}};
    for (int channels : {1, 2}) {
        for (const auto& c : cases) {
            AudioBuffer buffer;
            buffer.resize(13, channels);
            // In mono both passes write the same values to the same memory, so one loop serves
            // both layouts. The values start at 1, so a kept sample cannot be mistaken for a
            // cleared one.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 13; ++i) buffer.getChannelBuffer(ch)[i] = float(i + 1);
            buffer.clearFrom(c.index);
            for (int ch = 0; ch < 2; ++ch) {
                auto samples = samplesOf(buffer, ch);
                for (int i = 0; i < 13; ++i)
                    EXPECT_EQ(samples[std::size_t(i)], i < c.firstZero ? float(i + 1) : 0.0f)
                        << channels << " channels, from " << c.index << ", channel " << ch << ", sample " << i;
            }
        }
    }
    AudioBuffer buffer;
    buffer.resize(1001, 2);
    std::fill_n(buffer.getChannelBuffer(0), 1001, 1.0f);
    std::fill_n(buffer.getChannelBuffer(1), 1001, 1.0f);
    buffer.clear();
    EXPECT_EQ(samplesOf(buffer, 0), std::vector<float>(1001, 0.0f));
    EXPECT_EQ(samplesOf(buffer, 1), std::vector<float>(1001, 0.0f));
}

// A byte size beyond the 32-bit capacity is refused, not wrapped into a short buffer.
TEST(AudioBuffer, SizesBeyondThirtyTwoBitsAreOutOfMemory) {
    // The text differs between platforms, so it is asked for at run time instead of being written
    // out.
    const std::string outOfMemory = std::strerror(ENOMEM);
    AudioBuffer buffer;
    buffer.resize(13, 2);
    // 0x40000000 samples of 4 bytes are exactly 2^32 bytes, which would become 0 in 32 bits.
    EXPECT_EQ(MediaTest::thrownText([&] { buffer.resize(0x40000000, 2); }),
              outOfMemory + "\n\n[Place]\nMedia::AudioBuffer::resize()");
    EXPECT_EQ(MediaTest::thrownText([&] { buffer.resize(-1, 2); }),
              outOfMemory + "\n\n[Place]\nMedia::AudioBuffer::resize()");
    // Both refused calls leave the earlier 13 samples and their 52 bytes in place, so the size is
    // checked before the state changes.
    EXPECT_EQ(buffer.getSampleCount(), 13);
    EXPECT_EQ(buffer.getArray(0).size(), 52u);

    RawAudioBlockBuffer raw;
    raw.format = AudioFormat::IeeeFloat;
    raw.bits = 32;
    raw.channels = 2;
    // Format, bits and channels are set first because the byte size is derived from them: here 13
    // frames of 8 bytes make 104.
    raw.resize(13);
    EXPECT_EQ(MediaTest::thrownText([&] { raw.resize(0x20000000); }), // 4 GiB exactly
              outOfMemory + "\n\n[Place]\nMedia::RawAudioBlockBuffer::resize()");
    EXPECT_EQ(raw.sampleCount, 13);
    EXPECT_EQ(raw.data.size(), 104u);
}

TEST(RawAudioBlockBuffer, ResizeRoundsTheCapacityAndClearSilencesTheUsedBytes) {
    struct Case {
        int format, bits, channels, frames;
        std::uint32_t used, capacity;
    };
    // Frames of 24-bit samples do not divide 32 evenly, so rounding matters more there: 13 frames
    // of 6 bytes use 78 and get 96, and a single 3-byte frame gets 32.
    const Case cases[] = {
        {AudioFormat::Pcm, 16, 2, 13, 52, 64},    {AudioFormat::Pcm, 24, 2, 13, 78, 96},
        {AudioFormat::Pcm, 24, 1, 1, 3, 32},      {AudioFormat::IeeeFloat, 32, 2, 1001, 8008, 8032},
        {AudioFormat::IeeeFloat, 32, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        RawAudioBlockBuffer raw;
        raw.format = c.format;
        raw.bits = c.bits;
        raw.channels = c.channels;
        raw.resize(c.frames);
        EXPECT_EQ(raw.sampleCount, c.frames);
        EXPECT_EQ(raw.data.size(), c.used) << c.bits << "x" << c.channels;
        EXPECT_EQ(raw.data.capacity(), c.capacity) << c.bits << "x" << c.channels;
        // With no frames there is no memory to fill or compare.
        if (c.used == 0) continue;
        // A non-zero pattern first, since fresh memory might happen to be zero and would hide a
        // clear that does nothing.
        std::memset(raw.data.data(), 0x5A, raw.data.size());
        raw.clear();
        EXPECT_EQ(Bytes(raw.data.data(), raw.data.data() + raw.data.size()), Bytes(c.used, 0));
    }
}

} // namespace
