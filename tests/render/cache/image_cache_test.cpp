// The image cache over a recording input source and scenes rendered by a recording renderer:
// files read once and shared, frames found by the file's own time-to-frame, scene frames rendered
// once per frame number and again after the scene became current, failures that leave nobody
// waiting, and the "Cache" group.
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/ini_file.h"
#include "media/image_buffer.h"
#include "model/project.h"
#include "model/scene.h"
#include "render/cache/cache_service.h"
#include "render/cache/input_source.h"
#include "render/cache/render_source.h"
#include "render/cache/scene_file_name.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ImageHandle = std::shared_ptr<Media::ImageBuffer>;

// Yields until the condition holds. The tests use it to be sure that another thread is really
// waiting in the store before they answer, which a fixed sleep could not show.
template <typename Condition>
void waitUntil(Condition condition) {
    while (!condition()) std::this_thread::yield();
}

// Files by name with a frame count and rate; reads are counted per (name, frame) and may be held
// at a gate.
class RecordingInput : public Cache::InputSource {
public:
    // What the fake input knows of a file; the defaults describe a single 4 x 2 picture. With
    // readFails the name is still known and videoFrameAt answers, but readVideo gives nothing.
    struct File {
        int frames = 1;
        double rate = 30.0;
        std::uint32_t width = 4;
        std::uint32_t height = 2;
        bool readFails = false;
    };

    // Track 0 is the plain path, so the key of a file's first track equals its name. Other tracks
    // get a colon and one character in front: track 2 gives ":2/m/movie.mp4". Above 9 it is still
    // one character, as '0' + 12 is '<'.
    std::string makeMultiTrackFileName(std::string_view path, unsigned int track) override {
        if (track > 50)
            throw System::buildMessageException("Plugin::InputService::MakeMultiTrackFileName", "invalid track index");
        if (track == 0) return std::string(path);
        return std::string(":") + static_cast<char>('0' + track) + std::string(path);
    }
    // An unknown file gives no frame at all, which is different from frame 0. At 30 fps 1.02 s is
    // 30.6 and becomes 31; 50 s is 1500 and becomes 99 in a file of 100 frames. Clamping happens
    // on the double, so a huge time cannot overflow the int.
    std::optional<int> videoFrameAt(const std::string& name, double time) override {
        auto file = find(name);
        if (!file) return std::nullopt;
        const double n = std::round(file->rate * time);
        return static_cast<int>(std::clamp(n, 0.0, static_cast<double>(file->frames - 1)));
    }
    // Counts each call before anything can fail, so reads that give nullptr are counted too.
    ImageHandle readVideo(const std::string& name, int frame) override {
        {
            // The lock ends before the wait at the gate; held longer, it would block reads() in
            // the test for as long as the gate is shut.
            std::lock_guard lock(mutex_);
            ++reads_[{name, frame}];
        }
        if (gate) gate->wait();
        auto file = find(name);
        if (!file || file->readFails || frame < 0 || frame >= file->frames) return nullptr;
        auto image = Media::ImageBuffer::create(Media::DxgiFormat::R8G8B8A8Unorm, file->width, file->height);
        // The first byte carries the frame number, so a test can tell which frame it was given.
        image->data.data()[0] = static_cast<std::uint8_t>(frame);
        return image;
    }

    // Looks up with find, so asking about a frame that was never read gives 0 and adds no entry.
    // It takes the lock because the loader thread may be counting at the same time.
    int reads(const std::string& name, int frame = 0) {
        std::lock_guard lock(mutex_);
        auto it = reads_.find({name, frame});
        return it == reads_.end() ? 0 : it->second;
    }
    int totalReads() {
        std::lock_guard lock(mutex_);
        int total = 0;
        for (const auto& entry : reads_) total += entry.second;
        return total;
    }

    // Read without the lock from the loading thread too, so a test may change the table only while
    // no load is running.
    std::map<std::string, File> files;
    std::latch* gate = nullptr;

private:
    // Gives a copy, so the caller holds no reference into the map.
    std::optional<File> find(const std::string& name) {
        auto it = files.find(name);
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    std::mutex mutex_;
    std::map<std::pair<std::string, int>, int> reads_;
};

// Scene frames asked for, with the callbacks kept for the test to answer (or answered at once).
struct RecordingRenderer {
    // A frame the cache asked for. The callback stays here, so a test decides when and with what
    // the render ends.
    struct Request {
        int scene;
        int frame;
        Cache::SceneFrames::Callback callback;
    };
    std::vector<Request> requests;
    bool answerAtOnce = true;
    bool failAtOnce = false;

