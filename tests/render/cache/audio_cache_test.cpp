// The audio block cache over WAV files made by ffmpeg and scenes rendered by a recording renderer:
// where an output sample falls in the source, the box filter at any speed and rate, block
// crossing, playing backwards, the end of a file, preloading, one load per block, failures that
// leave silence and nobody waiting, the scene listener and the "Cache" group.
#include "render/cache/audio_cache.h"
#include "tests/captured_log.h"
#include "tests/render/cache/wave_input.h"

#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/ini_file.h"
#include "media/audio_buffer.h"
#include "model/project.h"
#include "model/scene.h"
#include "render/cache/cache_service.h"
#include "render/cache/scene_file_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace AudioCacheTest;
using Block = std::shared_ptr<Media::AudioBuffer>;
using Result = std::unique_ptr<Media::AudioBuffer>;

// Polls the condition for at most ten seconds and gives false on timeout, so a wait that never
// ends shows up as a failed ASSERT. The condition is tested before the clock, so one that already
// holds returns true at once.
template <typename Condition>
bool waitUntil(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
        if (std::chrono::steady_clock::now() > until)
            return false;
        else
            std::this_thread::yield();
    return true;
}

// One call of createSceneAudioBlock as the fixture saw it. The callback is kept so that a test can
// answer the block later, with samples or with nullptr for a failed render.
struct SceneRequest {
    int scene;
    int block;
    Cache::SceneAudio::Callback callback;
};

class AudioCacheTest : public ::testing::Test {
protected:
    // The files are made once for the whole suite. In the ramps each sample differs from its
    // neighbour and the right channel has another slope and sign, so a shift by one sample or
    // swapped channels shows. At 48000 and 2 s the left ramp ends at 95999/200000, about 0.48.
    static void SetUpTestSuite() {
        files = new std::map<std::string, WaveFile>{
            {"/m/ramp48.wav", readWaveFile(makeWave("ramp48.wav", "pcm_f32le", 48000, 2, "n/200000|-n/300000"))},
            {"/m/ramp24.wav", readWaveFile(makeWave("ramp24.wav", "pcm_f32le", 24000, 2, "n/100000|-n/150000"))},
            {"/m/mono.wav", readWaveFile(makeWave("mono.wav", "pcm_f32le", 48000, 1.5, "n/200000"))},
            {"/m/dc.wav", readWaveFile(makeWave("dc.wav", "pcm_s16le", 48000, 2, "0.25|-0.5"))},
        };
    }
    static void TearDownTestSuite() {
        delete files;
        files = nullptr;
    }
    // Each test gets its own copy of the file table and may change it. The bad file has the same
    // data as dc.wav, so what sets it apart is its entry in the failing set.
    void SetUp() override {
        input.files = *files;
        input.files["/m/bad.wav"] = files->at("/m/dc.wav");
        input.failing.insert("/m/bad.wav");
        project.getScene(0);
        project.getScene(2)->audioRate = 48000;
        project.getScene(3)->audioRate = 44100;
    }

    // The lambdas hold this, so a cache built from them must be gone before the fixture is. The
    // caches are locals of the tests, which ensures that.
    Cache::SceneAudio scenes() {
        Cache::SceneAudio audio;
        audio.findScene = [this](std::string_view name) { return Cache::findSceneOfFileName(project, name); };
        audio.createSceneAudioBlock = [this](Edit::Scene& scene, int block, Cache::SceneAudio::Callback callback) {
            // Recorded before it is answered, so an unanswered block counts as a request too. With
            // answerScenes false the block stays pending until a test calls the kept callback.
            requests.push_back({scene.number, block, callback});
            if (answerScenes) callback(sceneBlock(scene.audioRate, block));
        };
        return audio;
    }
    // Block b of a scene: every sample b + 1.
    static Block sceneBlock(int rate, int block) {
        // A block is one second of sound, hence as many samples as the rate.
        auto result = std::make_shared<Media::AudioBuffer>();
        result->resize(rate, 2);
        std::fill_n(result->getChannelBuffer(0), rate, float(block + 1));
        std::fill_n(result->getChannelBuffer(1), rate, float(block + 1));
        return result;
    }
    std::unique_ptr<Cache::AudioCache> makeCache() {
        return std::make_unique<Cache::AudioCache>(input, ini, &events, scenes());
    }
    // Adds the comparison as 0 or 1: && binds looser than ==, and += looser than both.
    int sceneRequests(int scene, int block) const {
        int n = 0;
        for (const auto& r : requests) n += r.scene == scene && r.block == block;
        return n;
    }

