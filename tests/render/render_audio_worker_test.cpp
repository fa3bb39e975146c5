// The audio worker's requests: the current scene's frame for the player and the preview, a scene's
// frame for a caller that waits on its event, and a scene's block of one second for the audio
// cache; and that whoever waits is answered, whatever becomes of the render.
#include "render/render_audio_worker.h"
#include "tests/captured_log.h"
#include "tests/render/audio_doubles.h"
#include "tests/render/render_doubles.h"

#include "media/audio_buffer.h"
#include "model/edit_section.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

namespace {

using namespace AudioTest;
using Render::RenderTaskType;
using Block = std::shared_ptr<Media::AudioBuffer>;

// Waits at most a few seconds for the buffer's event; false when it never came.
bool completes(Render::AudioRenderingBuffer& buffer) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!buffer.isSet())
        if (std::chrono::steady_clock::now() > until)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

struct BlockAnswer {
    std::promise<Block> promise;
    std::future<Block> future = promise.get_future();
    std::thread::id thread;
    Render::RenderAudioWorker::BlockCallback callback() {
        return [this](Block block) {
            thread = std::this_thread::get_id();
            promise.set_value(std::move(block));
        };
    }
    // The block, once answered within a few seconds; fails the test when no answer comes.
    Block get() {
        if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "no answer";
            return nullptr;
        }
        return future.get();
    }
};

class AudioWorker : public RenderTest::RenderTestBase {
protected:
    void SetUp() override {
        RenderTest::RenderTestBase::SetUp();
        scene.audioRate = 48000;
        scene.setFrameRate(30, 1);
        source = std::make_shared<ToneSource>("a", &recorder);
        addTone(scene, 0, source);
    }
    void TearDown() override {
        worker.stop();
        RenderTest::RenderTestBase::TearDown();
    }

    // The blocks of the requests' callbacks, by frame, once the queued requests are done.
    std::map<int, std::vector<float>> delivered() {
        worker.coordinatingThread().waitTasks();
        std::lock_guard lock(mutex);
        return blocks;
    }
    Render::RenderAudioWorker::AudioCallback recordBlock() {
        return [this](int frame, Media::AudioBuffer& block) {
            std::lock_guard lock(mutex);
            auto& samples = blocks[frame];
            samples.assign(block.getChannelBuffer(0), block.getChannelBuffer(0) + block.getSampleCount());
        };
    }
    static std::vector<float> rampOf(std::int64_t first, int count) {
        std::vector<float> samples;
        for (int i = 0; i < count; ++i) samples.push_back(rampLeft(first + i));
        return samples;
    }

    Edit::Scene scene{1, 1};
    Recorder recorder;
    std::shared_ptr<ToneSource> source;
    RenderTest::TestSections sections{scene};
    Render::RenderAudioWorker worker{sections, {{}, [](std::exception_ptr) {}}};
    std::mutex mutex;
    std::map<int, std::vector<float>> blocks;
};

TEST_F(AudioWorker, ARequestMixesTheCurrentSceneAndReleasesTheProjectLock) {
    worker.requestRenderingAudio(RenderTaskType::Output, 12, recordBlock());
    worker.requestRenderingAudio(RenderTaskType::Playback, 13, recordBlock());
    const auto got = delivered();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got.at(12), rampOf(12 * 1600, 1600));
    EXPECT_EQ(got.at(13), rampOf(13 * 1600, 1600));
    sections.projectLock.lockExclusive();
    sections.projectLock.unlock();
}

TEST_F(AudioWorker, AFailingSourceLeavesSilenceWithAnErrorLineForEveryFrameAndTheWorkerGoesOn) {
    auto failing = std::make_shared<ToneSource>("failing", &recorder);
    failing->throwsInInput = true;
    addTone(scene, 1, failing);
    TestSupport::CapturedLog captured;
    for (int frame = 0; frame < 3; ++frame)
        worker.requestRenderingAudio(RenderTaskType::Playback, frame, recordBlock());
    const auto got = delivered();
    // The other source is still heard, every frame.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got.at(2), rampOf(2 * 1600, 1600));
    EXPECT_EQ(captured.find("ERROR").size(), 3u);
}

TEST_F(AudioWorker, AFailingPrefetchEndsOnlyItsFrame) {
    source->onPrefetch = [](Effect::AudioEffectContext& context) {
        if (context.frame == 1) throw std::runtime_error("prefetch failed");
    };
    TestSupport::CapturedLog captured;
    for (int frame = 0; frame < 3; ++frame) worker.requestRenderingAudio(RenderTaskType::Output, frame, recordBlock());
    const auto got = delivered();
    EXPECT_EQ(got.size(), 2u);
    EXPECT_FALSE(got.contains(1));
    EXPECT_EQ(captured.find("ERROR").size(), 1u);
    sections.projectLock.lockExclusive(); // released by the failed request too
    sections.projectLock.unlock();
}

