// The audio render section, seen through the blocks it mixes and what its object tasks saw: the
// sample arithmetic of frames, the object and control tasks, filter objects, the group audio
// stack, time controls, and the refusal of a scene that contains itself within one calling chain.
#include "render/audio_render_section.h"
#include "tests/captured_log.h"
#include "tests/render/audio_doubles.h"
#include "tests/render/render_doubles.h"

#include "foundation/exception.h"
#include "media/audio_buffer.h"
#include "render/control_state.h"
#include "render/render_worker_base.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <latch>
#include <thread>

namespace {

using namespace AudioTest;
using AudioHandle = std::shared_ptr<Media::AudioBuffer>;

// Gives the tests a scene of 48000 Hz at 30 frames per second, so a frame holds 1600 samples and
// frame n starts at scene sample 1600n. Most expected numbers below come from that. Tests needing
// other rates change the scene or make their own.
class AudioSection : public RenderTest::RenderTestBase {
protected:
    void SetUp() override {
        RenderTest::RenderTestBase::SetUp();
        scene.audioRate = 48000;
        scene.setFrameRate(30, 1);
    }

    // The scene's block at the frame, once every object task has run.
    AudioHandle render(int frame, Render::SectionFailure failure = {}) {
        auto block = std::make_shared<Media::AudioBuffer>();
        // `done` is declared before the section and so destroyed after it: the section first
        // finishes handing out its tasks, then the wait for them begins. The returned pointer
        // shares the block, so samples mixed during that wait are in it when the caller reads.
        Render::ObjectTasksDone done(worker.objectThread());
        Render::AudioRenderSection section(worker, scene, frame, block, std::move(failure));
        return block;
    }
    std::shared_ptr<ToneSource> tone(const std::string& tag) { return std::make_shared<ToneSource>(tag, &recorder); }

    Edit::Scene scene{1, 1};
    Recorder recorder;
    Render::RenderWorkerBase worker{"TestRenderAudio", "TestRenderObjectAudio", 10};
};

// Left and right of sample i.
std::pair<float, float> sampleAt(const Media::AudioBuffer& block, int i) {
    return {block.getChannelBuffer(0)[i], block.getChannelBuffer(1)[i]};
}

// Compares samples `from` up to but not including `count`; `firstSample` is the scene sample at
// index 0, not at `from`. Equality is exact because the ramp values are exact in float. A failed
// assertion leaves only this helper, and the calling test goes on.
void expectRamp(const Media::AudioBuffer& block, std::int64_t firstSample, int count, float gain = 1.0f, int from = 0) {
    for (int i = from; i < count; ++i) {
        ASSERT_EQ(sampleAt(block, i),
                  std::make_pair(gain * rampLeft(firstSample + i), gain * rampRight(firstSample + i)))
            << "sample " << i;
    }
}

// The first five numbers are the input; start, count and offset are the range expected for it.
struct RangeCase {
    int audioRate, rate, scale, frame, objectStart;
    std::int64_t start;
    int count;
    std::int64_t offset;
};

// A frame starts at frame * audioRate * scale / rate, rounded to the nearest sample, and ends
// where the next one starts. At 44100 Hz and 30000/1001, frames 1 and 2 start at 1471.47 and
// 2942.94, rounded to 1471 and 2943, so frame 1 has 1472 samples. Taking the count from the two
// starts leaves no gap or overlap between blocks.
TEST_F(AudioSection, FramesHoldTheSamplesOfTheirRoundedFirstSamples) {
    const RangeCase cases[] = {
        {48000, 30, 1, 0, 0, 0, 1600, 0},
        {48000, 30, 1, 12, 10, 19200, 1600, 3200},
        // 1471.47 samples per frame: the counts take turns.
        {44100, 30000, 1001, 0, 0, 0, 1471, 0},
        {44100, 30000, 1001, 1, 0, 1471, 1472, 1471},
        {44100, 30000, 1001, 2, 1, 2943, 1471, 1472},
        {390, 30, 1, 7, 0, 91, 13, 91},
        {30030, 30, 1, 3, 2, 3003, 1001, 1001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.audioRate << " Hz at " << c.rate << "/" << c.scale << ", frame "
                                        << c.frame);
        scene.audioRate = c.audioRate;
        scene.setFrameRate(c.rate, c.scale);
        auto object = std::make_shared<Edit::Object>();
        object->start = c.objectStart;
        Effect::EffectContextCommon context;
        context.scene = &scene;
        context.frame = c.frame;
        context.object = object;
        const auto range = Render::getFrameAudioRange(context);
        EXPECT_EQ(range.rate, c.audioRate);
        EXPECT_EQ(range.start, c.start);
        EXPECT_EQ(range.count, c.count);
        // The offset is the distance between two rounded starts, not a rounded length: frame 2 of
        // an object starting at frame 1 gives 2943 - 1471 = 1472.
        EXPECT_EQ(range.offset, c.offset);
        context.object.reset();
        EXPECT_EQ(Render::getFrameAudioRange(context).offset, c.start); // counted from frame 0
    }
}

TEST_F(AudioSection, AFrameTooLongForA32BitBufferIsRefusedAsOutOfMemory) {
    scene.audioRate = Edit::Scene::maxAudioRate;
    // One frame lasts INT_MAX seconds, so its sample count is far beyond a 32-bit integer.
    scene.setFrameRate(1, INT_MAX);
    addTone(scene, 0, tone("a"));
    Effect::EffectContextCommon context;
    context.scene = &scene;
    EXPECT_THROW(Render::getFrameAudioRange(context), System::Exception);
    auto block = std::make_shared<Media::AudioBuffer>();
    try {
        Render::AudioRenderSection section(worker, scene, 0, block);
        FAIL() << "no error";
    } catch (const System::Exception& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with(std::strerror(ENOMEM))) << error.what();
    }
    // Waiting first gives any task that was queued by mistake time to record itself. The empty
    // record then shows that the refusal came before the tone was prefetched or asked for samples.
    worker.objectThread().waitTasks();
    EXPECT_TRUE(recorder.calls().empty());
}