    // The fetch of a file at the scene rate of 48000.
    Result fetch(Cache::AudioCache& cache, const std::string& name, std::int64_t position, std::uint32_t count,
                 double speed = 1.0, double offset = 0.0, std::uint32_t rate = 48000) {
        // The cache takes offset before speed, while this helper takes speed first because more
        // tests set it. The literal 0 is the track.
        return Cache::getAudioBuffer(cache, name, 0, {position, rate}, count, offset, speed);
    }
    // Both channels as one pair, so a single comparison checks them together.
    static std::pair<float, float> at(const Media::AudioBuffer& block, int i) {
        return {block.getChannelBuffer(0)[i], block.getChannelBuffer(1)[i]};
    }
    // The expected value comes straight from the wave reader and not through the cache.
    static std::pair<float, float> source(const std::string& name, std::int64_t i) {
        const auto& file = files->at(name);
        return {file.sample(0, i), file.sample(1, i)};
    }

    // Static, since SetUpTestSuite runs without a fixture object; each test's SetUp copies from
    // it.
    static inline std::map<std::string, WaveFile>* files = nullptr;
    WaveInput input;
    Edit::Project project;
    System::IniFile ini;
    Event::EventService events;
    std::vector<SceneRequest> requests;
    bool answerScenes = true;
};

// A position counted in unit steps per second and where it should fall in a source of the given
// rate. The fraction is in 1/unit of a source sample, and step is how many such parts one output
// sample advances: the rate times the speed without its sign, rounded.
struct PositionCase {
    std::int64_t position;
    std::uint32_t unit, rate;
    double offset, speed;
    std::int32_t block;
    std::uint32_t index, fraction, step;
};

// Works in whole numbers: position times step is divided by unit, the quotient is the source
// sample and the rest the fraction. Position 3 at unit 48000 and rate 24000 gives 72000, that is
// sample 1 and rest 24000. The sample is then split by the block length: 50000 at rate 48000 is
// block 1, index 2000.
TEST_F(AudioCacheTest, APositionFallsOnABlockSampleAndFractionByIntegerSteps) {
    const PositionCase cases[] = {
        {0, 48000, 48000, 0.0, 1.0, 0, 0, 0, 48000},
        {50000, 48000, 48000, 0.0, 1.0, 1, 2000, 0, 48000},
        {3, 48000, 24000, 0.0, 1.0, 0, 1, 24000, 24000}, // half a source sample each
        {5, 48000, 44100, 0.0, 1.0, 0, 4, 28500, 44100}, // 5 x 44100 = 220500 units
        {100, 48000, 48000, 0.0, 2.0, 0, 200, 0, 96000},
        {100, 48000, 48000, 0.0, -1.0, 0, 100, 0, 48000}, // backwards walks the same span
        {100, 48000, 48000, 0.0, 1.00001, 0, 100, 0, 48000}, // 48000.48 rounds to 48000
        {100, 48000, 2, 0.0, 1.25, 0, 0, 300, 3}, // 2.5 rounds away from zero
        {100, 48000, 2, 0.0, -1.25, 0, 0, 300, 3},
        {0, 48000, 48000, 0.0, 0.0, 0, 0, 0, 0},
        {0, 48000, 48000, 1.5, 1.0, 1, 24000, 0, 48000}, // an offset of 1.5 s
        {100, 48000, 48000, -5.0, 1.0, 0, 0, 0, 48000}, // before the start: the first sample
        {-10, 48000, 48000, 0.0, 1.0, 0, 0, 0, 48000}, // never before the first sample
        {0, 44100, 48000, 0.00001, 1.0, 0, 0, 21168, 48000}, // h = 44100 x 48000 x 0.00001 = 21168
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " speed " << c.speed << " offset " << c.offset);
        const auto p = Cache::getAudioBlockPosition(c.position, c.unit, c.rate, c.offset, c.speed);
        EXPECT_EQ(p.block, c.block);
        EXPECT_EQ(p.index, c.index);
        EXPECT_EQ(p.fraction, c.fraction);
        EXPECT_EQ(p.step, c.step);
        // These two hold for every case: the unit is handed through, and a block is as long as the
        // source rate, one second.
        EXPECT_EQ(p.unit, c.unit);
        EXPECT_EQ(p.blockLength, c.rate);
    }
}

