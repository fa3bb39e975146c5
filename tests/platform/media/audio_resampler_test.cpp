#include "platform/media/audio_resampler.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

Ffmpeg::Frame sound(AVSampleFormat format, const AVChannelLayout& layout, int rate, int samples) {
    Ffmpeg::Frame frame = Ffmpeg::makeFrame("test");
    frame->format = format;
    frame->sample_rate = rate;
    frame->nb_samples = samples;
    EXPECT_EQ(av_channel_layout_copy(&frame->ch_layout, &layout), 0);
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

// Planar float channels, each sample channel c at i = value(c, i).
template <typename Value>
Ffmpeg::Frame planarFloat(const AVChannelLayout& layout, int samples, Value value) {
    auto frame = sound(AV_SAMPLE_FMT_FLTP, layout, 48000, samples);
    for (int c = 0; c < layout.nb_channels; ++c) {
        auto* channel = reinterpret_cast<float*>(frame->extended_data[c]);
        for (int i = 0; i < samples; ++i) channel[i] = value(c, i);
    }
    return frame;
}

TEST(AudioResampler, MonoStaysMonoAndEveryOtherLayoutBecomesStereo) {
    EXPECT_EQ(Ffmpeg::AudioResampler::deliveredChannels(1), 1);
    for (int channels : {2, 3, 6, 8}) EXPECT_EQ(Ffmpeg::AudioResampler::deliveredChannels(channels), 2) << channels;
}

TEST(AudioResampler, IntegerStereoBecomesInterleavedFloat) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    auto frame = sound(AV_SAMPLE_FMT_S16, stereo, 44100, 4);
    const std::int16_t values[] = {-32768, 16384, 0, -16384, 32767, 1, 8192, -8192};
    std::memcpy(frame->data[0], values, sizeof(values));
    Ffmpeg::AudioResampler resampler(44100, 2);
    std::vector<float> samples;
    ASSERT_EQ(resampler.convert(*frame, samples), 4);
    ASSERT_EQ(samples.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(samples[i], values[i] / 32768.0f) << i;
}

TEST(AudioResampler, SamplesAreAppendedBehindWhatIsThere) {
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    auto frame = planarFloat(mono, 3, [](int, int i) { return 0.25f * (i + 1); });
    Ffmpeg::AudioResampler resampler(48000, 1);
    std::vector<float> samples = {9.0f};
    EXPECT_EQ(resampler.convert(*frame, samples), 3);
    EXPECT_EQ(samples, (std::vector<float>{9.0f, 0.25f, 0.5f, 0.75f}));
}

// 5.1 sound is mixed down with FFmpeg's default matrix: each front channel goes to its own side
// unchanged, the centre to both at -3 dB.
TEST(AudioResampler, SurroundIsMixedDownToStereo) {
    AVChannelLayout surround = AV_CHANNEL_LAYOUT_5POINT1; // FL FR FC LFE BL BR
    auto frame = planarFloat(surround, 64, [](int c, int) { return c == 0 ? 0.5f : c == 2 ? 0.25f : 0.0f; });
    Ffmpeg::AudioResampler resampler(48000, 6);
    EXPECT_EQ(resampler.channels(), 2);
    std::vector<float> samples;
    ASSERT_EQ(resampler.convert(*frame, samples), 64);
    EXPECT_NEAR(samples[2 * 10], 0.5f + 0.25f * 0.70710678f, 1e-5);
    EXPECT_NEAR(samples[2 * 10 + 1], 0.25f * 0.70710678f, 1e-5);
}

// Six channels with no names (as some containers store them) mix down too.
TEST(AudioResampler, ABareChannelCountIsMixedDownWithTheUsualLayout) {
    AVChannelLayout bare{};
    bare.order = AV_CHANNEL_ORDER_UNSPEC;
    bare.nb_channels = 6;
    auto frame = planarFloat(bare, 32, [](int c, int) { return c == 1 ? -0.5f : 0.0f; });
    Ffmpeg::AudioResampler resampler(48000, 6);
    std::vector<float> samples;
    ASSERT_EQ(resampler.convert(*frame, samples), 32);
    EXPECT_FLOAT_EQ(samples[0], 0.0f);
    EXPECT_LT(samples[1], -0.1f);
}

// A stream whose format changes midway goes on in the same output format.
TEST(AudioResampler, AChangedInputFormatSetsTheResamplerUpAgain) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    Ffmpeg::AudioResampler resampler(48000, 2);
    std::vector<float> samples;
    ASSERT_EQ(resampler.convert(*planarFloat(stereo, 16, [](int c, int) { return c == 0 ? 0.5f : -0.5f; }), samples),
              16);
    ASSERT_EQ(resampler.convert(*planarFloat(mono, 16, [](int, int) { return 0.25f; }), samples), 16);
    ASSERT_EQ(samples.size(), 64u);
    EXPECT_FLOAT_EQ(samples[0], 0.5f);
    EXPECT_FLOAT_EQ(samples[1], -0.5f);
    // Mono spread on both sides, at the same level on each (FFmpeg's default -3 dB centre).
    EXPECT_GT(samples[40], 0.1f);
    EXPECT_FLOAT_EQ(samples[40], samples[41]);
}

} // namespace