    // How often one frame of one scene was asked for, whether or not it was answered.
    int count(int scene, int frame) const {
        int n = 0;
        for (const auto& r : requests) n += r.scene == scene && r.frame == frame;
        return n;
    }
    // Marks the image with its frame number in the first byte, as RecordingInput does.
    static ImageHandle frameImage(int frame, std::uint32_t width = 8, std::uint32_t height = 8) {
        auto image = Media::ImageBuffer::create(Media::DxgiFormat::R8G8B8A8Unorm, width, height);
        image->data.data()[0] = static_cast<std::uint8_t>(frame);
        return image;
    }
};

class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Scene 0 exists as well, so a name that must not find it is really refused and does not
        // just miss.
        project.getScene(0);
        project.getScene(2)->setFrameRate(30, 1);
        project.getScene(3)->setFrameRate(30000, 1001);
        input.files["/m/a.png"] = {};
        input.files["/m/b.png"] = {};
        input.files["/m/movie.mp4"] = {100, 30.0, 4, 2, false};
        // The name that makeMultiTrackFileName gives for track 2, entered as a file of its own.
        input.files[":2/m/movie.mp4"] = {100, 30.0, 4, 2, false};
    }

    Cache::SceneFrames scenes() {
        Cache::SceneFrames frames;
        frames.findScene = [this](std::string_view name) { return Cache::findSceneOfFileName(project, name); };
        frames.requestSceneImage = [this](Edit::Scene& scene, int frame, Cache::SceneFrames::Callback callback) {
            // Recorded first, so the request is on the list before the callback can complete the
            // frame.
            renderer.requests.push_back({scene.number, frame, callback});
            // Failing goes before answering. With neither flag in force the callback is only kept
            // and the frame stays pending.
            if (renderer.failAtOnce)
                callback(nullptr);
            else if (renderer.answerAtOnce)
                callback(RecordingRenderer::frameImage(frame));
        };
        return frames;
    }

    std::unique_ptr<Cache::ImageCache> makeCache() {
        return std::make_unique<Cache::ImageCache>(input, ini, &events, scenes());
    }

    // The caches are locals of the tests and refer to these members, so they are destroyed before
    // them.
    Edit::Project project;
    RecordingInput input;
    RecordingRenderer renderer;
    System::IniFile ini;
    Event::EventService events;
};

TEST_F(ImageCacheTest, TwoObjectsOfOneFileReadItOnceAndShareTheImage) {
    auto cache = makeCache();
    // The fetches below must use this load and not start their own, hence a single read for three
    // calls.
    Cache::preloadImage(*cache, "/m/a.png");
    ImageHandle first = Cache::getImage(*cache, "/m/a.png");
    ImageHandle second = Cache::getImage(*cache, "/m/a.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(input.reads("/m/a.png"), 1);
    EXPECT_EQ(cache->store().totalBytes(), Cache::imageBytes(*first));
    // 4 pixels x 4 bytes are 16, which becomes 32, and there are 2 rows: 64 bytes.
    EXPECT_EQ(Cache::imageBytes(*first), 32u * 2); // the pitch is rounded up to 32 bytes
}

TEST_F(ImageCacheTest, AFetchWaitsForItsPreloadOnTheLoaderThread) {
    auto cache = makeCache();
    std::latch gate(1);
    // The loader thread stops in readVideo until the gate opens, so the preload cannot finish
    // before the fetch arrives.
    input.gate = &gate;
    Cache::preloadMovieFrame(*cache, "/m/movie.mp4", 0, 1.0); // returns while the read is held
    // On its own thread, because it blocks until the gate opens and this thread has to open it.
    auto fetch = std::async(std::launch::async, [&] { return Cache::getMovieFrame(*cache, "/m/movie.mp4", 0, 1.0); });
    // The key is the file name with the frame number, 1.0 s x 30 fps = 30, and not the time.
    waitUntil([&] { return cache->store().waitingCallers({"/m/movie.mp4", 30}) == 1; });
    gate.count_down();
    ImageHandle frame = fetch.get();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->data.data()[0], 30);
    EXPECT_EQ(input.reads("/m/movie.mp4", 30), 1);
}

