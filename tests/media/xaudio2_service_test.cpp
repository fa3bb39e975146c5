// The audio output over SDL's disk and dummy drivers (no sound card needed) and over a voice double
// for the bookkeeping of the block list.
#include "media/xaudio2_service.h"
#include "platform/audio/sdl_voice.h"
#include "tests/captured_log.h"
#include "tests/media/disk_audio.h"
#include "tests/media/voice_double.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using DiskAudio::AudioDriver;
using DiskAudio::readFloats;
using Media::XAudio2Service;
using VoiceDouble::DoubleEngine;
using VoiceDouble::VoiceLog;

// Copies the samples into a buffer of their own, four bytes to a float: the 1400 samples of a
// block in the first test make 5600 bytes.
std::unique_ptr<System::AlignedBuffer> block(const std::vector<float>& samples) {
    auto buffer = std::make_unique<System::AlignedBuffer>();
    buffer->allocMemory(static_cast<std::uint32_t>(samples.size() * sizeof(float)));
    std::memcpy(buffer->data(), samples.data(), samples.size() * sizeof(float));
    return buffer;
}

// A block whose contents are not set here. It suits the tests that count blocks and bytes and
// never compare samples.
std::unique_ptr<System::AlignedBuffer> bytes(std::uint32_t size) {
    auto buffer = std::make_unique<System::AlignedBuffer>();
    buffer->allocMemory(size);
    return buffer;
}

// The expected samples are collected while the blocks are submitted, then looked for in the raw
// file that the disk driver wrote.
TEST(XAudio2ServiceTest, BlocksReachTheDeviceInOrderScaledByTheVolume) {
    const TestSupport::TempDir temp;
    const auto file = temp.path() / "played.raw";
    AudioDriver driver("disk", file.string());
    std::vector<float> expected;
    {
        // The service lives only in this inner scope, so it is destroyed before the file is read
        // back.
        XAudio2Service service;
        service.createPlayer(48000);
        ASSERT_TRUE(service.hasVoice());
        service.setVolume(37);
        for (int b = 0; b < 3; ++b) {
            std::vector<float> samples(2 * 700);
            // Both factors start at 1, so no sample is 0 and the first non-zero value in the file
            // marks the start of the first block. The values run from 0.001 to 4.2 (0.001 x 1400 x
            // 3), and each block climbs at its own slope, so swapped blocks would not match.
            for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.001f * float(i + 1) * float(b + 1);
            // The later comparison is exact, so the product is taken in float; a double product
            // could round to another last bit.
            for (float s : samples) expected.push_back(s * 0.37f);
            service.submitBuffer(block(samples));
        }
        // play() has not been called yet, so no block is finished and all three are still listed.
        EXPECT_EQ(service.getQueuedBufferCount(), 3u);
        service.play();
        // The disk driver plays in real time; a few buffers of it are well under a second.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The deadline turns a device that never drains into a failed expectation below instead of
        // an endless loop.
        while (service.getVoiceQueuedBuffers() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(service.getVoiceQueuedBuffers(), 0u);
        // Cuts the list down to the number of blocks the voice still holds, here 0, and the byte
        // total goes down with it.
        service.releaseFinishedBuffers();
        EXPECT_EQ(service.getQueuedBufferCount(), 0u);
        EXPECT_EQ(service.getQueuedByteTotal(), 0u);
    }
    auto played = readFloats(file);
    // Silence while paused, then the blocks without a gap, then silence again.
    auto first = std::find_if(played.begin(), played.end(), [](float s) { return s != 0.0f; });
    // std::equal below reads 4200 values from first on without knowing where the file's samples
    // end, so a shorter recording has to end the test here.
    ASSERT_GE(played.end() - first, static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), first));
    // Looks at what follows the 4200 expected values: a block played twice would leave non-zero
    // samples here.
    EXPECT_TRUE(std::all_of(first + static_cast<std::ptrdiff_t>(expected.size()), played.end(),
                            [](float s) { return s == 0.0f; }));
}

TEST(XAudio2ServiceTest, VolumeIsClampedToWholePercent) {
    struct Case {
        int percent;
        float volume;
    };
    // 150 and -5 lie outside 0 to 100 and come out as the nearest end, 1 and 0. The values between
    // are divided by 100.
    for (Case c : {Case{150, 1.0f}, Case{100, 1.0f}, Case{37, 0.37f}, Case{0, 0.0f}, Case{-5, 0.0f}}) {
        // Each case needs a fresh log, whose volume starts at -1 again. It is declared before the
        // service because the engine and voice keep a reference to it and must be gone first.
        VoiceLog log;
        XAudio2Service service(std::make_unique<DoubleEngine>(log));
        service.setVolume(50); // no voice yet: nothing
        // -1 is the log's starting value and no clamped volume can equal it, so finding it here
        // shows that nothing reached a voice.
        EXPECT_EQ(log.volume, -1.0f);
        service.createPlayer(48000);
        service.setVolume(c.percent);
        EXPECT_EQ(log.volume, c.volume) << c.percent;
    }
}