// The object starts at frame 10, so at frame 12 it is 2 * 1600 = 3200 samples into its own sound,
// while the scene is at 12 * 1600 = 19200.
TEST_F(AudioSection, AnObjectHearsItsSamplesCountedFromItsOwnStart) {
    addTone(scene, 0, tone("a"), 10, 99);
    auto block = render(12);
    const auto inputs = recorder.calls("input");
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].objectSample, 3200);
    EXPECT_EQ(inputs[0].sceneSample, 19200);
    EXPECT_EQ(inputs[0].sampleCount, 1600);
    EXPECT_EQ(inputs[0].frame, 12);
    ASSERT_EQ(block->getChannelCount(), 2);
    ASSERT_EQ(block->getSampleCount(), 1600);
    expectRamp(*block, 19200, 1600);
}

struct MixCase {
    int audioRate, rate, scale, frame, count;
};

// Three audible sources play together, so the result shows a sum and not the last writer. Each
// case builds its own scene, because its rates decide the count.
TEST_F(AudioSection, EverySourceIsAddedIntoASilentBlockOfTheFramesSamples) {
    // Counts that are not whole groups of 8, so that a fault in the last group shows.
    const MixCase cases[] = {{390, 30, 1, 5, 13}, {30030, 30, 1, 5, 1001}, {44100, 30000, 1001, 1, 1472}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " samples");
        Edit::Scene mixed(2, 2);
        mixed.audioRate = c.audioRate;
        mixed.setFrameRate(c.rate, c.scale);
        addTone(mixed, 0, tone("ramp"));
        auto level = tone("level");
        level->ramp = false;
        addTone(mixed, 2, level);
        auto mono = tone("mono");
        mono->ramp = false;
        // A mono source must be heard on both sides. Its 0.125 is therefore added to the left and
        // right alike, unlike the stereo level, which is negative on the right.
        mono->mono = true;
        mono->level = 0.125f;
        addTone(mixed, 3, mono);
        // A picture source, and a source whose output draws only pictures, are not heard.
        auto picture = mixed.addObject(4, 0, 299);
        picture->effects = {std::make_shared<AudioEffect>("図形", Effect::EffectRole::Input, Effect::EffectMedia::Video,
                                                          "picture", &recorder),
                            std::make_shared<AudioEffect>("標準描画", Effect::EffectRole::Output,
                                                          Effect::EffectMedia::Video, "draw", &recorder)};
        auto movie = mixed.addObject(5, 0, 299);
        movie->effects = {std::make_shared<ToneSource>("movie", &recorder),
                          std::make_shared<AudioEffect>("標準描画", Effect::EffectRole::Output,
                                                        Effect::EffectMedia::Video, "draw", &recorder)};
        // The source now counts as one of both picture and sound, so only its output, which has no
        // audio, keeps it out of the mix.
        movie->effects[0]->media = Effect::EffectMedia::VideoAudio;
        mixed.flushLayers();
        recorder.clear();

        auto block = std::make_shared<Media::AudioBuffer>();
        block->resize(4000, 2); // whatever the block held before
        // The old 9.0 is larger than any expected sum, so a block that is not cleared before
        // mixing fails at once. The old length of 4000 also exceeds every case's count, so the
        // block must be cut to size.
        for (int ch = 0; ch < 2; ++ch) std::fill_n(block->getChannelBuffer(ch), 4000, 9.0f);
        {
            // The inner scope ends the wait for the object tasks before the block is read.
            Render::ObjectTasksDone done(worker.objectThread());
            Render::AudioRenderSection section(worker, mixed, c.frame, block);
        }
        ASSERT_EQ(block->getSampleCount(), c.count);
        const std::int64_t first = Render::firstSampleOfFrame(mixed, c.frame);
        for (int i = 0; i < c.count; ++i) {
            // Exact comparison holds whatever order the sources are added in: each term is a
            // multiple of 1/2^20 and the sums are small enough for float to hold them without
            // rounding.
            ASSERT_EQ(sampleAt(*block, i),
                      std::make_pair(rampLeft(first + i) + 0.25f + 0.125f, rampRight(first + i) - 0.25f + 0.125f))
                << "sample " << i;
        }
        // The three audible tones only. The movie's source would have recorded an input too, had
        // it been asked.
        EXPECT_EQ(recorder.calls("input").size(), 3u);
    }
}