// Two times in the 30 fps movie and whether they should end up as one stored image.
struct FrameCase {
    double first;
    double second;
    bool shared;
};

// The key is the rounded frame number: 1.01 s is 30.3 and shares frame 30 with 1.0 s, while 50 s
// and 1000 s both end at frame 99.
TEST_F(ImageCacheTest, TimesInOneMovieFrameShareOneStoredImage) {
    const FrameCase cases[] = {
        {1.0, 1.01, true}, // both frame 30
        {1.0, 1.02, false}, // 30.6 rounds to 31
        {-5.0, 0.0, true}, // clamped to frame 0 by the file
        {50.0, 1000.0, true}, // clamped to the last frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " and " << c.second);
        auto cache = makeCache();
        // The cache is new in each case but the input is not, so only the reads since this point
        // count.
        const int before = input.totalReads();
        ImageHandle a = Cache::getMovieFrame(*cache, "/m/movie.mp4", 0, c.first);
        ImageHandle b = Cache::getMovieFrame(*cache, "/m/movie.mp4", 0, c.second);
        ASSERT_TRUE(a);
        ASSERT_TRUE(b);
        EXPECT_EQ(a == b, c.shared);
        EXPECT_EQ(input.totalReads() - before, c.shared ? 1 : 2);
    }
}

// As long as a movie only moves forward, each newer frame takes the place of the one before, so
// playing does not fill the store. A request for an earlier frame shows that the movie is used at
// two places at once, and from then on its frames are kept.
TEST_F(ImageCacheTest, AMovieShownInForwardStepsKeepsItsLatestFrameUntilAnEarlierFrameIsAskedForAgain) {
    auto cache = makeCache();
    // Asks by time; frame / 30.0 rounds back to the same frame number.
    auto fetch = [&](int frame) { return Cache::getMovieFrame(*cache, "/m/movie.mp4", 0, frame / 30.0); };
    auto storedFrames = [&] {
        std::vector<int> frames;
        for (const auto& key : cache->store().storedKeys())
            if (key.name == "/m/movie.mp4") frames.push_back(key.index);
        std::sort(frames.begin(), frames.end());
        return frames;
    };
    // A still beside the movie, to show at the end that dropping frames touches only the movie's
    // own.
    ASSERT_TRUE(Cache::getImage(*cache, "/m/a.png"));
    // Steps of one up to frame 10, then of two up to 20, so skipped frames count as moving forward
    // as well.
    for (int frame = 0; frame <= 20; frame += frame < 10 ? 1 : 2) ASSERT_TRUE(fetch(frame));
    ASSERT_TRUE(fetch(20)); // the same frame again is no step back
    EXPECT_EQ(input.reads("/m/movie.mp4", 20), 1);
    EXPECT_EQ(storedFrames(), (std::vector<int>{20}));
    ASSERT_TRUE(fetch(21));
    EXPECT_EQ(storedFrames(), (std::vector<int>{21}));

    // A second object showing the movie ten frames later: from then on every frame stays.
    ASSERT_TRUE(fetch(10));
    // The second read: frame 10 had been dropped on the way to 20.
    EXPECT_EQ(input.reads("/m/movie.mp4", 10), 2);
    // Two users ten frames apart, asking for 21 to 40 and 11 to 30. If only the latest frame were
    // kept, they would push out each other's frames all the time.
    for (int frame = 21; frame <= 40; ++frame) {
        ASSERT_TRUE(fetch(frame));
        ASSERT_TRUE(fetch(frame - 10));
    }
    std::vector<int> kept;
    // Frame 10 came with the step back and 21 was still stored then, so the full row from 10 to 40
    // must be there.
    for (int frame = 10; frame <= 40; ++frame) kept.push_back(frame);
    EXPECT_EQ(storedFrames(), kept);
    // Fetched by the leading user and ten rounds later by the other one, but read once.
    EXPECT_EQ(input.reads("/m/movie.mp4", 30), 1);
    EXPECT_TRUE(cache->store().find({"/m/a.png", 0}));
}

