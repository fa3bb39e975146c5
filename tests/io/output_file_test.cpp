// The output job's range, its frame and audio delivery through the service's caches, and its
// progress text, with fake render workers.
#include "tests/io/output_fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Media::DxgiFormat;
using TestSupport::frameOf;
using TestSupport::rampValue;
using TestSupport::ScriptedJob;

// Drives an output job as a writer would and compares what it delivers with what the fake source
// was asked for. The scene is set on the source first, since a new job takes its range from it;
// the job's calls then go through the service's caches to the fake's render threads. Fake frames
// carry their own number and fake samples their own index, so a wrong or shifted delivery shows in
// the values. Tests that look at loads ahead call settle() before they read the counts.
class OutputJob : public TestSupport::OutputServiceFixture {
protected:
    void SetUp() override {
        OutputServiceFixture::SetUp();
        // The base SetUp must have run by now, as it acquires the main ini and installs the
        // recording message box. The scene built here has frames 0 to 29 at 30 fps and 48000 Hz,
        // which makes 1600 samples a frame.
        build();
    }
    std::shared_ptr<ScriptedJob> makeJob() { return std::make_shared<ScriptedJob>(*service, "/tmp/out.fake", true); }
    // Changes the source's scene in place, so it has to be called before makeJob(). A range needs
    // both ends: -1 in either one leaves the job with the whole scene.
    void setScene(int rate, int scale, int lastFrame, int rangeStart = -1, int rangeEnd = -1) {
        source->scene.rate = rate;
        source->scene.scale = scale;
        source->scene.lastFrame = lastFrame;
        source->scene.frameRangeStart = rangeStart;
        source->scene.frameRangeEnd = rangeEnd;
    }
    // Lets the caches' loaders run what they were given, so that the fake's counts are final.
    void settle() {
        service->frameCache().clear();
        service->audioCache().clear();
    }
};

// The scene's values come first, then what the job must derive from them. Audio positions and
// counts are in samples at 48000 Hz.
struct RangeCase {
    const char* name;
    int rate, scale, lastFrame, rangeStart, rangeEnd;
    int startFrame, frameCount;
    std::int64_t audioStart, audioCount;
};

TEST_F(OutputJob, TheRangeIsTheScenesFrameRangeOrEveryFrame) {
    // At 30000/1001 a frame lasts 1601.6 samples, so frames 100 to 199 begin at sample 160160 and
    // hold 160160 samples. The range 20 to 400 is cut at frame 29, which leaves 10 frames. Ends in
    // the wrong order are not swapped: 12 to 10 gives 10 - 12 + 1 = -1 frames and -1600 samples.
    const std::vector<RangeCase> cases = {
        {"no range", 30, 1, 29, -1, -1, 0, 30, 0, 48000},
        {"one end only", 30, 1, 29, 5, -1, 0, 30, 0, 48000},
        {"a range at 29.97", 30000, 1001, 299, 100, 199, 100, 100, 160160, 160160},
        {"no range at 29.97", 30000, 1001, 299, -1, -1, 0, 300, 0, 480480},
        {"clamped into the scene", 30, 1, 29, 20, 400, 20, 10, 32000, 16000},
        {"end before start", 30, 1, 29, 12, 10, 12, -1, 19200, -1600},
    };
    for (const auto& c : cases) {
        setScene(c.rate, c.scale, c.lastFrame, c.rangeStart, c.rangeEnd);
        const auto job = makeJob();
        EXPECT_EQ(job->startFrame, c.startFrame) << c.name;
        EXPECT_EQ(job->frameCount, c.frameCount) << c.name;
        EXPECT_EQ(job->audioStart, c.audioStart) << c.name;
        EXPECT_EQ(job->audioCount, c.audioCount) << c.name;
        // This stays the scene's last frame even when the range ends sooner: with the range 100 to
        // 199 it is still 299.
        EXPECT_EQ(job->lastFrame, c.lastFrame) << c.name;
    }
}

TEST_F(OutputJob, AWriterOfAnEmptyRangeAsksForNothing) {
    setScene(30, 1, 29, 12, 10);
    const auto job = makeJob();
    // The usual writer's loop needs no check of its own: with a frameCount of -1 its condition is
    // false at once.
    for (int i = 0; i < job->frameCount; ++i) job->getVideoFrame(job->startFrame + i, DxgiFormat::B8G8R8X8Unorm, 1);
    settle();
    EXPECT_EQ(source->totalFramesAsked(), 0);
}

