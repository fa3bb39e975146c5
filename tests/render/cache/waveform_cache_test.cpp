// The waveform cache over hand-made WAV data: a fetch that never waits, the notification, the table
// of a file, the queue bound, and computations that give up when playback, file output or the
// shutdown flag interrupts them (and start again later).
#include "render/cache/waveform_cache.h"
#include "tests/captured_log.h"
#include "tests/render/cache/wave_input.h"

#include "foundation/event_service.h"
#include "foundation/ini_file.h"
#include "media/audio_analysis.h"
#include "render/cache/audio_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <latch>
#include <limits>
#include <string>

namespace {

using namespace AudioCacheTest;
using Waveform = std::shared_ptr<Media::WaveformBuffer>;

// A low rate keeps the data small: 2.5 s are 20000 frames, or 80000 bytes in 16-bit stereo.
constexpr int rate = 8000;

// 16-bit stereo of `seconds`, each frame's value from the function (both channels).
WaveFile wave(double seconds, const std::function<std::int16_t(int)>& value) {
    // Format, channels and bits keep the defaults of WaveFile, 16-bit stereo PCM, which is where
    // the 4 bytes per frame below come from. Zero seconds give a file with a rate but no samples.
    WaveFile file;
    file.rate = rate;
    const int frames = static_cast<int>(seconds * rate);
    file.data.resize(static_cast<std::size_t>(frames) * 4);
    for (int i = 0; i < frames; ++i) {
        const std::int16_t v = value(i);
        std::memcpy(file.data.data() + i * 4, &v, 2);
        std::memcpy(file.data.data() + i * 4 + 2, &v, 2);
    }
    return file;
}

// Answers a sample count of its own for some files (too long, or none).
class CountingInput : public WaveInput {
public:
    std::int64_t audioSampleCount(const std::string& name) override {
        // Replaces the count alone: the rate and the blocks still come from the entry in files, so
        // a short file can claim any length.
        if (auto it = counts.find(name); it != counts.end()) return it->second;
        return WaveInput::audioSampleCount(name);
    }
    std::map<std::string, std::int64_t> counts;
};

// The waveform cache gets references to the input, the audio cache, the settings and the closing
// flag. It is declared after them, so it is destroyed first, while they still exist.
class WaveformCacheTest : public ::testing::Test {
protected:
    WaveformCacheTest() {
        input.files["/w/silence.wav"] = wave(2.5, [](int) { return std::int16_t{0}; });
        input.files["/w/square.wav"] = wave(1.0, [](int i) { return std::int16_t(i % 2 ? 32767 : -32768); });
        for (const char* name : {"/w/a.wav", "/w/b.wav", "/w/c.wav", "/w/d.wav"})
            input.files[name] = wave(0.5, [](int i) { return std::int16_t(i * 7); });
        // Counts the notices delivered, which the tests compare with the number of waveforms that
        // were computed.
        events.cacheListeners.add([this] { ++ready; });
        waveforms.playing = [this] { return playing.load(); };
    }
    // The query is set by a free function and not on an object of the fixture, so one left by a
    // test would reach into the next test.
    ~WaveformCacheTest() override { Cache::setOutputJobQuery({}); }

    // The computation's outcome once the loader is done (it posts its notice after the put), with
    // the posted commands run.
    Waveform finish(const std::string& name) {
        // Null when the computation gave no waveform. After this call the loader is idle, so a
        // test may change the playing hook or the flags.
        auto result = waveforms.cache.waitFor({name, 0});
        waveforms.cache.waitLoads();
        events.dispatchPending();
        return result;
    }

