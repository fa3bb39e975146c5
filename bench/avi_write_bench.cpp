// The AVI writer's own cost per frame: 1280 x 720 frames that the render workers hold ready are
// fetched through the job's cache, turned into 24-bit rows, written as chunks with their audio and
// indexed, into a file in /dev/shm (memory, so that the disk is left out). The render and its
// read-back are left out: their speed is bench_render's.
#include "foundation/main_ini.h"
#include "foundation/worker_thread.h"
#include "io/avi_file_save.h"
#include "io/output_service.h"
#include "io/shared_output_buffers.h"
#include "media/audio_buffer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int width = 1280;
constexpr int height = 720;
constexpr int framesPerFile = 120;

// Hands out one ready frame and one audio block for every request, from threads of its own as the
// render workers do.
class ReadySource : public Plugin::OutputSource {
public:
    ReadySource() {
        frame_ = Media::ImageBuffer::create(Media::DxgiFormat::B8G8R8X8Unorm, width, height);
        for (std::uint32_t y = 0; y < frame_->height; ++y)
            for (std::uint32_t x = 0; x < frame_->pitch; ++x) frame_->row(y)[x] = std::uint8_t(x * 7 + y);
        audio_.resize(1600, 2);
        audio_.clear();
    }
    Plugin::OutputScene currentScene() override {
        Plugin::OutputScene scene;
        scene.width = width;
        scene.height = height;
        scene.lastFrame = framesPerFile - 1;
        return scene;
    }
    void requestFrame(int frame, Media::DxgiFormat, bool, FrameCallback callback) override {
        video_.addTask(0, [this, frame, callback] { callback(frame, frame_); });
    }
    void requestAudio(int frame, AudioCallback callback) override {
        audioWorker_.addTask(0, [this, frame, callback] { callback(frame, audio_); });
    }
    void waitFrames() override { video_.waitTasks(); }
    void waitAudio() override { audioWorker_.waitTasks(); }
    void stopPlayback() override {}

private:
    std::shared_ptr<Media::ImageBuffer> frame_;
    Media::AudioBuffer audio_;
    Worker::WorkerThread video_{"BenchRenderVideo"};
    Worker::WorkerThread audioWorker_{"BenchRenderAudio"};
};

// One iteration writes a file of 120 frames; items are frames, so items per second is the rate.
void AviWriteRgb24(benchmark::State& state) {
    Setting::MainIni::acquire();
    const std::string path = "/dev/shm/lumora2-avi-bench-" + std::to_string(::getpid()) + ".avi";
    {
        Plugin::OutputService service({}, std::make_unique<ReadySource>(), nullptr);
        Plugin::AviFileSave saver;
        Plugin::SharedOutputBitmapBuffer staging; // the program's, made with the media caches
        for (auto _ : state) {
            Plugin::AviFileSaveFile job(service, path, saver);
            job.save();
        }
        state.SetItemsProcessed(state.iterations() * framesPerFile);
    }
    ::unlink(path.c_str());
    Setting::MainIni::release();
}

BENCHMARK(AviWriteRgb24)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