// A source takes the filter objects on the layers above it until another kind of object comes.
// Both enabled filters double the samples, so the tone of layer 0 arrives four times as loud. The
// empty layer 2 does not end the list.
TEST_F(AudioSection, FilterObjectsActOnTheSourceBelowThemWhileItHasSamples) {
    addTone(scene, 0, tone("a"));
    auto gain = std::make_shared<GainFilter>("gain", &recorder);
    auto filterObject = scene.addObject(1, 0, 299);
    filterObject->effects = {gain};
    auto disabled = std::make_shared<GainFilter>("disabled", &recorder);
    disabled->disable = true;
    auto twice = scene.addObject(3, 0, 299); // layer 2 is empty
    twice->effects = {std::make_shared<GainFilter>("twice", &recorder), disabled};
    addTone(scene, 4, tone("b"), 0, 299); // not a filter: ends the list of layer 0
    scene.flushLayers();

    auto block = render(3);
    // a x 4 + b.
    const std::int64_t first = 3 * 1600;
    // Both tones give the same ramp, so 4 x + x is 5 x.
    for (int i = 0; i < 1600; ++i)
        ASSERT_EQ(sampleAt(*block, i), std::make_pair(5 * rampLeft(first + i), 5 * rampRight(first + i)));
    const auto filters = recorder.calls("filter");
    // The disabled filter is never called, so the second filter object records one call and not
    // two.
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].tag, "gain");
    EXPECT_EQ(filters[0].layer, 1); // with the filter object current
    EXPECT_EQ(filters[1].tag, "twice");
    EXPECT_EQ(recorder.calls("output").size(), 2u);

    // A filter that leaves no samples ends the object's work: nothing of it is mixed.
    recorder.clear();
    // With the first filter returning nothing, the second filter and the output of layer 0 are
    // skipped. The one remaining output call belongs to layer 4, whose plain ramp is left alone in
    // the mix.
    gain->dropsSamples = true;
    block = render(3);
    expectRamp(*block, first, 1600);
    EXPECT_EQ(recorder.calls("filter").size(), 1u);
    EXPECT_EQ(recorder.calls("output").size(), 1u);
}