TEST_F(ImageCacheTest, TracksAreKeptApartByTheirFileKey) {
    auto cache = makeCache();
    ImageHandle track0 = Cache::getMovieFrame(*cache, "/m/movie.mp4", 0, 0.5);
    ImageHandle track2 = Cache::getMovieFrame(*cache, "/m/movie.mp4", 2, 0.5);
    ASSERT_TRUE(track0);
    ASSERT_TRUE(track2);
    EXPECT_NE(track0, track2);
    // 0.5 s x 30 fps is frame 15, read under the name that includes the track.
    EXPECT_EQ(input.reads(":2/m/movie.mp4", 15), 1);
    // Both calls raise on the caller's thread, so a bad track in a preload is not lost on the
    // loader thread.
    EXPECT_THROW(Cache::getMovieFrame(*cache, "/m/movie.mp4", 51, 0.0), System::Exception);
    EXPECT_THROW(Cache::preloadMovieFrame(*cache, "/m/movie.mp4", 51, 0.0), System::Exception);
}

TEST_F(ImageCacheTest, FilesThatDoNotOpenOrReadGiveEmptyAndAreTriedAgain) {
    // Has ten frames and opens, but every read fails.
    input.files["/m/broken.mp4"] = {10, 30.0, 4, 2, true};
    auto cache = makeCache();
    // No frame number can be found for a file that does not open, so this ends before any read.
    EXPECT_FALSE(Cache::getMovieFrame(*cache, "/m/missing.mp4", 0, 0.0));
    Cache::preloadMovieFrame(*cache, "/m/missing.mp4", 0, 0.0);
    EXPECT_EQ(input.reads("/m/missing.mp4"), 0); // nothing opens, nothing is read
    EXPECT_FALSE(Cache::getImage(*cache, "/m/missing.png"));

    // Unlike a still, a movie frame that failed is not remembered as failed: each fetch reads
    // again.
    EXPECT_FALSE(Cache::getMovieFrame(*cache, "/m/broken.mp4", 0, 0.0));
    EXPECT_FALSE(Cache::getMovieFrame(*cache, "/m/broken.mp4", 0, 0.0));
    EXPECT_EQ(input.reads("/m/broken.mp4"), 2);
    // A key left pending would make the next fetch wait for a load that has already ended.
    EXPECT_FALSE(cache->store().isPending({"/m/broken.mp4", 0}));
    EXPECT_TRUE(cache->store().storedKeys().empty());
}

// A failed still is remembered together with the state of its file, so a render that asks for it
// in every frame does not go to the disk each time. The names are real paths, because a change of
// the file on disk is what ends the memory.
TEST_F(ImageCacheTest, AStillThatFailsIsNotReadAgainUntilItsFileChangesOrTheCacheIsCleared) {
    TestSupport::TempDir folder;
    const std::string missing = (folder.path() / "missing.png").string();
    const std::string broken = (folder.path() / "broken.png").string();
    // The content is never decoded, since the input source is a fake; only the file on disk
    // matters.
    TestSupport::writeFile(broken, "not a picture");
    input.files[broken] = {1, 30.0, 4, 2, true};
    auto cache = makeCache();
    for (const std::string& name : {missing, broken}) {
        SCOPED_TRACE(name);
        // Frame after frame, as a render of a project asks.
        for (int frame = 0; frame < 5; ++frame) {
            Cache::preloadImage(*cache, name);
            EXPECT_FALSE(Cache::getImage(*cache, name));
        }
        // Preloads may still be running. They have to end before the reads are counted and before
        // input.files is changed below.
        cache->store().waitLoads();
        // One read for five preloads and five fetches.
        EXPECT_EQ(input.reads(name), 1);
    }
    // The missing file appears, the broken one is written anew: each is read again.
    TestSupport::writeFile(missing, "now here");
    input.files[missing] = {};
    // The first text had 13 characters, so the two versions differ in length and not only in time.
    TestSupport::writeFile(broken, "written again, a different length");
    EXPECT_TRUE(Cache::getImage(*cache, missing));
    // The new version is read once and fails as well; that failure is then remembered in turn, so
    // the count stays at 2 after the next fetch.
    EXPECT_FALSE(Cache::getImage(*cache, broken));
    EXPECT_EQ(input.reads(missing), 2);
    EXPECT_EQ(input.reads(broken), 2);
    EXPECT_FALSE(Cache::getImage(*cache, broken));
    EXPECT_EQ(input.reads(broken), 2);
    // Clearing the caches forgets the failure too.
    cache->clear();
    EXPECT_FALSE(Cache::getImage(*cache, broken));
    EXPECT_EQ(input.reads(broken), 3);
}