// A start and a length at 48000, with the output sample number equal to the source sample number.
struct CopyCase {
    std::int64_t position;
    std::uint32_t count;
};

// Compared without tolerance, because a float source at speed 1 must come through unchanged. The
// case at 47990 takes 10 samples from block 0 and 991 from block 1; the one at 95999 starts on the
// last sample of block 1.
TEST_F(AudioCacheTest, AtSpeedOneAndEqualRatesTheResultIsACopyFromTheMappedSample) {
    auto cache = makeCache();
    // Counts that are not whole groups of 8; starts inside a block and across block boundaries.
    const CopyCase cases[] = {{0, 13}, {1000, 1001}, {47990, 1001}, {95999, 13}, {47000, 48000 + 1001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " + " << c.count);
        auto result = fetch(*cache, "/m/ramp48.wav", c.position, c.count);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->getChannelCount(), 2);
        ASSERT_EQ(result->getSampleCount(), int(c.count));
        for (std::uint32_t j = 0; j < c.count; ++j)
            ASSERT_EQ(at(*result, j), source("/m/ramp48.wav", c.position + j)) << "sample " << j;
    }
}

TEST_F(AudioCacheTest, ASlowerSourceRepeatsEachSampleAndDoubleSpeedAveragesPairs) {
    auto cache = makeCache();
    // The second start puts a block boundary early in the run: with the 24000 file, output 47995
    // is source sample 23997 and output 48000 is sample 24000, the first of block 1.
    for (std::int64_t position : {0, 47995}) {
        SCOPED_TRACE(position);
        // The step is 24000 of 48000 units, half a source sample, so two neighbouring outputs
        // share one. The integer division by 2 also covers the odd start, which begins in the
        // second half of sample 23997.
        auto slower = fetch(*cache, "/m/ramp24.wav", position, 1001);
        for (int j = 0; j < 1001; ++j)
            ASSERT_EQ(at(*slower, j), source("/m/ramp24.wav", (position + j) / 2)) << "sample " << j;

        auto faster = fetch(*cache, "/m/ramp48.wav", position, 1001, 2.0);
        for (int j = 0; j < 1001; ++j) {
            const auto first = source("/m/ramp48.wav", 2 * (position + j));
            const auto second = source("/m/ramp48.wav", 2 * (position + j) + 1);
            // Each output spans two source samples, so each has the weight 0.5. Halving these
            // floats is exact and only the sum is rounded, which is why exact equality can be
            // asked for.
            ASSERT_EQ(at(*faster, j), std::make_pair(first.first * 0.5f + second.first * 0.5f,
                                                     first.second * 0.5f + second.second * 0.5f))
                << "sample " << j;
        }
    }
}

// Backwards covers the same source span as forwards and turns it round: for 1001 samples from
// 47500, output 0 is source 48500 and output 1000 is source 47500. The span crosses the boundary
// at 48000, so the order must hold over two blocks.
TEST_F(AudioCacheTest, BackwardsTheSpanIsReversedAndAtSpeedZeroItIsSilent) {
    auto cache = makeCache();
    auto backwards = fetch(*cache, "/m/ramp48.wav", 47500, 1001, -1.0);
    for (int j = 0; j < 1001; ++j)
        ASSERT_EQ(at(*backwards, j), source("/m/ramp48.wav", 47500 + 1000 - j)) << "sample " << j;

    // A step of 0 covers no source at all, yet the caller still gets a buffer of the full length.
    auto still = fetch(*cache, "/m/ramp48.wav", 47500, 1001, 0.0);
    ASSERT_EQ(still->getSampleCount(), 1001);
    for (int j = 0; j < 1001; ++j) ASSERT_EQ(at(*still, j), std::make_pair(0.0f, 0.0f));
}

