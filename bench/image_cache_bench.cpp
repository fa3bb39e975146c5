// The image cache as the render threads use it: a stored hit, from one thread and from four at
// once, and thirty full-HD movie frames from a reader that takes 10 ms each, fetched cold or after
// they were preloaded on the loader thread.
#include "foundation/ini_file.h"
#include "media/image_buffer.h"
#include "render/cache/image_cache.h"
#include "render/cache/input_source.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace {

constexpr int frameCount = 30;

// A movie of 30 frames at 30 fps whose frames take `readTime` to decode.
class SlowMovie : public Cache::InputSource {
public:
    explicit SlowMovie(std::chrono::milliseconds readTime, std::uint32_t width, std::uint32_t height)
        : readTime_(readTime), width_(width), height_(height) {}

    std::string makeMultiTrackFileName(std::string_view path, unsigned int) override { return std::string(path); }
    std::optional<int> videoFrameAt(const std::string&, double time) override {
        return static_cast<int>(std::round(time * 30.0));
    }
    std::shared_ptr<Media::ImageBuffer> readVideo(const std::string&, int) override {
        std::this_thread::sleep_for(readTime_);
        return Media::ImageBuffer::create(Media::DxgiFormat::R8G8B8A8Unorm, width_, height_);
    }

private:
    std::chrono::milliseconds readTime_;
    std::uint32_t width_;
    std::uint32_t height_;
};

double frameTime(int frame) { return frame / 30.0; }

// One cache for every thread of the hit benchmark.
SlowMovie smallMovie(std::chrono::milliseconds(0), 64, 64);
System::IniFile hitIni;
std::unique_ptr<Cache::ImageCache> hitCache;

void storedHit(benchmark::State& state) {
    if (state.thread_index() == 0) {
        hitCache = std::make_unique<Cache::ImageCache>(smallMovie, hitIni, nullptr, Cache::SceneFrames{});
        Cache::getMovieFrame(*hitCache, "/m/movie.mp4", 0, 0.0);
    }
    for (auto _ : state) benchmark::DoNotOptimize(Cache::getMovieFrame(*hitCache, "/m/movie.mp4", 0, 0.0));
    if (state.thread_index() == 0) hitCache.reset();
}

void fetchThirtyFrames(benchmark::State& state, bool preloaded) {
    SlowMovie movie(std::chrono::milliseconds(10), 1920, 1080);
    System::IniFile ini;
    for (auto _ : state) {
        Cache::ImageCache cache(movie, ini, nullptr, Cache::SceneFrames{});
        if (preloaded) {
            for (int frame = 0; frame < frameCount; ++frame)
                Cache::preloadMovieFrame(cache, "/m/movie.mp4", 0, frameTime(frame));
            // Loads run in order: once the last one is in, all are.
            cache.store().waitFor({"/m/movie.mp4", frameCount - 1});
        }
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < frameCount; ++frame)
            benchmark::DoNotOptimize(Cache::getMovieFrame(cache, "/m/movie.mp4", 0, frameTime(frame)));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void thirtyFramesCold(benchmark::State& state) { fetchThirtyFrames(state, false); }
void thirtyFramesPreloaded(benchmark::State& state) { fetchThirtyFrames(state, true); }

BENCHMARK(storedHit);
BENCHMARK(storedHit)->Threads(4);
BENCHMARK(thirtyFramesCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(thirtyFramesPreloaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