TEST_F(OutputJob, FramesOutsideTheSceneAreItsEnds) {
    const auto job = makeJob();
    // Pairs of the frame asked for and the frame delivered, for a scene of frames 0 to 29.
    const std::vector<std::pair<int, int>> cases = {{-1, 0},  {-500, 0}, {0, 0},    {17, 17},
                                                    {29, 29}, {30, 29},  {1000, 29}};
    for (const auto& [asked, delivered] : cases) {
        const auto frame = job->getVideoFrame(asked, DxgiFormat::B8G8R8X8Unorm, 1);
        ASSERT_TRUE(frame) << asked;
        EXPECT_EQ(frameOf(*frame), delivered) << asked;
        const auto block = job->getAudioBlock(asked, Media::AudioFormat::Pcm);
        ASSERT_TRUE(block) << asked;
        // The first left sample tells which block came. Block 17 starts at 17 * 1600 = 27200;
        // block 29 starts at 46400, which the ramp wraps to 16400.
        EXPECT_EQ(reinterpret_cast<const std::int16_t*>(block->data.data())[0], rampValue(delivered * 1600)) << asked;
    }
}

TEST_F(OutputJob, PreloadCountsBelowTwoKeepOneEntryAndAskNothingAhead) {
    for (const int count : {0, 1, -3}) {
        const auto job = makeJob();
        job->setVideoPreload(count);
        job->setAudioPreload(count);
        EXPECT_EQ(job->videoPreload, 1) << count;
        EXPECT_EQ(job->audioPreload, 1) << count;
        EXPECT_EQ(service->frameCache().limit(), 1u) << count;
        EXPECT_EQ(service->audioCache().limit(), 1u) << count;
        // Frame 10 is far from the scene's end, so a count of 0 for frame 11 comes from the
        // preload and not from a lack of frames.
        ASSERT_TRUE(job->getVideoFrame(10, DxgiFormat::B8G8R8X8Unorm, 1));
        ASSERT_TRUE(job->getAudioBlock(10, Media::AudioFormat::Pcm));
        settle();
        EXPECT_EQ(source->framesAsked(11), 0) << count;
        EXPECT_EQ(source->audioAsked(11), 0) << count;
    }
}

TEST_F(OutputJob, APreloadOfFourAsksTwoFramesAheadAndKeepsFourEntries) {
    const auto job = makeJob();
    job->setVideoPreload(4);
    job->setAudioPreload(4);
    // Each call also loads the next two frames. Frame 10 brings in 11 and 12, and frame 15 reaches
    // 17, which is why 17 is the last one counted below and 18 stays at 0.
    for (int frame = 10; frame < 16; ++frame) {
        const auto image = job->getVideoFrame(frame, DxgiFormat::B8G8R8X8Unorm, 1);
        ASSERT_TRUE(image);
        EXPECT_EQ(frameOf(*image), frame);
        ASSERT_TRUE(job->getAudioBlock(frame, Media::AudioFormat::IeeeFloat));
    }
    // An upper bound and not an exact number, since the frames ahead are rendered on another
    // thread and may not have arrived yet.
    EXPECT_LE(service->frameCache().storedKeys().size(), 4u);
    settle();
    // Frames 10 to 17 were asked once each: the ones ahead came from the preloads.
    for (int frame = 10; frame <= 17; ++frame) {
        EXPECT_EQ(source->framesAsked(frame), 1) << frame;
        EXPECT_EQ(source->audioAsked(frame), 1) << frame;
    }
    EXPECT_EQ(source->framesAsked(18), 0);
    // Near the end nothing beyond the last frame is asked.
    job->getVideoFrame(29, DxgiFormat::B8G8R8X8Unorm, 1);
    settle();
    EXPECT_EQ(source->framesAsked(30), 0);
}

// While a writer walks its range forward, each frame asked for tells the source the next one, so
// that it can render it ahead; never one past the range, and not after a jump.
TEST_F(OutputJob, WalkingForwardTellsTheSourceTheNextFrameWithinTheRange) {
    setScene(30, 1, 29, 5, 12);
    const auto job = makeJob();
    // Frame 5 announces 6, and 6 announces 7. Frame 10 is a jump and announces nothing, 11
    // announces 12, and 12 ends the range, so 13 is not announced although the scene has it.
    for (const int frame : {5, 6, 10, 11, 12}) {
        const auto image = job->getVideoFrame(frame, DxgiFormat::B8G8R8X8Unorm, 1);
        ASSERT_TRUE(image);
        EXPECT_EQ(frameOf(*image), frame);
    }
    settle();
    EXPECT_EQ(source->framesExpected(), (std::vector<int>{6, 7, 12}));
}