TEST_F(AudioCacheTest, AMonoSourceGivesTwoEqualChannels) {
    auto cache = makeCache();
    // Starts 10 samples before the boundary at 48000, so the second channel is checked in both
    // blocks.
    auto result = fetch(*cache, "/m/mono.wav", 47990, 13);
    ASSERT_EQ(result->getChannelCount(), 2);
    for (int j = 0; j < 13; ++j) {
        const float expected = files->at("/m/mono.wav").sample(0, 47990 + j);
        ASSERT_EQ(at(*result, j), std::make_pair(expected, expected));
    }
}

TEST_F(AudioCacheTest, PastTheEndTheAvailableSamplesAreFollowedBySilence) {
    auto cache = makeCache();
    // The file holds two whole blocks; block 2 does not exist.
    auto result = fetch(*cache, "/m/dc.wav", 95500, 1001);
    // 96000 - 95500 leaves 500 samples of the file, and the other 501 must be zero.
    for (int j = 0; j < 1001; ++j)
        ASSERT_EQ(at(*result, j), j < 500 ? std::make_pair(0.25f, -0.5f) : std::make_pair(0.0f, 0.0f)) << j;
    // Backwards, what was produced is reversed and the rest stays silent.
    auto backwards = fetch(*cache, "/m/ramp48.wav", 95500, 1001, -1.0);
    // Only the 500 samples produced are turned round: output 0 is source 95999 and output 499 is
    // source 95500. Reversing the whole buffer would put the silence first.
    for (int j = 0; j < 1001; ++j)
        ASSERT_EQ(at(*backwards, j), j < 500 ? source("/m/ramp48.wav", 95999 - j) : std::make_pair(0.0f, 0.0f)) << j;
    // A block that ends inside the file's last second is silent past the end.
    auto mono = fetch(*cache, "/m/mono.wav", 71990, 20);
    // The file has 1.5 x 48000 = 72000 samples, so block 1 exists but only half of it is sound.
    // Output 9 is source 71999, the last one, and output 10 is the first past the end.
    EXPECT_EQ(mono->getChannelBuffer(0)[9], files->at("/m/mono.wav").sample(0, 71999));
    EXPECT_EQ(mono->getChannelBuffer(1)[10], 0.0f);
}

TEST_F(AudioCacheTest, AnOffsetMovesTheStartAndNeverBeforeTheFirstSample) {
    auto cache = makeCache();
    // Five seconds back from position 100 lies before the file. The start is moved to sample 0 and
    // no silence is put in front.
    auto before = fetch(*cache, "/m/ramp48.wav", 100, 13, 1.0, -5.0);
    for (int j = 0; j < 13; ++j) ASSERT_EQ(at(*before, j), source("/m/ramp48.wav", j));
    // Half a second at 48000 is 24000 samples.
    auto later = fetch(*cache, "/m/ramp48.wav", 0, 13, 1.0, 0.5);
    for (int j = 0; j < 13; ++j) ASSERT_EQ(at(*later, j), source("/m/ramp48.wav", 24000 + j));
}

TEST_F(AudioCacheTest, UnknownSourcesGiveNothingAndNoSamplesGiveAnEmptyStereoBlock) {
    auto cache = makeCache();
    EXPECT_EQ(fetch(*cache, "/m/missing.wav", 0, 13), nullptr);
    EXPECT_EQ(fetch(*cache, "*7", 0, 13), nullptr); // no such scene
    // The rate of a scene comes from its audioRate, that of a file from the file itself.
    EXPECT_EQ(Cache::getSourceAudioRate(*cache, "*3"), 44100u);
    EXPECT_EQ(Cache::getSourceAudioRate(*cache, "/m/ramp24.wav"), 24000u);
    // A known source with a count of zero is no failure: the buffer exists and has two channels,
    // unlike the nullptr of an unknown source.
    auto empty = fetch(*cache, "/m/ramp48.wav", 0, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getChannelCount(), 2);
    EXPECT_EQ(empty->getSampleCount(), 0);
    Cache::preloadAudio(*cache, "/m/missing.wav", 0, {0, 48000}, 13, 0, 1);
    // Covers all the calls above: neither the unknown names, the rate queries nor the empty fetch
    // read a block.
    EXPECT_EQ(input.totalReads(), 0);
    // A track above 50 is refused by the input side.
    EXPECT_THROW(Cache::getAudioBuffer(*cache, "/m/ramp48.wav", 51, {0, 48000}, 13, 0, 1), System::Exception);
}

