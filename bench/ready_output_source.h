#pragma once
// A stand-in for the render workers of the output benches: it hands out a ready frame and one
// silent audio block of 1600 samples for every request, from threads of its own as the render
// workers do. The render itself is left out: its speed is bench_render's.
#include "foundation/main_ini.h"
#include "foundation/worker_thread.h"
#include "io/output_source.h"
#include "media/audio_buffer.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"

#include <functional>
#include <memory>

namespace BenchSupport {

// What the GPU frames and an output service need while a bench runs: the GPU service, the draw
// resources and the main ini (the savers' groups).
struct OutputBenchServices {
    OutputBenchServices() {
        Media::Direct3DService::acquire();
        Media::DrawResources::acquire();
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
    // The frame of a request, made on the video worker.
    using MakeFrame = std::function<std::shared_ptr<Media::ImageBuffer>(Media::DxgiFormat format, bool straightAlpha)>;

    ReadySource(Plugin::OutputScene scene, MakeFrame makeFrame) : scene_(scene), makeFrame_(std::move(makeFrame)) {
        audio_.resize(1600, 2);
        audio_.clear();
    }
    Plugin::OutputScene currentScene() override { return scene_; }
    void requestFrame(int frame, Media::DxgiFormat format, bool straightAlpha, FrameCallback callback) override {
        video_.addTask(
            0, [this, frame, format, straightAlpha, callback] { callback(frame, makeFrame_(format, straightAlpha)); });
    }
    void requestAudio(int frame, AudioCallback callback) override {
        audioWorker_.addTask(0, [this, frame, callback] { callback(frame, audio_); });
    }
    void waitFrames() override { video_.waitTasks(); }
    void waitAudio() override { audioWorker_.waitTasks(); }
    void stopPlayback() override {}

private:
    Plugin::OutputScene scene_;
    MakeFrame makeFrame_;
    Media::AudioBuffer audio_;
    // Last: stopped before what their tasks use goes away.
    Worker::WorkerThread video_{"BenchRenderVideo"};
    Worker::WorkerThread audioWorker_{"BenchRenderAudio"};
};

// A rendered 1920 x 1080 frame on the GPU, converted for each request (as the render worker's
// callback does) or handed out as it was converted once, to tell the conversion from the job's own
// work. Needs OutputBenchServices.
inline std::unique_ptr<ReadySource> makeGpuReadySource(bool convertEach) {
    auto frame = std::make_shared<Media::RenderBuffer>();
    frame->createTexture2D(1920, 1080);
    const float colour[4] = {0.25f, 0.5f, 0.75f, 0.5f};
    frame->clear(colour);
    auto converted = frame->createImageBuffer(Media::DxgiFormat::B8G8R8X8Unorm, true);
    Plugin::OutputScene scene;
    scene.width = 1920;
    scene.height = 1080;
    scene.lastFrame = 1 << 20;
    return std::make_unique<ReadySource>(
        scene, [frame, converted, convertEach](Media::DxgiFormat format, bool straightAlpha) {
            return convertEach ? frame->createImageBuffer(format, straightAlpha) : converted;
        });
}

} // namespace BenchSupport