TEST_F(ImageCacheTest, AnImageLargerThanTheLimitIsDeliveredButNotKept) {
    // 1024 x 512 pixels x 4 bytes are 2097152 bytes, twice the limit set below.
    input.files["/m/huge.png"] = {1, 30.0, 1024, 512, false}; // 2 MB
    auto cache = makeCache();
    cache->setCacheSize(1);
    EXPECT_EQ(cache->store().limit(), 1048576u);
    ImageHandle first = Cache::getImage(*cache, "/m/huge.png");
    ImageHandle second = Cache::getImage(*cache, "/m/huge.png");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // The first image is still held while the second is made, so different pointers really mean
    // two loads.
    EXPECT_NE(first, second);
    EXPECT_EQ(input.reads("/m/huge.png"), 2);
    EXPECT_TRUE(cache->store().storedKeys().empty());
}

// ---- scenes

TEST_F(ImageCacheTest, ASceneFrameRendersOncePerFrameNumber) {
    auto cache = makeCache();
    // Scene 2 at 30 fps: 1.0 s and 1.01 s are frame 30, 1.02 s is frame 31.
    for (double time : {1.0, 1.01, 1.02}) {
        Cache::preloadMovieFrame(*cache, "*2", 0, time);
        ImageHandle frame = Cache::getMovieFrame(*cache, "*2", 0, time);
        ASSERT_TRUE(frame);
        // The first byte is the frame number the renderer was asked for, compared with the number
        // for this time.
        EXPECT_EQ(frame->data.data()[0], static_cast<std::uint8_t>(Cache::sceneFrameAt(*project.findScene(2), time)));
    }
    EXPECT_EQ(renderer.count(2, 30), 1);
    EXPECT_EQ(renderer.count(2, 31), 1);
    // Three preloads but two renders, because 1.0 s and 1.01 s share a frame.
    EXPECT_EQ(renderer.requests.size(), 2u);
    EXPECT_EQ(input.totalReads(), 0); // a scene is never asked of the input source
}

// Scene 3 about to be edited: its frames go, and so do those of scene 2, which may show scene 3
// (kept, they showed its old content inside the scene that shows scene 2); files stay.
TEST_F(ImageCacheTest, MakingASceneCurrentDropsTheFramesOfEveryScene) {
    auto cache = makeCache();
    // Frames 0 and 30 of scene 3 (1.0 s at 30000/1001 is 29.97) and frame 0 of scene 2 are
    // rendered and stored at once.
    Cache::preloadMovieFrame(*cache, "*3", 0, 0.0);
    Cache::preloadMovieFrame(*cache, "*3", 0, 1.0);
    Cache::preloadMovieFrame(*cache, "*2", 0, 0.0);
    Cache::preloadImage(*cache, "/m/a.png");
    // The fetch waits for the preload, so the still is in the store before the listener is raised.
    ASSERT_TRUE(Cache::getImage(*cache, "/m/a.png"));
    // Only the number 3 is passed on, but the stored frame of scene 2 has to go too.
    events.sceneListeners.raise(3);
    const auto kept = cache->store().storedKeys();
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_TRUE(cache->store().find({"/m/a.png", 0}));
    // The next use of either scene renders again.
    Cache::preloadMovieFrame(*cache, "*3", 0, 0.0);
    Cache::preloadMovieFrame(*cache, "*2", 0, 0.0);
    // Once before the change and once after it, for both scenes.
    EXPECT_EQ(renderer.count(3, 0), 2);
    EXPECT_EQ(renderer.count(2, 0), 2);
}