// A control on layer n with range r reaches layer n + r. The inner control's reach lies inside the
// outer's, and a source there gets the inner gains only: the tone on layer 4 is heard at 2 on the
// left, not at 2 * 0.5.
TEST_F(AudioSection, GroupAudioControlsGovernTheirReachInnermostFirst) {
    auto outer = std::make_shared<GroupAudio>("outer", &recorder);
    outer->leftGain = 0.5f;
    outer->rightGain = 0.25f;
    auto inner = std::make_shared<GroupAudio>("inner", &recorder);
    inner->leftGain = 2.0f;
    inner->rightGain = 4.0f;
    addControl(scene, 1, outer, 10); // reach 11
    addControl(scene, 3, inner, 2); // reach 5
    addTone(scene, 4, tone("in both"));
    addTone(scene, 6, tone("outer only"));
    addTone(scene, 12, tone("none"));

    auto block = render(0);
    const auto inputs = recorder.calls("input");
    ASSERT_EQ(inputs.size(), 3u);
    // Tasks record in layer order: layer 4 is governed from layer 3, layer 6 is past reach 5 but
    // within 11, and layer 12 is past both.
    EXPECT_EQ(inputs[0].groupLayer, 3);
    EXPECT_EQ(inputs[1].groupLayer, 1);
    EXPECT_EQ(inputs[2].groupLayer, -1);
    // Each control runs with the enclosing one current and keeps its layer.
    const auto controls = recorder.calls("control");
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].groupLayer, -1);
    EXPECT_EQ(controls[1].groupLayer, 1);
    EXPECT_EQ(outer->enclosingLayer, -1);
    EXPECT_EQ(inner->enclosingLayer, 1);
    // The mix: 2 x, 0.5 x and 1 x on the left; 4 x, 0.25 x and 1 x on the right.
    for (int i = 0; i < 1600; ++i)
        ASSERT_EQ(sampleAt(*block, i), std::make_pair(rampLeft(i) * 2.0f + rampLeft(i) * 0.5f + rampLeft(i),
                                                      rampRight(i) * 4.0f + rampRight(i) * 0.25f + rampRight(i)));
}

// A group audio control whose gains are its block's frame + 1, kept in the control's own record
// as the real control keeps them; the output mixes with the record's gains.
class FrameGainControl : public AudioEffect, public Render::GroupAudioControlState {
public:
    FrameGainControl()
        : AudioEffect("グループ制御(音声)", Effect::EffectRole::Control, Effect::EffectMedia::Audio, "g", nullptr) {
        kind = Effect::EffectKind::GroupAudioControl;
    }
    void controlAudio(Effect::AudioEffectContext& context) override {
        // Frame 0 gives gain 1 and frame 1 gives gain 2, so a mixed sample tells which frame's
        // control set it.
        leftGain = rightGain = static_cast<float>(context.frame + 1);
        if (onControl) onControl(context.frame);
    }
    std::function<void(int)> onControl;
};

class RecordGainOutput : public AudioEffect {
public:
    RecordGainOutput()
        : AudioEffect("音声再生", Effect::EffectRole::Output, Effect::EffectMedia::Audio, "o", nullptr) {}
    // The hook runs before the gains are looked up, so a test can hold back the reading as well as
    // the mixing. The source's samples are ignored and only the gain is added, on the left;
    // without a governing group it adds 0, which the test would see as a wrong value.
    void outputAudio(Effect::AudioEffectContext& context, Media::AudioBuffer& mix, Media::AudioBuffer&) override {
        if (beforeMix) beforeMix(context.frame);
        const auto* group = Render::findGroupAudioControlState(context.groupAudioControl.get());
        const float gain = group ? static_cast<float>(group->leftGain) : 0.0f;
        for (int i = 0; i < mix.getSampleCount(); ++i) mix.getChannelBuffer(0)[i] += gain;
    }
    std::function<void(int)> beforeMix;
};

