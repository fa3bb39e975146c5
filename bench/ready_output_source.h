#pragma once
// A stand-in for the render workers of the output benches: it hands out one rendered 1920 x 1080
// frame and one audio block for every request, from threads of its own as the render workers do.
// The frame is converted for each request (as the render worker's callback does), or handed out
// as it was converted once, to tell the conversion from the job's own work.
#include "foundation/main_ini.h"
#include "foundation/worker_thread.h"
#include "io/output_source.h"
#include "media/audio_buffer.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"

#include <memory>

namespace BenchSupport {

constexpr std::uint32_t width = 1920;
constexpr std::uint32_t height = 1080;

// What the source and an output service need while a bench runs: the GPU service, the draw
// resources and the main ini (the savers' groups).
struct OutputBenchServices {
    OutputBenchServices() {
        Media::Direct3DService::create();
        Media::DrawResources::create();
        Setting::MainIni::acquire();
    }
    ~OutputBenchServices() {
        Setting::MainIni::release();
        Media::DrawResources::release();
        Media::Direct3DService::release();
    }
    OutputBenchServices(const OutputBenchServices&) = delete;
    OutputBenchServices& operator=(const OutputBenchServices&) = delete;
};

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

} // namespace BenchSupport