TEST_F(ImageCacheTest, AFailedSceneRenderLeavesTheFetchEmptyAndTheNextPreloadRendersAgain) {
    // The render is recorded but not answered, so the frame stays pending until the test calls the
    // callback.
    renderer.answerAtOnce = false;
    auto cache = makeCache();
    Cache::preloadMovieFrame(*cache, "*2", 0, 0.0);
    ASSERT_EQ(renderer.requests.size(), 1u);
    auto fetch = std::async(std::launch::async, [&] { return Cache::getMovieFrame(*cache, "*2", 0, 0.0); });
    // Makes sure that the failure meets a fetch that is already waiting; otherwise this would only
    // show that a late fetch finds nothing.
    waitUntil([&] { return cache->store().waitingCallers({"*2", 0}) == 1; });
    renderer.requests[0].callback(nullptr); // the render failed, was dropped or its worker stopped
    EXPECT_FALSE(fetch.get());
    EXPECT_FALSE(cache->store().isPending({"*2", 0}));

    renderer.answerAtOnce = true;
    Cache::preloadMovieFrame(*cache, "*2", 0, 0.0);
    // The failed frame is neither stored nor pending, so the preload asks for it again.
    EXPECT_EQ(renderer.count(2, 0), 2);
    EXPECT_TRUE(Cache::getMovieFrame(*cache, "*2", 0, 0.0));
}

// A second preload of the frame (another object showing the scene) waits for the first render;
// when that fails it registers the frame again before rendering it, so that a fetch waits for the
// new render instead of finding nothing.
TEST_F(ImageCacheTest, APreloadWaitingForAFailedRenderAsksAgainAndTheFetchWaitsForThatRender) {
    renderer.answerAtOnce = false;
    auto cache = makeCache();
    Cache::preloadMovieFrame(*cache, "*2", 0, 0.0);
    // On another thread, since it blocks while the first render is open.
    auto second = std::async(std::launch::async, [&] { Cache::preloadMovieFrame(*cache, "*2", 0, 0.0); });
    waitUntil([&] { return cache->store().waitingCallers({"*2", 0}) == 1; });
    renderer.requests[0].callback(nullptr);
    // Ended before renderer.requests is looked at, because the second preload appends to that
    // vector from its own thread and the vector has no lock.
    second.get();
    ASSERT_EQ(renderer.count(2, 0), 2);
    // Registered again by the second preload, which is what lets the fetch below wait for the
    // second request.
    EXPECT_TRUE(cache->store().isPending({"*2", 0}));

    auto fetch = std::async(std::launch::async, [&] { return Cache::getMovieFrame(*cache, "*2", 0, 0.0); });
    waitUntil([&] { return cache->store().waitingCallers({"*2", 0}) == 1; });
    renderer.requests[1].callback(RecordingRenderer::frameImage(0));
    EXPECT_TRUE(fetch.get());
}

TEST_F(ImageCacheTest, ASceneRenderThatRaisesLeavesNothingPending) {
    auto cache = makeCache();
    // Only the render function is replaced, so the scene is found as usual and the error comes
    // from the render alone.
    Cache::SceneFrames throwing = scenes();
    throwing.requestSceneImage = [](Edit::Scene&, int, Cache::SceneFrames::Callback) {
        throw System::buildMessageException("test", "render failed.");
    };
    Cache::ImageCache failing(input, ini, nullptr, throwing);
    EXPECT_THROW(Cache::preloadMovieFrame(failing, "*2", 0, 0.0), System::Exception);
    // The exception goes on to the caller, but the key is released first; left pending, it would
    // hold up every later fetch of this frame.
    EXPECT_FALSE(failing.store().isPending({"*2", 0}));
}

TEST_F(ImageCacheTest, AFetchOfASceneFrameThatWasNeverPreloadedAsksNothingAndLeavesNothingPending) {
    auto cache = makeCache();
    // Comes back empty at once: only a preload asks for a render, so there is nothing to wait for.
    EXPECT_FALSE(Cache::getMovieFrame(*cache, "*2", 0, 0.0));
    EXPECT_FALSE(cache->store().isPending({"*2", 0}));
    // So a later preload renders the frame instead of waiting for a render nobody asked for.
    Cache::preloadMovieFrame(*cache, "*2", 0, 0.0);
    EXPECT_EQ(renderer.count(2, 0), 1);
    EXPECT_TRUE(Cache::getMovieFrame(*cache, "*2", 0, 0.0));
}