// The scene and its one control object are shared by two sections on different threads. The latch
// forces the bad order: frame 1's control writes its gains before frame 0's output reads any. Were
// the gains shared, frame 0 would mix with 2 where 1 is expected.
TEST_F(AudioSection, TwoWalksOfOneSceneAtOnceEachMixWithTheirOwnGroupGains) {
    auto control = std::make_shared<FrameGainControl>();
    addControl(scene, 1, control, 1);
    auto output = std::make_shared<RecordGainOutput>();
    auto object = scene.addObject(2, 0, 299);
    object->effects = {std::make_shared<ToneSource>("t", nullptr), output};
    scene.flushLayers();
    // Frame 0's object mixes only after frame 1's control has set its gains.
    std::latch secondControlRan(1);
    control->onControl = [&](int frame) {
        if (frame == 1) secondControlRan.count_down();
    };
    output->beforeMix = [&](int frame) {
        if (frame == 0) secondControlRan.wait();
    };
    // A second worker brings its own object thread, so the task of frame 1 does not queue behind
    // that of frame 0, which waits on the latch.
    Render::RenderWorkerBase other{"TestRenderAudio2", "TestRenderObjectAudio2", 10};
    AudioHandle first;
    std::thread playback([&] { first = render(0); });
    auto second = std::make_shared<Media::AudioBuffer>();
    {
        Render::ObjectTasksDone done(other.objectThread());
        Render::AudioRenderSection section(other, scene, 1, second);
    }
    playback.join();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getChannelBuffer(0)[0], 1.0f);
    EXPECT_EQ(second->getChannelBuffer(0)[0], 2.0f);
}

// The control replaces the context's frame in its prefetch, so the object search for the governed
// layers must use the new frame too. Layer 5 lies past its range and must see the requested frame
// again, or the shift would leak into the rest of the scene.
TEST_F(AudioSection, ATimeControlMovesTheLayersItGovernsAndThenTheRequestTimeReturns) {
    auto shift = std::make_shared<TimeShift>("shift", &recorder, 40);
    addControl(scene, 2, shift, 2); // layers 3 and 4
    addTone(scene, 3, tone("late only"), 35, 45); // exists at frame 40, not at frame 5
    addTone(scene, 4, tone("shifted"));
    addTone(scene, 5, tone("after"));

    auto block = render(5);
    const auto inputs = recorder.calls("input");
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].tag, "late only");
    EXPECT_EQ(inputs[0].frame, 40);
    EXPECT_EQ(inputs[0].sceneSample, 40 * 1600);
    // Frame 40 is 5 frames after this object's start at 35, so it is 8000 samples into its sound.
    EXPECT_EQ(inputs[0].objectSample, 5 * 1600);
    EXPECT_EQ(inputs[1].sceneSample, 40 * 1600);
    EXPECT_EQ(inputs[2].tag, "after");
    EXPECT_EQ(inputs[2].frame, 5);
    EXPECT_EQ(inputs[2].sceneSample, 5 * 1600);
    // Every frame holds 1600 samples here, so the block keeps its length.
    ASSERT_EQ(block->getSampleCount(), 1600);
    // Two governed tones play scene sample 64000 and the last one plays 8000, all in the same
    // block position.
    EXPECT_EQ(sampleAt(*block, 0).first, 2 * rampLeft(40 * 1600) + rampLeft(5 * 1600));
}

