// The audio filters: their item tables, and what they do to a block and to the context's gains.
#include "effects/audio_filters.h"
#include "media/audio_buffer.h"
#include "tests/effects/filter_test_support.h"
#include "tests/effects/movement_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;

class AudioFilters : public BuiltinTest::Registry {};

TEST_F(AudioFilters, HeadersAndItems) {
    AudioFadeFilter fade;
    EXPECT_EQ(describeHeader(fade), "音量フェード|3|2|2|音声効果");
    // Item names, defaults and limits are compared as text, in the order in which the filter lists
    // them.
    EXPECT_EQ(describeItems(fade), (Lines{"イン|1|0.5|0|10|0.01", "アウト|1|0.5|0|10|0.01"}));

    AudioMonoFilter mono;
    EXPECT_EQ(describeHeader(mono), "モノラル化|3|2|2|音声効果");
    EXPECT_EQ(describeItems(mono), (Lines{"比率|1|0|-100|100|0.01"}));

    AudioVolume volume;
    EXPECT_EQ(describeHeader(volume), "音量調整|3|2|2|音声効果");
    EXPECT_EQ(describeItems(volume), (Lines{"音量|1|100|0|1000|0.01", "左右|1|0|-100|100|0.01"}));
}

TEST_F(AudioFilters, EveryItemSurvivesASection) {
    AudioFadeFilter fade;
    AudioMonoFilter mono;
    AudioVolume volume;
    // The list's type is written out because pointers to three different classes give no common
    // type to deduce.
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&fade, &mono, &volume})
        FilterTest::expectRoundTrip(*effect);
}

// ---- the filters at work

// The effects made by their names in the registry, in a 30/1 scene, on an object of ten seconds
// from frame 100 unless a case says otherwise.
class AudioFilterRun : public BuiltinTest::Registry {
protected:
    void SetUp() override {
        // The base class sets up first; the service that effect() asks for its filters is not
        // created in this fixture.
        Registry::SetUp();
        object->start = 100;
        // The end is inclusive: frames 100 to 399 are 300 frames, or ten seconds at 30 per second.
        object->end = 399;
    }
    void TearDown() override { Registry::TearDown(); }

    // Creates a filter by its registered name and sets the first point value of the named items.
    // Items that are not listed keep their defaults.
    std::shared_ptr<EffectBase> effect(const char* name, const std::vector<std::pair<const char*, double>>& values) {
        auto made = service->createEffect(name);
        for (const auto& [itemName, value] : values) {
            // Without this check a mistyped item name would leave the default in place, and the
            // case would quietly test another setting.
            bool found = false;
            for (auto* item : made->items) {
                if (item->name != itemName) continue;
                // The cast to a reference throws std::bad_cast if the item is not a number item,
                // so a wrong kind cannot pass unnoticed.
                dynamic_cast<EffectItemNumber&>(*item).setPointValue(value, 0);
                found = true;
            }
            EXPECT_TRUE(found) << itemName;
        }
        return made;
    }

    AudioEffectContext contextAt(double time) {
        AudioEffectContext context;
        context.facts = MovementTest::model().facts();
        context.scene = &scene;
        context.object = object;
        // The frame drops the fraction that time keeps: 115.5 gives frame 115 and time 115.5. The
        // fade's mid-frame case relies on that difference.
        context.frame = static_cast<int>(time);
        context.time = time;
        return context;
    }

    Edit::Scene scene{0, 0}; // 30/1
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
};

// A block whose left samples are 1 and right samples 0.5 (a mono block: all 1).
std::unique_ptr<Media::AudioBuffer> block(int count, int channels) {
    auto audio = std::make_unique<Media::AudioBuffer>();
    audio->resize(count, channels);
    for (int i = 0; i < count; ++i) {
        audio->getChannelBuffer(0)[i] = 1.0f;
        // Half the left level, so swapped channels or one channel processed twice would show.
        if (channels == 2) audio->getChannelBuffer(1)[i] = 0.5f;
    }
    return audio;
}