// The position just after the range counts as well: 47000 + 1000 needs only samples up to 47999,
// but it ends at 48000, so block 1 is loaded too. The case from 46000 ends at 47000 and stays in
// block 0.
TEST_F(AudioCacheTest, APreloadAsksForEveryBlockOfTheRangeAndTheNextOneOnABoundary) {
    struct Case {
        std::int64_t position;
        std::uint32_t count;
        double speed;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {46000, 1000, 1.0, {0}},
        {47000, 1000, 1.0, {0, 1}}, // ends on the boundary
        {23500, 1000, 2.0, {0, 1}}, // source samples 47000 to 49000
        {47000, 1000, -1.0, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " + " << c.count << " at " << c.speed);
        // A new cache for each case, otherwise blocks of the case before would be among the stored
        // keys.
        auto cache = makeCache();
        Cache::preloadAudio(*cache, "/m/ramp48.wav", 0, {c.position, 48000}, c.count, 0.0, c.speed);
        // The loads run on another thread, so the result has to be waited for. A block too many or
        // too few keeps the sizes unequal and fails here on the timeout.
        ASSERT_TRUE(waitUntil([&] {
            return cache->store().queuedTasks() == 0 && cache->store().storedKeys().size() == c.blocks.size();
        }));
        std::vector<int> stored;
        for (const auto& key : cache->store().storedKeys()) stored.push_back(key.index);
        // The order of the stored keys is not relied on.
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, c.blocks);
    }
}

// Positions 100 and 200 both lie in block 0, so the two fetches want the same key.
TEST_F(AudioCacheTest, TwoThreadsAskingForOneBlockShareOneLoad) {
    auto cache = makeCache();
    std::latch gate(1);
    // Set before the threads start, so the first read already meets the gate.
    input.gate = &gate;
    auto first = std::async(std::launch::async, [&] { return fetch(*cache, "/m/ramp48.wav", 100, 13); });
    auto second = std::async(std::launch::async, [&] { return fetch(*cache, "/m/ramp48.wav", 200, 13); });
    // The gate opens only when both callers are waiting. Opened earlier, the second might find the
    // block already stored, and the single read would say nothing about a shared load.
    ASSERT_TRUE(waitUntil([&] { return cache->store().waitingCallers({"/m/ramp48.wav", 0}) == 2; }));
    gate.count_down();
    auto a = first.get();
    auto b = second.get();
    EXPECT_EQ(input.reads("/m/ramp48.wav", 0), 1);
    EXPECT_EQ(at(*a, 0), source("/m/ramp48.wav", 100));
    EXPECT_EQ(at(*b, 0), source("/m/ramp48.wav", 200));
    // One block is 2 channels x 48000 samples x 4 bytes = 384000 bytes, so it is also stored only
    // once.
    EXPECT_EQ(cache->store().totalBytes(), 2u * 48000 * 4);
}

// A read that fails still gives a buffer of the asked length, so the caller plays silence. The
// failure is not remembered: each request tries the read again and logs again.
TEST_F(AudioCacheTest, ASourceFailingOnEveryBlockGivesSilenceAndAnErrorLineEachTime) {
    auto cache = makeCache();
    TestSupport::CapturedLog captured;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto result = fetch(*cache, "/m/bad.wav", 0, 1001);
        ASSERT_TRUE(result);
        for (int j = 0; j < 1001; ++j) ASSERT_EQ(at(*result, j), std::make_pair(0.0f, 0.0f));
    }
    // Nothing stored: the next request read again.
    EXPECT_EQ(input.reads("/m/bad.wav", 0), 2);
    EXPECT_TRUE(cache->store().storedKeys().empty());
    const auto errors = captured.find("ERROR", "Cache::loadAudioBlock");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].text.find("read failed."), std::string::npos);
    // The cache goes on with other files.
    EXPECT_EQ(at(*fetch(*cache, "/m/dc.wav", 0, 13), 12), std::make_pair(0.25f, -0.5f));
}

