// One second of a 48 kHz scene of 32 audio objects, rendered frame by frame as the audio worker
// renders it: each object reads its samples from blocks already in the audio cache (of a 48 kHz
// file: a copy; of a 44.1 kHz file: the box filter), goes through "音量調整" and "音量フェード"
// (fading in over the whole second) and is mixed into the frame. The counter "real_time_share" is
// the time taken per second of sound; the aim is at most 0.05.
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "effect/object_frames.h"
#include "effect/scene_facts.h"
#include "effects/audio_filters.h"
#include "foundation/ini_file.h"
#include "media/audio_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/audio_render_section.h"
#include "render/cache/audio_cache.h"
#include "render/cache/input_source.h"
#include "render/render_worker_base.h"
#include "render/section_time.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

constexpr int objectCount = 32;
constexpr int sceneRate = 48000;

// Two tones: "/b/48k.wav" at 48 kHz and "/b/44k.wav" at 44.1 kHz, ten seconds each.
class Tones : public Cache::InputSource {
public:
    std::string makeMultiTrackFileName(std::string_view path, unsigned int) override { return std::string(path); }
    std::optional<int> videoFrameAt(const std::string&, double) override { return std::nullopt; }
    std::shared_ptr<Media::ImageBuffer> readVideo(const std::string&, int) override { return nullptr; }
    unsigned int audioRate(const std::string& name) override { return name == "/b/48k.wav" ? 48000 : 44100; }
    std::shared_ptr<Media::AudioBuffer> readAudio(const std::string& name, int block) override {
        const int rate = static_cast<int>(audioRate(name));
        if (block < 0 || block >= 10) return nullptr;
        auto result = std::make_shared<Media::AudioBuffer>();
        result->resize(rate, 2);
        for (int i = 0; i < rate; ++i) {
            const float t = static_cast<float>(block * rate + i) / static_cast<float>(rate);
            result->getChannelBuffer(0)[i] = 0.25f * std::sin(2.0f * 3.14159265f * 440.0f * t);
            result->getChannelBuffer(1)[i] = 0.25f * std::sin(2.0f * 3.14159265f * 660.0f * t);
        }
        return result;
    }
};

// "音声ファイル" reading the cache as the file source does.
class CachedSource : public Effect::EffectBase {
public:
    CachedSource(Cache::AudioCache& cache, std::string file) : cache_(cache), file_(std::move(file)) {
        name = "音声ファイル";
        role = Effect::EffectRole::Input;
        media = Effect::EffectMedia::Audio;
    }
    void prefetchAudio(Effect::AudioEffectContext& context) override {
        Cache::preloadAudio(cache_, file_, 0, {context.objectSample, sceneRate}, context.sampleCount, 0.0, 1.0);
    }
    Effect::AudioHandle inputAudio(Effect::AudioEffectContext& context) override {
        return Cache::getAudioBuffer(cache_, file_, 0, {context.objectSample, sceneRate}, context.sampleCount, 0.0,
                                     1.0);
    }

private:
    Cache::AudioCache& cache_;
    std::string file_;
};

// "音声再生": adds the block into the mix with the gains the filters set.
class MixOutput : public Effect::EffectBase {
public:
    MixOutput() {
        name = "音声再生";
        role = Effect::EffectRole::Output;
        media = Effect::EffectMedia::Audio;
    }
    void outputAudio(Effect::AudioEffectContext& context, Media::AudioBuffer& mix, Media::AudioBuffer& audio) override {
        const int count = std::min(mix.getSampleCount(), audio.getSampleCount());
        float* left = mix.getChannelBuffer(0);
        float* right = mix.getChannelBuffer(1);
        const float* inLeft = audio.getChannelBuffer(0);
        const float* inRight = audio.getChannelBuffer(1);
        for (int i = 0; i < count; ++i) {
            left[i] += context.leftGain * inLeft[i];
            right[i] += context.rightGain * inRight[i];
        }
    }
};

void renderOneSecond(benchmark::State& state, const char* file) {
    Tones tones;
    System::IniFile ini;
    Cache::AudioCache cache(tones, ini, nullptr, Cache::SceneAudio{});
    Edit::Scene scene(1, 1);
    scene.audioRate = sceneRate;
    scene.setFrameRate(30, 1);
    for (int layer = 0; layer < objectCount; ++layer) {
        auto volume = std::make_shared<Effect::AudioVolume>();
        volume->volume.setPointValue(80, 0);
        auto fade = std::make_shared<Effect::AudioFadeFilter>();
        fade->fadeIn.setPointValue(10, 0); // the whole second ramps
        auto object = scene.addObject(layer, 0, 299);
        object->effects = {std::make_shared<CachedSource>(cache, file), std::make_shared<MixOutput>(), volume, fade};
    }
    scene.flushLayers();
    // The blocks of the second are in the cache before the clock runs.
    Cache::getAudioBuffer(cache, file, 0, {0, sceneRate}, sceneRate + 1, 0.0, 1.0);
    Render::RenderWorkerBase worker("BenchRenderAudio", "BenchRenderObjectAudio", 10);
    auto block = std::make_shared<Media::AudioBuffer>();

    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < 30; ++frame) {
            Render::AudioRenderSection section(worker, scene, frame, block);
            worker.objectThread().waitTasks(); // the player takes each frame once it is mixed
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(block->getChannelBuffer(0)[0]);
    }
    state.counters["real_time_share"] = seconds / static_cast<double>(state.iterations());
    worker.stop();
}

void copiedBlocks(benchmark::State& state) { renderOneSecond(state, "/b/48k.wav"); }
void resampledBlocks(benchmark::State& state) { renderOneSecond(state, "/b/44k.wav"); }

} // namespace

BENCHMARK(copiedBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(resampledBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