TEST_F(OutputJob, AFrameAskedInTwoFormsGetsEachForm) {
    const auto job = makeJob();
    job->setVideoPreload(4);
    // The last frame: nothing is loaded ahead, so both forms stay among the four entries.
    const auto bgrx = job->getVideoFrame(29, DxgiFormat::B8G8R8X8Unorm, 1);
    // The pixel format is part of what tells cache entries apart, so this must not return the BGRX
    // image kept for the same frame.
    const auto yuy2 = job->getVideoFrame(29, DxgiFormat::Yuy2, 0);
    const auto again = job->getVideoFrame(29, DxgiFormat::B8G8R8X8Unorm, 1);
    ASSERT_TRUE(bgrx && yuy2 && again);
    EXPECT_EQ(bgrx->format, DxgiFormat::B8G8R8X8Unorm);
    EXPECT_EQ(yuy2->format, DxgiFormat::Yuy2);
    EXPECT_EQ(yuy2->row(0)[3], 0); // not converted with straight alpha
    EXPECT_EQ(again, bgrx); // kept in its own form
    // One request for each form; the third call was answered from the cache.
    EXPECT_EQ(source->framesAsked(29), 2);

    const auto pcm = job->getAudioBlock(3, Media::AudioFormat::Pcm);
    const auto floats = job->getAudioBlock(3, Media::AudioFormat::IeeeFloat);
    ASSERT_TRUE(pcm && floats);
    EXPECT_EQ(pcm->bits, 16);
    // Two channels of 2 bytes each for 16-bit samples, and of 4 bytes each for float below.
    EXPECT_EQ(pcm->blockAlign, 4);
    EXPECT_EQ(floats->bits, 32);
    EXPECT_EQ(floats->blockAlign, 8);
    EXPECT_EQ(floats->format, Media::AudioFormat::IeeeFloat);
}

TEST_F(OutputJob, AFrameThatDoesNotRenderIsEmptyAndIsAskedAgainLater) {
    source->failFrame(7);
    const auto job = makeJob();
    // The fake's task returns without calling back, so the wait for the frame has to end without
    // an image.
    EXPECT_FALSE(job->getVideoFrame(7, DxgiFormat::B8G8R8X8Unorm, 1));
    EXPECT_FALSE(job->getAudioBlock(7, Media::AudioFormat::Pcm));
    settle();
    const int asked = source->framesAsked(7);
    EXPECT_GE(asked, 1);
    EXPECT_FALSE(job->getVideoFrame(7, DxgiFormat::B8G8R8X8Unorm, 1));
    // A failed frame must not stay in the cache as an empty entry, or this second call would be
    // answered without a new request. The fake counts a request before it queues the work, so the
    // count can be read right away.
    EXPECT_GT(source->framesAsked(7), asked);
}

// A wanted span of samples, given by its first sample and its count, and how many of them the job
// can deliver.
struct SamplesCase {
    const char* name;
    int rate, scale;
    std::int64_t first;
    int count;
    int delivered;
};