    Event::EventService events;
    CountingInput input;
    System::IniFile mainIni;
    Cache::AudioCache audio{input, mainIni, nullptr};
    std::atomic<bool> closing{false};
    std::atomic<bool> playing{false};
    int ready = 0;
    Cache::WaveformCache waveforms{input, audio, mainIni, closing};
};

TEST_F(WaveformCacheTest, FirstFetchQueuesThenTheNotifiedWaveformIsServed) {
    EXPECT_EQ(Cache::getWaveform(waveforms, "/w/silence.wav", 0), nullptr);
    const auto computed = finish("/w/silence.wav");
    ASSERT_NE(computed, nullptr);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(Cache::getWaveform(waveforms, "/w/silence.wav", 0), computed);
    // A fetch answered from the cache posts no notice, so dispatching again leaves the count at 1.
    events.dispatchPending();
    EXPECT_EQ(ready, 1);
    // 2.5 s: three blocks, the last one partly filled.
    EXPECT_EQ(computed->getPointCount(), 384);
    // Two bytes per point, a minimum and a maximum: 3 blocks of 128 points are 384 points and 768
    // bytes.
    EXPECT_EQ(computed->getByteSize(), 768u);
    EXPECT_EQ(waveforms.cache.totalBytes(), 768u);
}

// Points are unsigned bytes with silence in the middle at 128; -32768 maps to 0 and 32767 to 255.
// The square changes sign at every sample, so each point spans both extremes. The silent file ends
// in the middle of a block, whose remainder must read 128 as well.
TEST_F(WaveformCacheTest, PointsOfSilenceAndOfAFullScaleSquare) {
    struct Case {
        const char* name;
        std::uint8_t min, max;
    };
    for (Case c : {Case{"/w/silence.wav", 128, 128}, Case{"/w/square.wav", 0, 255}}) {
        Cache::getWaveform(waveforms, c.name, 0);
        const auto table = finish(c.name);
        ASSERT_NE(table, nullptr) << c.name;
        for (int p = 0; p < table->getPointCount(); ++p) {
            ASSERT_EQ(table->getData()[p * 2], c.min) << c.name << " point " << p;
            ASSERT_EQ(table->getData()[p * 2 + 1], c.max) << c.name << " point " << p;
        }
    }
}

TEST_F(WaveformCacheTest, WithTwoQueuedAFurtherFetchQueuesNothing) {
    std::latch started(1), release(1);
    std::atomic<bool> first{true};
    // The first computation holds the loader until the test has filled the queue.
    waveforms.playing = [&] {
        // Only the first call stops here; later calls and later computations pass straight
        // through.
        if (first.exchange(false)) {
            started.count_down();
            release.wait();
        }
        return false;
    };
    Cache::getWaveform(waveforms, "/w/a.wav", 0);
    // Waits until the loader has taken a.wav out of the queue. Without this, a.wav could still
    // hold one of the two places and the count below would depend on timing.
    started.wait();
    Cache::getWaveform(waveforms, "/w/b.wav", 0);
    Cache::getWaveform(waveforms, "/w/c.wav", 0);
    EXPECT_EQ(waveforms.cache.queuedTasks(), 2);
    Cache::getWaveform(waveforms, "/w/d.wav", 0);
    // The fetch of d.wav was dropped, not postponed: it takes a new fetch after the queue has
    // drained to compute it.
    EXPECT_FALSE(waveforms.cache.isPending({"/w/d.wav", 0}));
    release.count_down();
    for (const char* name : {"/w/a.wav", "/w/b.wav", "/w/c.wav"}) EXPECT_NE(finish(name), nullptr) << name;
    EXPECT_EQ(ready, 3);
    EXPECT_EQ(Cache::getWaveform(waveforms, "/w/d.wav", 0), nullptr); // queued now
    EXPECT_NE(finish("/w/d.wav"), nullptr);
}

TEST_F(WaveformCacheTest, AnInterruptedComputationStoresNothingAndRunsAgainLater) {
    // Each entry switches one reason to give up on or off. File output goes through the global
    // query, the others through the fixture's flags.
    const std::pair<const char*, std::function<void(bool)>> interruptions[] = {
        {"playback", [this](bool on) { playing = on; }},
        {"shutdown", [this](bool on) { closing = on; }},
        {"file output", [](bool on) { Cache::setOutputJobQuery([on] { return on; }); }},
    };
    for (const auto& [name, interrupt] : interruptions) {
        // Each round needs an empty cache, because the round before ended with the waveform stored
        // and the fetch would be served from it.
        waveforms.cache.clear();
        ready = 0;
        // Once the first block has been read, the computation may no longer run.
        const auto previous = waveforms.playing;
        waveforms.playing = [&, interrupt = interrupt] {
            if (input.reads("/w/silence.wav", 0) > 0) interrupt(true);
            // For shutdown and file output this stays false, so the computation has to notice
            // those two by itself.
            return playing.load();
        };
        Cache::getWaveform(waveforms, "/w/silence.wav", 0);
        EXPECT_EQ(finish("/w/silence.wav"), nullptr) << name;
        EXPECT_EQ(ready, 0) << name;
        EXPECT_TRUE(waveforms.cache.storedKeys().empty()) << name;
        // The old hook comes back before the interruption is switched off; the hook above would
        // switch it on again at its next call.
        waveforms.playing = previous;
        interrupt(false);
        // Null again because the interrupted run stored nothing; this fetch queues the computation
        // anew.
        EXPECT_EQ(Cache::getWaveform(waveforms, "/w/silence.wav", 0), nullptr) << name;
        EXPECT_NE(finish("/w/silence.wav"), nullptr) << name;
        EXPECT_EQ(ready, 1) << name;
    }
}

TEST_F(WaveformCacheTest, FilesWithoutUsableAudioGiveNoWaveform) {
    TestSupport::CapturedLog log;
    input.files["/w/empty.wav"] = wave(0, [](int) { return std::int16_t{0}; });
    input.files["/w/endless.wav"] = wave(0.1, [](int) { return std::int16_t{0}; });
    // About 4.6e18 samples, which at 8000 per second is far more one-second blocks than an int can
    // number.
    input.counts["/w/endless.wav"] = std::numeric_limits<std::int64_t>::max() / 2;
    for (const char* name : {"/w/missing.wav", "/w/empty.wav", "/w/endless.wav"}) {
        Cache::getWaveform(waveforms, name, 0);
        EXPECT_EQ(finish(name), nullptr) << name;
    }
    EXPECT_EQ(ready, 0);
    // All three files end without a waveform and without a notice, but only two of them are worth
    // a warning.
    EXPECT_EQ(log.find("WARN", "Cache::loadWaveform").size(), 2u);
}

TEST_F(WaveformCacheTest, TheSizeLivesInTheCacheGroup) {
    EXPECT_EQ(waveforms.cache.limit(), 64u * 1048576);
    EXPECT_EQ(waveforms.cache.queueBound(), 2);
    // The setting is in megabytes and is read when a cache is constructed, hence the second cache
    // here: 3 becomes 3 * 1048576 bytes.
    mainIni.getOrCreateValue("Cache", "WaveformCacheSize").text = "3";
    {
        Cache::WaveformCache other(input, audio, mainIni, closing);
        EXPECT_EQ(other.cache.limit(), 3u * 1048576);
        other.setCacheSize(5);
    }
    // Checked after the second cache is gone, so the new size must be in the settings by then at
    // the latest.
    EXPECT_EQ(mainIni.getSection("Cache").findValue("WaveformCacheSize").text, "5");
}

} // namespace
