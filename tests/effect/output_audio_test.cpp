#include "effect/output_audio_effect.h"

#include "effect/effect_base.h"
#include "media/audio_buffer.h"
#include "tests/effect/stub_types.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Effect;

class MixingOutput : public EffectBase, public OutputAudioEffect {};

// A buffer whose channel c holds base[c] + i at sample i.
Media::AudioBuffer ramp(int samples, int channels, float left, float right) {
    Media::AudioBuffer buffer;
    buffer.resize(samples, channels);
    for (int i = 0; i < samples; ++i) {
        buffer.getChannelBuffer(0)[i] = left + static_cast<float>(i);
        if (channels == 2) buffer.getChannelBuffer(1)[i] = right + static_cast<float>(i);
    }
    return buffer;
}

Media::AudioBuffer filled(int samples, int channels, float value) {
    Media::AudioBuffer buffer;
    buffer.resize(samples, channels);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i) buffer.getChannelBuffer(c)[i] = value;
    return buffer;
}

TEST(MixAudio, GainsAndChannels) {
    struct Case {
        const char* what;
        int mixChannels, audioChannels;
        float leftGain, rightGain;
        float left, right; // the mix at sample 3, from 10 + audio
    };
    // The audio holds 100 + i on the left and 200 + i on the right (mono: 100 + i).
    const Case cases[] = {
        {"stereo at 1 and 0: nothing reaches the right", 2, 2, 1, 0, 10 + 103, 10},
        {"stereo at half gain", 2, 2, 0.5f, 0.5f, 10 + 51.5f, 10 + 101.5f},
        {"mono into stereo feeds both channels", 2, 1, 1, 0.5f, 10 + 103, 10 + 51.5f},
        // A mono mix takes the left at the left gain plus the right at the right gain.
        {"stereo into mono", 1, 2, 1, 1, 10 + 103 + 203, 10 + 103 + 203},
    };
    for (const auto& c : cases) {
        MixingOutput output;
        AudioEffectContext context;
        context.leftGain = c.leftGain;
        context.rightGain = c.rightGain;
        auto mix = filled(16, c.mixChannels, 10);
        const auto audio = ramp(16, c.audioChannels, 100, 200);
        output.mixAudio(context, mix, audio);
        EXPECT_FLOAT_EQ(mix.getChannelBuffer(0)[3], c.left) << c.what;
        EXPECT_FLOAT_EQ(mix.getChannelBuffer(1)[3], c.right) << c.what;
    }
}

TEST(MixAudio, SamplesPastTheShorterBufferStayAsTheyAre) {
    struct Case {
        int mixSamples, audioSamples;
    };
    for (const auto& c : {Case{2048, 1001}, Case{1001, 2048}, Case{1000, 1000}, Case{7, 7}, Case{16, 0}}) {
        MixingOutput output;
        AudioEffectContext context;
        auto mix = filled(c.mixSamples, 2, 10);
        const auto audio = filled(c.audioSamples, 2, 1);
        output.mixAudio(context, mix, audio);
        const int mixed = std::min(c.mixSamples, c.audioSamples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.mixSamples; ++i)
                ASSERT_EQ(mix.getChannelBuffer(ch)[i], i < mixed ? 11.0f : 10.0f)
                    << c.mixSamples << "/" << c.audioSamples << " channel " << ch << " sample " << i;
    }
}

TEST(MixAudio, TheTailOfALastBlockIsNotWritten) {
    // 1001 samples: the mix buffer's storage reaches 1008; the seven samples past 1001 keep what
    // they held even though the audio's padding holds something else.
    std::vector<float> out(1008, 5.0f), in(1008, 1.0f);
    mixSamples(out.data(), in.data(), 2.0f, 1001);
    for (int i = 0; i < 1008; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], i < 1001 ? 7.0f : 5.0f) << i;
}

} // namespace