TEST_F(ImageCacheTest, ASceneNumberWithoutASceneGivesEmptyAndAsksNoRender) {
    auto cache = makeCache();
    // No scene 7 was made, scene 0 exists but cannot be used by name, and the last two have no
    // number after the star.
    for (const char* name : {"*7", "*0", "*", "*x"}) {
        SCOPED_TRACE(name);
        Cache::preloadMovieFrame(*cache, name, 0, 0.0);
        EXPECT_FALSE(Cache::getMovieFrame(*cache, name, 0, 0.0));
    }
    EXPECT_TRUE(renderer.requests.empty());
    EXPECT_TRUE(cache->store().storedKeys().empty());
    EXPECT_EQ(input.totalReads(), 0);
}

// No way to render, or the program's way while no render object is installed (before it is built,
// and from the start of its release on): the frame comes back empty at once.
TEST_F(ImageCacheTest, WithoutARendererASceneFrameIsCompletedEmpty) {
    // The second case depends on this: with a render object installed, the program's function
    // would start a real render.
    ASSERT_EQ(Cache::renderService(), nullptr);
    // An empty function and the one from defaultSceneFrames have to end the same way.
    const std::pair<const char*, std::function<void(Edit::Scene&, int, Cache::SceneFrames::Callback)>> cases[] = {
        {"no render function", nullptr},
        {"the program's, no render object", Cache::defaultSceneFrames().requestSceneImage},
    };
    for (const auto& [name, render] : cases) {
        SCOPED_TRACE(name);
        Cache::SceneFrames frames = scenes();
        frames.requestSceneImage = render;
        Cache::ImageCache cache(input, ini, nullptr, frames);
        Cache::preloadMovieFrame(cache, "*2", 0, 0.0);
        // Completed as empty and not left pending; otherwise the fetch in the next line would wait
        // forever.
        EXPECT_FALSE(cache.store().isPending({"*2", 0}));
        EXPECT_FALSE(Cache::getMovieFrame(cache, "*2", 0, 0.0));
    }
}

// ---- scene names and frames

