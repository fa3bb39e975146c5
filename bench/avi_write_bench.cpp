// The AVI writer's own cost per frame: 1280 x 720 frames that the render workers hold ready are
// fetched through the job's cache, turned into 24-bit rows, written as chunks with their audio and
// indexed, into a file in /dev/shm (memory, so that the disk is left out). The render and its
// read-back are left out: their speed is bench_render's.
#include "bench/ready_output_source.h"
#include "foundation/main_ini.h"
#include "io/avi_file_save.h"
#include "io/output_service.h"
#include "io/shared_output_buffers.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int width = 1280;
constexpr int height = 720;
constexpr int framesPerFile = 120;

// The same ready frame for every request.
std::unique_ptr<BenchSupport::ReadySource> makeReadySource() {
    std::shared_ptr<Media::ImageBuffer> frame =
        Media::ImageBuffer::create(Media::DxgiFormat::B8G8R8X8Unorm, width, height);
    for (std::uint32_t y = 0; y < frame->height; ++y)
        for (std::uint32_t x = 0; x < frame->pitch; ++x) frame->row(y)[x] = std::uint8_t(x * 7 + y);
    Plugin::OutputScene scene;
    scene.width = width;
    scene.height = height;
    scene.lastFrame = framesPerFile - 1;
    return std::make_unique<BenchSupport::ReadySource>(scene, [frame](Media::DxgiFormat, bool) { return frame; });
}

// One iteration writes a file of 120 frames; items are frames, so items per second is the rate.
void AviWriteRgb24(benchmark::State& state) {
    Setting::MainIni::acquire();
    const std::string path = "/dev/shm/lumora2-avi-bench-" + std::to_string(::getpid()) + ".avi";
    {
        Plugin::OutputService service({}, makeReadySource(), nullptr);
        Plugin::AviFileSave saver;
        System::ServiceReference<Plugin::SharedOutputBitmapBuffer> staging; // the program's, made with the media caches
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