TEST(XAudio2ServiceTest, AMissingDriverLeavesPlaybackSilentAndIsTriedAgain) {
    TestSupport::CapturedLog log;
    // Declared outside the block below, so that the second attempt runs on the same service that
    // failed the first time.
    XAudio2Service service;
    {
        AudioDriver driver("nonexistent");
        service.createPlayer(48000);
        EXPECT_FALSE(service.hasVoice());
        EXPECT_EQ(log.texts("WARN"), std::vector<std::string>{"audio player initialize failed."});
        EXPECT_TRUE(log.contains("SDL_InitSubSystem"));
        // Without a voice a submitted block is dropped and not listed, as nothing would ever
        // finish it.
        service.submitBuffer(bytes(64));
        EXPECT_EQ(service.getQueuedBufferCount(), 0u);
        EXPECT_EQ(service.getQueuedByteTotal(), 0u);
        service.play();
        EXPECT_TRUE(log.texts("INFO").empty());
    }
    AudioDriver driver("dummy");
    // The same rate as in the failed attempt: a failure must not count as an open player, or this
    // call would do nothing.
    service.createPlayer(48000);
    EXPECT_TRUE(service.hasVoice());
    // Still the one warning from the first attempt; the successful one adds none.
    EXPECT_EQ(log.texts("WARN").size(), 1u);
}

TEST(XAudio2ServiceTest, PlayAndStopLogOncePerChange) {
    TestSupport::CapturedLog log;
    AudioDriver driver("dummy");
    XAudio2Service service;
    service.stop();
    service.play(); // no voice: nothing
    EXPECT_TRUE(log.find("INFO").empty());
    service.createPlayer(44100);
    service.play();
    service.play();
    service.stop();
    service.stop();
    EXPECT_EQ(log.find("INFO", "Media::XAudio2Service::play").size(), 1u);
    EXPECT_EQ(log.find("INFO", "Media::XAudio2Service::stop").size(), 1u);
    // Four calls with a voice leave two lines, in this order. The repeated play and the repeated
    // stop are silent, as were the calls before createPlayer.
    EXPECT_EQ(log.texts("INFO"), (std::vector<std::string>{"start audio player", "stop audio player"}));
}

TEST(XAudio2ServiceTest, ARateChangeReopensTheOneDeviceAndTheSameRateDoesNothing) {
    AudioDriver driver("dummy");
    XAudio2Service service;
    service.createPlayer(48000);
    // The cast gives access to the rate and the open count of the SDL voice, and fails if the
    // default engine makes another kind.
    auto* voice = dynamic_cast<Audio::SdlVoice*>(service.voice());
    ASSERT_NE(voice, nullptr);
    service.submitBuffer(bytes(800));
    // The first call changes the rate and reopens the device; the second finds 44100 already set.
    service.createPlayer(44100);
    service.createPlayer(44100);
    EXPECT_EQ(service.voice(), voice);
    EXPECT_EQ(voice->sampleRate(), 44100u);
    EXPECT_EQ(service.getSampleRate(), 44100u);
    // One opening for 48000 and one for 44100; a third would mean that the repeated rate had
    // reopened the device.
    EXPECT_EQ(voice->openCount(), 2);
    // The list and its counts survive the reopening.
    EXPECT_EQ(service.getQueuedBufferCount(), 1u);
    EXPECT_EQ(service.getQueuedByteTotal(), 800u);
}

TEST(XAudio2ServiceTest, ClearBufferWithoutAVoiceEmptiesTheList) {
    XAudio2Service service;
    // pushBuffer lists a block even without a voice, where submitBuffer would drop it, so the list
    // can be filled here.
    service.pushBuffer(bytes(100));
    service.pushBuffer(bytes(60));
    EXPECT_EQ(service.getQueuedByteTotal(), 160u);
    service.clearBuffer();
    EXPECT_EQ(service.getQueuedBufferCount(), 0u);
    EXPECT_EQ(service.getQueuedByteTotal(), 0u);
}

TEST(XAudio2ServiceTest, ClearBufferLetsTheVoiceGoBeforeFreeingTheBlocks) {
    VoiceLog log;
    XAudio2Service service(std::make_unique<DoubleEngine>(log));
    // Lets the log read the service's block count at the moment of the flush. Where this pointer
    // stays null, the flush records 0.
    log.service = &service;
    service.createPlayer(48000);
    service.submitBuffer(bytes(32));
    service.submitBuffer(bytes(32));
    service.clearBuffer();
    EXPECT_EQ(log.flushes, 1);
    EXPECT_EQ(log.listedAtFlush, 2u); // still allocated while the voice lets go
    EXPECT_EQ(service.getQueuedBufferCount(), 0u);
}

TEST(XAudio2ServiceTest, FinishedBlocksAreFreedOldestFirst) {
    VoiceLog log;
    XAudio2Service service(std::make_unique<DoubleEngine>(log));
    service.createPlayer(48000);
    // Five different sizes let the byte total tell which blocks are left, not only how many.
    for (std::uint32_t size : {100u, 200u, 300u, 400u, 500u}) service.pushBuffer(bytes(size));
    log.unfinished = 2;
    service.releaseFinishedBuffers();
    EXPECT_EQ(service.getQueuedBufferCount(), 2u);
    // 400 + 500: the two newest blocks remain. Freeing from the other end would leave 100 + 200 =
    // 300.
    EXPECT_EQ(service.getQueuedByteTotal(), 900u);
    // A submission first frees what the voice finished.
    log.unfinished = 0;
    // The voice reports 0 unfinished, so the 400 and 500 byte blocks go first and only then is the
    // new one listed. In the other order the new block could be freed while the voice still needs
    // it.
    service.submitBuffer(bytes(64));
    EXPECT_EQ(service.getQueuedBufferCount(), 1u);
    EXPECT_EQ(service.getQueuedByteTotal(), 64u);
}

} // namespace