TEST_F(AudioCacheTest, SceneBlocksRenderOncePerBlockAndAreSharedFromTheStore) {
    auto cache = makeCache();
    // A fetch before the preload asks for no render and leaves nothing pending.
    auto early = fetch(*cache, "*2", 0, 13);
    ASSERT_TRUE(early);
    EXPECT_EQ(at(*early, 0), std::make_pair(0.0f, 0.0f));
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(cache->store().isPending({"*2", 0}));

    // Samples 47500 to 48500 and 47600 to 48600 both need blocks 0 and 1. The first preload
    // renders them and the second finds them stored.
    Cache::preloadAudio(*cache, "*2", 0, {47500, 48000}, 1001, 0.0, 1.0);
    Cache::preloadAudio(*cache, "*2", 0, {47600, 48000}, 1001, 0.0, 1.0);
    EXPECT_EQ(sceneRequests(2, 0), 1);
    EXPECT_EQ(sceneRequests(2, 1), 1);
    auto result = fetch(*cache, "*2", 47500, 1001);
    // The scene's samples are the block number plus 1, so the step from 1 to 2 must come at output
    // 500, which is sample 48000.
    for (int j = 0; j < 1001; ++j) ASSERT_EQ(at(*result, j).first, j < 500 ? 1.0f : 2.0f) << j;
    // Two blocks of 2 x 48000 x 4 bytes, 768000 in all.
    EXPECT_EQ(cache->store().totalBytes(), 2u * 2 * 48000 * 4);
}

TEST_F(AudioCacheTest, AFailedSceneBlockLeavesNobodyWaitingAndRendersAgain) {
    auto cache = makeCache();
    // From here the renders are recorded but not answered, so the block stays pending.
    answerScenes = false;
    Cache::preloadAudio(*cache, "*2", 0, {0, 48000}, 1001, 0.0, 1.0);
    // Samples 0 to 1000 lie in block 0 alone, so there is exactly one callback to answer.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(cache->store().isPending({"*2", 0}));
    // Another thread waits for the block (a waveform's fetch); the render then fails.
    auto waiting = std::async(std::launch::async, [&] { return fetch(*cache, "*2", 0, 13); });
    ASSERT_TRUE(waitUntil([&] { return cache->store().waitingCallers({"*2", 0}) == 1; }));
    // Called only once the other thread is known to wait, so this checks that the failure wakes a
    // waiter and not just that a later fetch finds nothing.
    requests[0].callback(nullptr);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(at(*waiting.get(), 0), std::make_pair(0.0f, 0.0f));
    EXPECT_FALSE(cache->store().isPending({"*2", 0}));
    EXPECT_TRUE(cache->store().storedKeys().empty());
    // The next preload renders it again.
    answerScenes = true;
    // This works only because the failed block is no longer pending; otherwise the preload would
    // take it as already asked for.
    Cache::preloadAudio(*cache, "*2", 0, {0, 48000}, 1001, 0.0, 1.0);
    EXPECT_EQ(sceneRequests(2, 0), 2);
    EXPECT_EQ(at(*fetch(*cache, "*2", 0, 13), 0).first, 1.0f);

    // A render that raises completes the block too, and the failure is passed on.
    auto throwing = scenes();
    // Replaces only the render function; scene names are still looked up in the project.
    throwing.createSceneAudioBlock = [](Edit::Scene&, int, Cache::SceneAudio::Callback) {
        throw std::runtime_error("render failed");
    };
    Cache::AudioCache failing(input, ini, nullptr, throwing);
    EXPECT_THROW(Cache::preloadAudio(failing, "*3", 0, {0, 44100}, 13, 0.0, 1.0), std::runtime_error);
    // The exception reaches the caller of the preload, but the key must be released first, or a
    // later fetch of this block would wait for an answer that nobody gives.
    EXPECT_FALSE(failing.store().isPending({"*3", 0}));
}