TEST_F(AudioSection, ASceneThatContainsItselfInOneChainIsSilentWithAWarning) {
    Edit::Scene other(2, 2);
    other.audioRate = 48000;
    addTone(other, 0, tone("other"));
    AudioHandle inner, innermost;
    // Both start at the opposite of what is expected, so a hook that never runs cannot pass the
    // checks.
    bool refusedOutside = true, refusedInside = false;
    // A source of scene 1 that renders scene 2 in its prefetch, which renders scene 1 again.
    auto source = tone("a");
    // The inner sections do not wait for their tasks here. They use the same worker as the outer
    // render, whose wait for the object thread covers their blocks as well; these may be read only
    // after it returns.
    source->onPrefetch = [&](Effect::AudioEffectContext&) {
        refusedInside = Render::refuseRecursiveSceneAudio(1);
        inner = std::make_shared<Media::AudioBuffer>();
        Render::AudioRenderSection section(worker, other, 0, inner);
    };
    std::dynamic_pointer_cast<ToneSource>(other.findLayerObject(0, 0, Effect::EffectMedia::Audio)->effects[0])
        ->onPrefetch = [&](Effect::AudioEffectContext&) {
        innermost = std::make_shared<Media::AudioBuffer>();
        Render::AudioRenderSection section(worker, scene, 0, innermost);
    };
    addTone(scene, 0, source);
    refusedOutside = Render::refuseRecursiveSceneAudio(1);

    TestSupport::CapturedLog captured;
    auto block = render(0);
    EXPECT_FALSE(refusedOutside);
    EXPECT_TRUE(refusedInside);
    // One warning comes from the direct question in the prefetch, the other from the section that
    // tried to open scene 1 a second time. The question asked before any section was open gave
    // none.
    EXPECT_EQ(captured.texts("WARN"),
              (std::vector<std::string>{"recursive scene. index=1 num=1", "recursive scene. index=1 num=2"}));
    // The refused render is silent but whole; the others play.
    ASSERT_EQ(innermost->getSampleCount(), 1600);
    EXPECT_EQ(sampleAt(*innermost, 1599), std::make_pair(0.0f, 0.0f));
    expectRamp(*inner, 0, 1600);
    expectRamp(*block, 0, 1600);
    // The chain ends with its outermost section: the scene renders again on this thread.
    captured.clear();
    EXPECT_FALSE(Render::refuseRecursiveSceneAudio(1));
}

TEST_F(AudioSection, TwoChainsRenderingOneSceneAtOnceDoNotRefuseEachOther) {
    // Both sections are open when either source prefetches (a refused one never gets there: the
    // other then goes on after a while).
    std::latch meet(2);
    auto source = tone("a");
    // Both threads run this hook through the shared source, and each counts down once. try_wait
    // may report failure even when the count is zero, which the loop absorbs; the time limit keeps
    // a refused partner from hanging the test.
    source->onPrefetch = [&](Effect::AudioEffectContext&) {
        meet.count_down();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!meet.try_wait() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    };
    addTone(scene, 0, source);
    TestSupport::CapturedLog captured;
    AudioHandle other;
    std::thread second([&] { other = render(4); });
    auto block = render(4);
    second.join();
    // The refusal depends on the scenes open in the calling chain, not on whether some other
    // thread is rendering the scene. Each caller must therefore get the full ramp without a
    // warning.
    EXPECT_TRUE(captured.texts("WARN").empty());
    expectRamp(*block, 4 * 1600, 1600);
    expectRamp(*other, 4 * 1600, 1600);
}

TEST_F(AudioSection, AFailingObjectEndsOnlyItsOwnTaskAndTellsTheCaller) {
    auto failing = tone("failing");
    failing->throwsInInput = true;
    addTone(scene, 0, failing);
    addTone(scene, 1, tone("b"));
    // Shared ownership lets the section and the test hold one flag, and it is atomic because an
    // object task may set it on another thread.
    auto failure = std::make_shared<std::atomic<bool>>(false);
    TestSupport::CapturedLog captured;
    auto block = render(2, failure);
    EXPECT_TRUE(failure->load());
    EXPECT_EQ(captured.find("ERROR").size(), 1u);
    // The tone on layer 1 is mixed whole and the failed one adds nothing, so an exception in one
    // task neither stops the later tasks nor leaves partial samples.
    expectRamp(*block, 2 * 1600, 1600);

    // A prefetch that fails ends the section on the calling thread.
    failing->throwsInInput = false;
    // The prefetch runs while the section is being built, not in an object task, so its exception
    // reaches the caller instead of the failure flag.
    failing->onPrefetch = [](Effect::AudioEffectContext&) { throw std::runtime_error("prefetch failed"); };
    auto again = std::make_shared<Media::AudioBuffer>();
    // Destroyed before `again`, so any task already queued has ended while the block still exists.
    Render::ObjectTasksDone done(worker.objectThread());
    EXPECT_THROW(Render::AudioRenderSection(worker, scene, 2, again), std::runtime_error);
}

} // namespace