TEST_F(AudioWorker, ASceneFrameIsSignalledOnlyOnceEveryObjectTaskHasRun) {
    std::latch release(1);
    worker.postObjectTask([&] { release.wait(); }); // holds the object thread
    auto buffer = worker.requestSceneAudio(&scene, 4);
    // Returned with the layers walked and the effect chains still queued.
    EXPECT_FALSE(buffer->isSet());
    release.count_down();
    ASSERT_TRUE(completes(*buffer));
    EXPECT_EQ(recorder.calls("output").size(), 1u);
    ASSERT_EQ(buffer->getSampleCount(), 1600);
    EXPECT_EQ(std::vector<float>(buffer->getChannelBuffer(0), buffer->getChannelBuffer(0) + 1600),
              rampOf(4 * 1600, 1600));
}

// A video request holds the project lock shared while it waits for the scene's frame; an edit
// waiting for the lock keeps the worker's own playback request out of its read section. The
// scene's frame must not depend on that request.
TEST_F(AudioWorker, ASceneFrameCompletesWhileAnEditWaitsAndAPlaybackRequestIsHeldBehindIt) {
    Edit::ReadSection read;
    sections.beginReadSection(read);
    std::thread edit([&] {
        sections.projectLock.lockExclusive();
        sections.projectLock.unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the edit queues for the lock
    worker.requestRenderingAudio(RenderTaskType::Playback, 3, recordBlock());
    while (worker.queuedRequests(RenderTaskType::Playback) > 0) std::this_thread::yield();
    auto buffer = worker.requestSceneAudio(&scene, 4);
    const bool done = completes(*buffer);
    sections.endReadSection(read);
    edit.join();
    ASSERT_TRUE(done);
    ASSERT_EQ(buffer->getSampleCount(), 1600);
    EXPECT_EQ(std::vector<float>(buffer->getChannelBuffer(0), buffer->getChannelBuffer(0) + 1600),
              rampOf(4 * 1600, 1600));
    EXPECT_EQ(delivered().at(3), rampOf(3 * 1600, 1600));
}

TEST_F(AudioWorker, ASceneFrameThatCannotBeMadeIsSignalledWithoutSamples) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"failing prefetch",
         [&] { source->onPrefetch = [](Effect::AudioEffectContext&) { throw std::runtime_error("prefetch"); }; }},
        {"failing input", [&] { source->throwsInInput = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        TestSupport::CapturedLog captured;
        auto buffer = worker.requestSceneAudio(&scene, 4);
        ASSERT_TRUE(completes(*buffer));
        EXPECT_EQ(buffer->getSampleCount(), 0);
        EXPECT_EQ(captured.find("ERROR").size(), 1u);
        // The next request renders again.
        source->onPrefetch = nullptr;
        source->throwsInInput = false;
        auto again = worker.requestSceneAudio(&scene, 4);
        ASSERT_TRUE(completes(*again));
        EXPECT_EQ(again->getSampleCount(), 1600);
    }
    // No scene, and a stopped worker: signalled at once.
    auto none = worker.requestSceneAudio(nullptr, 4);
    EXPECT_TRUE(none->isSet());
    worker.stop();
    auto stopped = worker.requestSceneAudio(&scene, 4);
    EXPECT_TRUE(stopped->isSet());
    EXPECT_EQ(stopped->getSampleCount(), 0);
}

TEST_F(AudioWorker, AQueuedSceneFrameIsSignalledWhenTheWorkerStops) {
    std::latch release(1);
    worker.postObjectTask([&] { release.wait(); }); // keeps the frame's tasks queued
    auto buffer = worker.requestSceneAudio(&scene, 4);
    std::thread stopper([&] { worker.stop(); });
    while (worker.objectThread().isRunning()) std::this_thread::yield();
    release.count_down();
    stopper.join();
    ASSERT_TRUE(buffer->isSet());
    EXPECT_EQ(buffer->getSampleCount(), 0);
}

TEST_F(AudioWorker, ASceneBlockOfOneSecondCopiesItsFramesSamples) {
    struct Case {
        int audioRate, rate, scale, block;
        std::vector<int> frames; // first and last frame rendered
    };
    const Case cases[] = {
        {48000, 30, 1, 2, {60, 89}},
        // 1471.47 samples per frame: the block starts inside frame 29 and ends inside frame 59.
        {44100, 30000, 1001, 1, {29, 59}},
        {30030, 30, 1, 1, {30, 59}}, // 1001 samples per frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.audioRate << " Hz, block " << c.block);
        scene.audioRate = c.audioRate;
        scene.setFrameRate(c.rate, c.scale);
        recorder.clear();
        BlockAnswer answer;
        worker.createSceneAudioBlock(&scene, c.block, answer.callback());
        Block block = answer.get();
        ASSERT_TRUE(block);
        EXPECT_NE(answer.thread, std::this_thread::get_id()); // on the object thread
        ASSERT_EQ(block->getSampleCount(), c.audioRate);
        const std::int64_t first = std::int64_t(c.block) * c.audioRate;
        for (int i = 0; i < c.audioRate; ++i) {
            ASSERT_EQ(block->getChannelBuffer(0)[i], rampLeft(first + i)) << "sample " << i;
            ASSERT_EQ(block->getChannelBuffer(1)[i], rampRight(first + i)) << "sample " << i;
        }
        const auto inputs = recorder.calls("input");
        ASSERT_FALSE(inputs.empty());
        EXPECT_EQ(inputs.front().frame, c.frames[0]);
        EXPECT_EQ(inputs.back().frame, c.frames[1]);
        EXPECT_EQ(int(inputs.size()), c.frames[1] - c.frames[0] + 1);
    }
}

TEST_F(AudioWorker, ASceneShorterThanItsBlockLeavesTheTailSilent) {
    Edit::Scene shortScene(2, 2);
    shortScene.audioRate = 48000;
    addTone(shortScene, 0, std::make_shared<ToneSource>("short", &recorder), 0, 40);
    BlockAnswer answer;
    worker.createSceneAudioBlock(&shortScene, 1, answer.callback()); // frames 30 to 59, the scene ends at 40
    Block block = answer.get();
    ASSERT_TRUE(block);
    const int heard = 11 * 1600;
    EXPECT_EQ(block->getChannelBuffer(0)[heard - 1], rampLeft(48000 + heard - 1));
    for (int i = heard; i < 48000; ++i) ASSERT_EQ(block->getChannelBuffer(0)[i], 0.0f) << "sample " << i;
    // Past the end: a silent block, nothing rendered.
    recorder.clear();
    BlockAnswer past;
    worker.createSceneAudioBlock(&shortScene, 5, past.callback());
    block = past.get();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->getSampleCount(), 48000);
    EXPECT_EQ(block->getChannelBuffer(1)[47999], 0.0f);
    EXPECT_TRUE(recorder.calls("input").empty());
}