TEST_F(OutputJob, SamplesArePutTogetherAcrossBlocksAndStopAtTheEnd) {
    // From 1599, 4802 samples take the last one of block 0, all of blocks 1 to 3 and the first of
    // block 4: 1 + 4800 + 1. At 30000/1001 the blocks start at 0, 1602, 3203 and 4805, so their
    // lengths alternate and a fixed length would shift the samples. The 30 fps scene ends at
    // sample 48000, which leaves 100 from 47900. A start before 0 delivers nothing, not even the
    // part from 0 on.
    const std::vector<SamplesCase> cases = {
        {"inside one block", 30, 1, 100, 200, 200},
        {"across a boundary", 30, 1, 1500, 300, 300},
        {"across several blocks", 30, 1, 1599, 4802, 4802},
        {"blocks of uneven length", 30000, 1001, 1600, 6500, 6500},
        {"past the end", 30, 1, 47900, 500, 100},
        {"at the end", 30, 1, 48000, 10, 0},
        {"before the start", 30, 1, -5, 10, 0},
        {"nothing asked", 30, 1, 10, 0, 0},
        {"a negative count", 30, 1, 10, -4, 0},
    };
    for (const int tag : {Media::AudioFormat::Pcm, Media::AudioFormat::IeeeFloat}) {
        for (const auto& c : cases) {
            setScene(c.rate, c.scale, 29);
            const auto job = makeJob();
            Media::RawAudioBuffer target;
            job->getAudioSamples(target, c.first, c.count, tag);
            const std::string name = std::string(c.name) + " tag " + std::to_string(tag);
            ASSERT_EQ(target.sampleCount, c.delivered) << name;
            EXPECT_EQ(target.format, tag) << name;
            EXPECT_EQ(target.blockAlign, tag == 1 ? 4 : 8) << name;
            EXPECT_EQ(target.data.size(), std::uint32_t(c.delivered * target.blockAlign)) << name;
            // Room is kept for the full count asked for, even when fewer samples are delivered; a
            // negative count needs none.
            EXPECT_GE(target.data.capacity(), std::uint32_t(std::max(c.count, 0) * target.blockAlign)) << name;
            for (int i = 0; i < target.sampleCount; ++i) {
                // The expected value comes from the absolute sample index, so a sample lost or
                // repeated where two blocks meet fails here.
                const int expected = rampValue(c.first + i);
                if (tag == 1) {
                    const auto* samples = reinterpret_cast<const std::int16_t*>(target.data.data());
                    ASSERT_EQ(samples[2 * i], expected) << name << " sample " << i;
                    ASSERT_EQ(samples[2 * i + 1], -expected) << name << " sample " << i;
                } else {
                    const auto* samples = reinterpret_cast<const float*>(target.data.data());
                    ASSERT_EQ(samples[2 * i], float(expected) / 32768.0f) << name << " sample " << i;
                    ASSERT_EQ(samples[2 * i + 1], -float(expected) / 32768.0f) << name << " sample " << i;
                }
            }
        }
    }
}

TEST_F(OutputJob, SamplesStopBeforeABlockThatDidNotCome) {
    // Block 2 covers samples 3200 to 4799, in the middle of the span asked for below.
    source->failFrame(2);
    const auto job = makeJob();
    Media::RawAudioBuffer target;
    job->getAudioSamples(target, 1000, 6000, Media::AudioFormat::Pcm);
    // Block 0 gives 600 samples and block 1 gives 1600, 2200 in all. Blocks 3 and 4 would render,
    // but adding them after the gap would put their sound at the wrong time.
    EXPECT_EQ(target.sampleCount, 2 * 1600 - 1000);
}

struct ProgressCase {
    int done, total;
    std::int64_t elapsed;
    const char* text;
};

TEST(OutputProgress, TheTextShowsTheRemainingTimeOnceFifteenSecondsAndFramesHavePassed) {
    // 30 frames in 20 seconds are 1.50 fps, and the 270 left take 180 seconds. Both limits are
    // inclusive: 15 frames at 15000 ms show the time, while 14999 ms or 14 frames do not. A total
    // of 0 gives 0.00% and must not be divided by.
    const std::vector<ProgressCase> cases = {
        {30, 300, 20000, "10.00% (30/300) | RemainingTime 00:03:00 (1.50fps)"},
        {30, 300, 14999, "10.00% (30/300)"},
        {14, 300, 60000, "4.67% (14/300)"},
        {15, 300, 15000, "5.00% (15/300) | RemainingTime 00:04:45 (1.00fps)"},
        {0, 0, 0, "0.00% (0/0)"},
        {0, 0, 90000, "0.00% (0/0)"},
        {300, 300, 100000, "100.00% (300/300) | RemainingTime 00:00:00 (3.00fps)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Plugin::OutputFile::formatProgress(c.done, c.total, c.elapsed), c.text)
            << c.done << "/" << c.total << " at " << c.elapsed;
}

TEST_F(OutputJob, ProgressGoesToTheFooterWithTheBusyText) {
    const auto job = makeJob();
    // The elapsed time is the service's clock minus this tick. The journal's clock stands still,
    // so it is exactly 20000 ms and the text can be compared whole.
    job->progress.startTick = journal.clock - 20000;
    job->progress.done = 30;
    job->progress.total = 300;
    job->updateProgress();
    ASSERT_EQ(journal.footerDetails.size(), 1u);
    EXPECT_EQ(journal.footerDetails[0], "10.00% (30/300) | RemainingTime 00:03:00 (1.50fps)");
    EXPECT_EQ(journal.calls.back(), "footer ファイル出力中");
}

} // namespace