TEST(SceneFileNameTest, NamesAndTheirScenes) {
    // Scene 0 is there too, so "*0" giving nothing is a rule of the names and not a missing scene.
    Edit::Project project;
    project.getScene(0);
    project.getScene(3);
    project.getScene(12);
    EXPECT_EQ(Cache::makeSceneFileName(12), "*12");
    EXPECT_EQ(Cache::makeSceneFileName(0), "*0");
    struct Case {
        const char* name;
        int scene; // -1: none
    };
    // Spaces, a plus sign and leading zeros before the number are accepted, and reading stops at
    // the first character that is no digit, so "*3.png" is scene 3. The last name holds a number
    // too large for an int and must not wrap round to some scene.
    const Case cases[] = {
        {"*3", 3},   {"*12", 12}, {"* 3", 3}, {"*+3", 3},  {"*3.png", 3}, {"*03", 3}, {"*0", -1},
        {"*-3", -1}, {"*99", -1}, {"*", -1},  {"*x3", -1}, {"3", -1},     {"", -1},   {"*99999999999", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = Cache::findSceneOfFileName(project, c.name);
        if (c.scene < 0) {
            EXPECT_FALSE(scene);
        } else {
            // Ends the test on an empty result, because the next line uses the scene.
            ASSERT_TRUE(scene);
            EXPECT_EQ(scene->number, c.scene);
        }
    }
}

TEST(SceneFileNameTest, FramesRoundHalvesAwayFromZero) {
    Edit::Scene scene(1, 0);
    struct Case {
        int rate;
        int scale;
        double time;
        int frame;
    };
    // Time x rate / scale, rounded: 2 x 0.25 = 0.5 gives 1, 2 x -0.25 gives -1, 2 x 0.24 = 0.48
    // gives 0, and 10 s at 30000/1001 is 299.7, frame 300. Values outside the range of int stop at
    // its ends, and a time that is not a number gives frame 0. The lowest int is written as a
    // subtraction because 2147483648 itself does not fit.
    const Case cases[] = {
        {30, 1, 1.0, 30},        {2, 1, 0.25, 1},          {2, 1, -0.25, -1},
        {2, 1, 0.24, 0},         {30000, 1001, 1.0, 30},   {30000, 1001, 10.0, 300},
        {60, 1, 0.0, 0},         {1, 1, 1e12, 2147483647}, {1, 1, -1e12, -2147483647 - 1},
        {1, 1, std::nan(""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << "/" << c.scale << " at " << c.time);
        scene.setFrameRate(c.rate, c.scale);
        EXPECT_EQ(Cache::sceneFrameAt(scene, c.time), c.frame);
    }
}

// ---- the "Cache" group and the service

TEST_F(ImageCacheTest, TheSizeComesFromTheCacheGroupAndGoesBackThere) {
    {
        auto cache = makeCache();
        EXPECT_EQ(cache->cacheSize(), 768);
        EXPECT_EQ(cache->store().limit(), 768u * 1048576);
        EXPECT_EQ(cache->store().queueBound(), 16);
    }
    // The default is in the group after the cache has gone, although nobody set a size.
    EXPECT_EQ(ini.getSection("Cache").findValue("ImageCacheSize").text, "768");

    // Changed while no cache exists, as the next one takes its limit from here when it is built.
    ini.getOrCreateValue("Cache", "ImageCacheSize").text = "100";
    {
        auto cache = makeCache();
        EXPECT_EQ(cache->store().limit(), 100u * 1048576);
        // Takes effect on the running store at once, and it is this value and not the 100 read at
        // the start that ends up in the group.
        cache->setCacheSize(200);
        EXPECT_EQ(cache->store().limit(), 200u * 1048576);
    }
    EXPECT_EQ(ini.getSection("Cache").findValue("ImageCacheSize").text, "200");

    // A negative size in the file keeps nothing rather than everything.
    ini.getOrCreateValue("Cache", "ImageCacheSize").text = "-5";
    auto cache = makeCache();
    EXPECT_EQ(cache->store().limit(), 0u);
}

TEST_F(ImageCacheTest, TheServiceNeedsAnInstalledInputSource) {
    // The service below is built without arguments and then depends on an installed input source,
    // so none may be left over from elsewhere.
    ASSERT_EQ(Cache::inputSource(), nullptr);
    EXPECT_THROW(Cache::CacheService service, System::Exception);
}

TEST_F(ImageCacheTest, DiscardEmptiesTheCachesAndThenTellsTheInputSide) {
    Cache::CacheService service(input, ini, &events, scenes());
    ASSERT_TRUE(service.imageCache);
    ASSERT_TRUE(Cache::getImage(*service.imageCache, "/m/a.png"));
    EXPECT_FALSE(service.imageCache->store().get({"*2", 5})); // pending without a loader
    std::vector<std::string> order;
    // Runs inside discard() and notes whether the store was already empty at that moment. The
    // input side must hear of it only after the images are gone.
    Cache::setDiscardListener([&] {
        order.push_back(service.imageCache->store().storedKeys().empty() ? "input after clear" : "input before clear");
    });
    service.discard();
    // The listener refers to locals of this test, so it has to be removed before they go out of
    // scope.
    Cache::setDiscardListener(nullptr);
    EXPECT_EQ(order, std::vector<std::string>{"input after clear"});
    // Discarding drops finished images but leaves a frame that is still awaited registered.
    EXPECT_TRUE(service.imageCache->store().isPending({"*2", 5}));
    // The next fetch reads the file again.
    ASSERT_TRUE(Cache::getImage(*service.imageCache, "/m/a.png"));
    EXPECT_EQ(input.reads("/m/a.png"), 2);
}

TEST_F(ImageCacheTest, FinalizingStopsTheCacheAndWakesItsWaiters) {
    Cache::CacheService service(input, ini, &events, scenes());
    // No answer will come for the preload below, so only stopping the store can end the fetch.
    renderer.answerAtOnce = false;
    Cache::preloadMovieFrame(*service.imageCache, "*2", 0, 0.0);
    auto fetch =
        std::async(std::launch::async, [&] { return Cache::getMovieFrame(*service.imageCache, "*2", 0, 0.0); });
    waitUntil([&] { return service.imageCache->store().waitingCallers({"*2", 0}) == 1; });
    Cache::ImageCache& cache = *service.imageCache;
    // Stops first and finalizes afterwards, because the waiting thread still works on the cache
    // that finalizing destroys. The get() in the next line returns only when that thread is done.
    cache.store().stop();
    EXPECT_FALSE(fetch.get());
    Cache::finalizeImageCache(service);
    EXPECT_FALSE(service.imageCache);
    EXPECT_EQ(ini.getSection("Cache").findValue("ImageCacheSize").text, "768");
}

} // namespace