// Scene 3 about to be edited: every block of every scene goes (scenes 2 and 30 may play scene 3,
// and their blocks hold its old sound); files stay.
TEST_F(AudioCacheTest, MakingASceneCurrentDropsEveryBlockOfEveryScene) {
    auto cache = makeCache();
    // Put straight into the store with short blocks: 2 channels x 10 samples x 4 bytes = 80.
    for (int block : {0, 5}) cache->store().put({"*3", block}, sceneBlock(10, block), 80);
    cache->store().put({"*2", 0}, sceneBlock(10, 0), 80);
    cache->store().put({"*30", 0}, sceneBlock(10, 0), 80);
    // A real file block beside the scene blocks, so that dropping everything would be noticed.
    ASSERT_TRUE(fetch(*cache, "/m/dc.wav", 0, 13));
    // Only scene 3 is announced, yet the blocks of scenes 2 and 30 must go as well.
    events.sceneListeners.raise(3);
    std::vector<std::string> names;
    for (const auto& key : cache->store().storedKeys()) names.push_back(key.name + "/" + std::to_string(key.index));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"/m/dc.wav/0"}));
}

TEST_F(AudioCacheTest, TheSizeIsKeptInTheCacheGroup) {
    {
        auto cache = makeCache();
        // The default when the group has no value yet; the limit is this number of megabytes in
        // bytes.
        EXPECT_EQ(cache->cacheSize(), 64);
        EXPECT_EQ(cache->store().limit(), 64u * 1048576);
        EXPECT_EQ(cache->store().queueBound(), 16);
        // A limit of 0 turns off keeping, not loading: each fetch below reads the block again,
        // hence the two reads.
        cache->setCacheSize(0);
        EXPECT_EQ(cache->store().limit(), 0u);
        // Nothing is kept, yet every fetch has its samples.
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_EQ(at(*fetch(*cache, "/m/ramp48.wav", 10, 13), 0), source("/m/ramp48.wav", 10));
        EXPECT_EQ(cache->store().totalBytes(), 0u);
        EXPECT_EQ(input.reads("/m/ramp48.wav", 0), 2);
    }
    // Checked after the cache is gone, and it shows the size set above instead of the default.
    EXPECT_EQ(ini.getSection("Cache").findValue("AudioCacheSize").text, "0");
    // A negative size counts as 0 bytes.
    ini.getOrCreateValue("Cache", "AudioCacheSize").text = "-5";
    EXPECT_EQ(makeCache()->store().limit(), 0u);
}

TEST_F(AudioCacheTest, TheServiceHoldsTheAudioCacheBesideTheImageCache) {
    {
        // The empty braces are the scene functions of the image cache, which this test does not
        // use; scenes() goes to the audio cache.
        Cache::CacheService service(input, ini, &events, {}, scenes());
        ASSERT_TRUE(service.imageCache);
        ASSERT_TRUE(service.audioCache);
        ASSERT_TRUE(fetch(*service.audioCache, "/m/dc.wav", 0, 13));
        service.discard();
        EXPECT_TRUE(service.audioCache->store().storedKeys().empty());
        // Stopping it wakes a fetch that waits for a scene block nobody rendered.
        answerScenes = false;
        Cache::preloadAudio(*service.audioCache, "*2", 0, {0, 48000}, 13, 0.0, 1.0);
        auto waiting = std::async(std::launch::async, [&] { return fetch(*service.audioCache, "*2", 0, 13); });
        ASSERT_TRUE(waitUntil([&] { return service.audioCache->store().waitingCallers({"*2", 0}) == 1; }));
        // Stopping comes before finalizing, because the waiting thread still uses the cache that
        // finalizing takes away. The get() below makes sure that the thread has finished.
        service.audioCache->store().stop();
        EXPECT_EQ(at(*waiting.get(), 0), std::make_pair(0.0f, 0.0f));
        Cache::finalizeAudioCache(service);
        EXPECT_FALSE(service.audioCache);
    }
    // Both sizes are in the group after the service has gone, although neither was set here.
    EXPECT_EQ(ini.getSection("Cache").findValue("AudioCacheSize").text, "64");
    EXPECT_EQ(ini.getSection("Cache").findValue("ImageCacheSize").text, "768");
}

} // namespace
