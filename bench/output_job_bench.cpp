// The output job's own cost per frame once the render is done: a 1920 x 1080 frame that the
// render workers hold ready is converted for the writer (BGRX, straight alpha), handed over by the
// callback, kept in the job's cache and fetched, and the frame's audio is put together as 16-bit
// samples. The render itself is left out: its speed is bench_render's.
#include "foundation/main_ini.h"
#include "foundation/worker_thread.h"
#include "io/output_file.h"
#include "io/output_service.h"
#include "media/audio_buffer.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr std::uint32_t width = 1920;
constexpr std::uint32_t height = 1080;

// Hands out one rendered frame and one audio block for every request, from threads of its own as
// the render workers do. The frame is converted for each request (as the render worker's callback
// does), or handed out as it was converted once, to tell the conversion from the job's own work.
class ReadySource : public Plugin::OutputSource {
public:
    explicit ReadySource(bool convertEach) : convertEach_(convertEach) {
        frame_.createTexture2D(width, height);
        const float colour[4] = {0.25f, 0.5f, 0.75f, 0.5f};
        frame_.clear(colour);
        converted_ = frame_.createImageBuffer(Media::DxgiFormat::B8G8R8X8Unorm, true);
        audio_.resize(1600, 2);
        audio_.clear();
    }
    Plugin::OutputScene currentScene() override {
        Plugin::OutputScene scene;
        scene.width = int(width);
        scene.height = int(height);
        scene.lastFrame = 1 << 20;
        return scene;
    }
    void requestFrame(int frame, Media::DxgiFormat format, bool straightAlpha, FrameCallback callback) override {
        video_.addTask(0, [this, frame, format, straightAlpha, callback] {
            callback(frame, convertEach_ ? frame_.createImageBuffer(format, straightAlpha) : converted_);
        });
    }
    void requestAudio(int frame, AudioCallback callback) override {
        audioWorker_.addTask(0, [this, frame, callback] { callback(frame, audio_); });
    }
    void waitFrames() override { video_.waitTasks(); }
    void waitAudio() override { audioWorker_.waitTasks(); }
    void stopPlayback() override {}

private:
    bool convertEach_;
    Media::RenderBuffer frame_;
    std::shared_ptr<Media::ImageBuffer> converted_;
    Media::AudioBuffer audio_;
    Worker::WorkerThread video_{"BenchRenderVideo"};
    Worker::WorkerThread audioWorker_{"BenchRenderAudio"};
};

class FetchingJob : public Plugin::OutputFile {
public:
    using OutputFile::OutputFile;
    bool save() override { return true; }
};

void JobFramePerFrame(benchmark::State& state) {
    Media::Direct3DService::create();
    Media::DrawResources::create();
    Setting::MainIni::acquire();
    {
        Plugin::OutputService service({}, std::make_unique<ReadySource>(state.range(1) != 0), nullptr);
        FetchingJob job(service, "(bench)", false);
        job.setVideoPreload(int(state.range(0)));
        job.setAudioPreload(int(state.range(0)));
        Media::RawAudioBuffer samples;
        // The first conversion compiles its shader for the rasteriser; keep it out of the timing.
        job.getVideoFrame(0, Media::DxgiFormat::B8G8R8X8Unorm, 1);
        int frame = 1;
        for (auto _ : state) {
            auto image = job.getVideoFrame(frame, Media::DxgiFormat::B8G8R8X8Unorm, 1);
            const std::int64_t first = job.frameAudioStart(frame);
            job.getAudioSamples(samples, first, int(job.frameAudioStart(frame + 1) - first), Media::AudioFormat::Pcm);
            benchmark::DoNotOptimize(image->data.data());
            ++frame;
        }
        state.SetItemsProcessed(state.iterations());
    }
    Setting::MainIni::release();
    Media::DrawResources::release();
    Media::Direct3DService::release();
}

// Preload 1: as the AVI writer asks (nothing ahead); 4: as plug-in writers ask (two frames ahead).
// Then 1: each frame converted; 0: the conversion left out.
BENCHMARK(JobFramePerFrame)
    ->ArgNames({"preload", "convert"})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