TEST_F(AudioFilterRun, VolumeChangesOnlyTheGains) {
    struct Case {
        double volume, balance;
        // The gains expected in the context afterwards, not factors applied to the samples.
        float left, right;
    };
    // The gain is volume / 100, and the balance lowers only the side it moves away from. For {50,
    // 25} the left gain is 0.5 x (1 - 0.25) = 0.375 and the right stays 0.5; a negative balance
    // lowers the right side instead.
    const Case cases[] = {
        {100, 0, 1, 1},
        {0, 0, 0, 0},
        {200, 0, 2, 2},
        {100, 100, 0, 1},
        {100, -100, 1, 0},
        {100, 50, 0.5f, 1},
        {100, -50, 1, 0.5f},
        {50, 25, 0.375f, 0.5f},
        // Percent x 0.01 is rounded to float first, and 1 - b is float arithmetic.
        {33.33, 0, float(33.33 * 0.01), float(33.33 * 0.01)},
        {100, 33.33, 1.0f - float(33.33 * 0.01), 1},
    };
    for (const auto& c : cases) {
        auto volume = effect("音量調整", {{"音量", c.volume}, {"左右", c.balance}});
        auto context = contextAt(150);
        auto audio = block(13, 2);
        auto* given = audio.get();
        audio = volume->filterAudio(context, std::move(audio));
        // The same buffer has to come back, not a copy.
        EXPECT_EQ(audio.get(), given);
        EXPECT_EQ(context.leftGain, c.left) << c.volume << " / " << c.balance;
        EXPECT_EQ(context.rightGain, c.right) << c.volume << " / " << c.balance;
        for (int i = 0; i < 13; ++i) {
            // The samples must be exactly as they were: this filter only records gains in the
            // context and leaves applying them to others.
            ASSERT_EQ(audio->getChannelBuffer(0)[i], 1.0f);
            ASSERT_EQ(audio->getChannelBuffer(1)[i], 0.5f);
        }
    }
    // Several volume filters in a chain multiply.
    auto half = effect("音量調整", {{"音量", 50}, {"左右", 50}});
    auto context = contextAt(150);
    // The inner call finishes first and both share one context, so the second filter multiplies
    // what the first left. One pass gives 0.5 x 0.5 = 0.25 on the left and 0.5 on the right; two
    // give 0.0625 and 0.25.
    auto audio = half->filterAudio(context, half->filterAudio(context, block(8, 2)));
    EXPECT_EQ(context.leftGain, 0.0625f);
    EXPECT_EQ(context.rightGain, 0.25f);
}

// The gains at the block's first sample and one frame later, and the ramp between them across the
// block: sample i of every channel is multiplied by g0 + i x (g1 - g0) / n.
TEST_F(AudioFilterRun, FadeRampsTheBlockAsOneFrame) {
    struct Case {
        const char* name;
        double in, out;
        int start, end; // the object's frames, end inclusive
        double time; // the block's first sample, in frames
        double g0, g1;
    };
    // The length of one frame in seconds, which is also the gain step per frame of a one-second
    // fade.
    const double d = 1.0 / 30;
    // The fade-in gain is the time since the start over its length, and the fade-out gain is the
    // time left until the end frame over its length, both held within 0 to 1. At frame 385 there
    // are 14 frames left, so 14 x d / 0.5, and 13 one frame later. In the mixed case both ramps
    // stand at 0.5 on frame 15; one frame later the fade-out has 14 x d and is the smaller.
    const Case cases[] = {
        {"no fade", 0, 0, 100, 399, 100, 1, 1},
        {"past the fade-in", 1, 0.5, 100, 399, 130, 1, 1},
        {"in 1 s, frame 15", 1, 0.5, 100, 399, 115, 0.5, 0.5 + d},
        {"in 1 s, first frame", 1, 0.5, 100, 399, 100, 0, d},
        {"in 1 s, mid-frame block", 1, 0, 100, 399, 115.5, 15.5 * d, 16.5 * d},
        {"in 0.5 s, last ramp frame", 0.5, 0, 100, 399, 114, 14 * d / 0.5, 1},
        {"out 0.5 s, last frame silent", 0, 0.5, 100, 399, 399, 0, 0},
        {"out 0.5 s, frame before the last", 0, 0.5, 100, 399, 398, d / 0.5, 0},
        {"out 0.5 s, first ramp frame", 0, 0.5, 100, 399, 385, 14 * d / 0.5, 13 * d / 0.5},
        // A one-second object with a second of each: both ramps, the smaller gain wins.
        {"both, in wins at the start", 1, 1, 0, 30, 10, 10 * d, 11 * d},
        {"both, mixed", 1, 1, 0, 30, 15, 0.5, 14 * d},
        {"both, out wins at the end", 1, 1, 0, 30, 20, 10 * d, 9 * d},
    };
    for (const auto& c : cases) {
        for (int channels : {1, 2}) {
            // The two odd lengths would expose a loop that works on groups of samples and forgets
            // the remainder.
            for (int count : {1600, 13, 1001}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(channels) + " channels, " +
                             std::to_string(count) + " samples");
                // The context shares this object, so its range has to be set before the filter
                // runs. Each round sets both ends, which keeps one case from inheriting the range
                // of another.
                object->start = c.start;
                object->end = c.end;
                auto fade = effect("音量フェード", {{"イン", c.in}, {"アウト", c.out}});
                auto context = contextAt(c.time);
                auto audio = block(count, channels);
                auto* given = audio.get();
                audio = fade->filterAudio(context, std::move(audio));
                ASSERT_EQ(audio.get(), given);
                // Unlike the volume filter, the fade works on the samples and leaves the gains at
                // 1.
                EXPECT_EQ(context.leftGain, 1.0f);
                EXPECT_EQ(context.rightGain, 1.0f);
                for (int i = 0; i < count; ++i) {
                    // Dividing by the count, not count - 1, means the last sample stops one step
                    // short of g1, and a following block that starts at g1 continues the ramp
                    // without repeating a value. From 0 to d over 1600 samples, sample 800 has d /
                    // 2.
                    const double gain = c.g0 + i * (c.g1 - c.g0) / count;
                    ASSERT_NEAR(audio->getChannelBuffer(0)[i], gain, 1e-6) << "sample " << i;
                    if (channels == 2) {
                        ASSERT_NEAR(audio->getChannelBuffer(1)[i], 0.5 * gain, 1e-6) << "sample " << i;
                    }
                }
                // The tolerance above would accept a factor that is only nearly 1, so the unfaded
                // cases are compared exactly as well.
                if (c.g0 == 1 && c.g1 == 1) { // no fade: not a bit changes
                    EXPECT_EQ(std::vector<float>(audio->getChannelBuffer(0), audio->getChannelBuffer(0) + count),
                              std::vector<float>(std::size_t(count), 1.0f));
                }
            }
        }
    }
}