TEST_F(AudioWorker, ASceneBlockThatCannotBeMadeIsAnsweredEmpty) {
    // An object task that fails: the block would lack it.
    source->throwsInInput = true;
    BlockAnswer failedInput;
    worker.createSceneAudioBlock(&scene, 0, failedInput.callback());
    EXPECT_EQ(failedInput.get(), nullptr);
    source->throwsInInput = false;

    // A prefetch that fails: answered, and the failure passed on.
    source->onPrefetch = [](Effect::AudioEffectContext& context) {
        if (context.frame == 3) throw std::runtime_error("prefetch failed");
    };
    BlockAnswer failedPrefetch;
    EXPECT_THROW(worker.createSceneAudioBlock(&scene, 0, failedPrefetch.callback()), std::runtime_error);
    EXPECT_EQ(failedPrefetch.get(), nullptr);
    source->onPrefetch = nullptr;

    // No scene; a stopped worker.
    BlockAnswer none;
    worker.createSceneAudioBlock(nullptr, 0, none.callback());
    EXPECT_EQ(none.get(), nullptr);
    worker.stop();
    BlockAnswer stopped;
    worker.createSceneAudioBlock(&scene, 0, stopped.callback());
    EXPECT_EQ(stopped.get(), nullptr);
}

TEST_F(AudioWorker, ASceneBlockOfTheSceneBeingRenderedIsSilentWithAWarning) {
    // A source of the scene that asks for the scene's own block, as a scene source would.
    Block inner;
    source->onPrefetch = [&](Effect::AudioEffectContext&) {
        if (inner) return;
        BlockAnswer answer;
        worker.createSceneAudioBlock(&scene, 0, answer.callback());
        worker.objectThread().waitTasks();
        inner = answer.get();
    };
    TestSupport::CapturedLog captured;
    worker.requestRenderingAudio(RenderTaskType::Output, 0, recordBlock());
    const auto got = delivered();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->getChannelBuffer(0)[100], 0.0f);
    ASSERT_FALSE(captured.texts("WARN").empty());
    EXPECT_EQ(captured.texts("WARN").front(), "recursive scene. index=1 num=1");
    EXPECT_EQ(got.at(0), rampOf(0, 1600));
}

} // namespace