TEST_F(AudioFilterRun, FadeOverAnEmptyBlockChangesNothing) {
    auto fade = effect("音量フェード", {{"イン", 1}, {"アウト", 1}});
    // Frame 100 is the first of a one-second fade-in, so the gain is not 1 here and the ramp's
    // division by the sample count, here zero, is what the case is about.
    auto context = contextAt(100);
    auto audio = std::make_unique<Media::AudioBuffer>();
    audio = fade->filterAudio(context, std::move(audio));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->getSampleCount(), 0);
    EXPECT_EQ(context.leftGain, 1.0f);
}

TEST_F(AudioFilterRun, MonoWritesTheWeightedSumToBothChannels) {
    struct Case {
        double ratio;
        float left, right; // the factors of L and R
    };
    // The ratio lowers one factor and leaves the other at 1: a positive ratio takes from the left,
    // a negative one from the right, so -25 gives 1 and 0.75. At 0 both are 1, which makes the
    // result a sum and not an average.
    const Case cases[] = {{0, 1, 1}, {100, 0, 1}, {-100, 1, 0}, {50, 0.5f, 1}, {-50, 1, 0.5f}, {-25, 1, 0.75f}};
    for (const auto& c : cases) {
        for (int count : {13, 1001}) {
            auto mono = effect("モノラル化", {{"比率", c.ratio}});
            auto context = contextAt(150);
            auto audio = std::make_unique<Media::AudioBuffer>();
            audio->resize(count, 2);
            std::vector<float> left, right;
            for (int i = 0; i < count; ++i) {
                // The originals are kept aside because the filter writes its result over both
                // channels. All values are multiples of 1/8, and the factors are quarters, so the
                // sums are exact in float and can be compared with equality. The periods 11 and 5
                // make the pairs of values repeat only after 55 samples.
                left.push_back(audio->getChannelBuffer(0)[i] = float(i % 11) * 0.125f - 0.5f);
                right.push_back(audio->getChannelBuffer(1)[i] = float(i % 5) * -0.25f + 0.5f);
            }
            audio = mono->filterAudio(context, std::move(audio));
            ASSERT_EQ(audio->getChannelCount(), 2);
            for (int i = 0; i < count; ++i) {
                // Nothing is clamped: at ratio 0, sample 10 is 0.75 + 0.5 = 1.25.
                const float m = c.left * left[std::size_t(i)] + c.right * right[std::size_t(i)];
                ASSERT_EQ(audio->getChannelBuffer(0)[i], m) << c.ratio << ", sample " << i;
                ASSERT_EQ(audio->getChannelBuffer(1)[i], m) << c.ratio << ", sample " << i;
            }
        }
    }
}

// The one channel stands for both: it comes out times cL + cR, so doubled at 0.
TEST_F(AudioFilterRun, MonoOfAOneChannelBlockScalesBySumOfFactors) {
    // Sums of the factors from the two-channel test: ratio 50 gives 0.5 + 1 = 1.5 and -100 gives 1
    // + 0 = 1. The block holds only ones, so each output sample equals the factor itself.
    const std::pair<double, float> cases[] = {{0, 2}, {50, 1.5f}, {-100, 1}, {100, 1}};
    for (const auto& [ratio, factor] : cases) {
        auto mono = effect("モノラル化", {{"比率", ratio}});
        auto context = contextAt(150);
        auto audio = block(1001, 1);
        audio = mono->filterAudio(context, std::move(audio));
        ASSERT_EQ(audio->getChannelCount(), 1);
        for (int i = 0; i < 1001; ++i) ASSERT_EQ(audio->getChannelBuffer(0)[i], factor) << ratio << ", sample " << i;
    }
}

} // namespace
