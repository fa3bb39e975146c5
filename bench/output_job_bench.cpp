// The output job's own cost per frame once the render is done: a 1920 x 1080 frame that the
// render workers hold ready is converted for the writer (BGRX, straight alpha), handed over by the
// callback, kept in the job's cache and fetched, and the frame's audio is put together as 16-bit
// samples. The render itself is left out: its speed is bench_render's.
#include "bench/ready_output_source.h"
#include "io/output_file.h"
#include "io/output_service.h"

#include <benchmark/benchmark.h>

#include <future>
#include <memory>

namespace {

class FetchingJob : public Plugin::OutputFile {
public:
    using OutputFile::OutputFile;
    bool save() override { return true; }
};

void JobFramePerFrame(benchmark::State& state) {
    BenchSupport::OutputBenchServices services;
    {
        Plugin::OutputService service({}, BenchSupport::makeGpuReadySource(state.range(1) != 0), nullptr);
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

// The read for the writer alone, per frame of a stream of frames: a 1920 x 1080 frame just cleared
// (the draw each read waits for, as the render worker's does) read one-step (steps 1), in two
// steps with the second on another thread as the output source's converting thread does (2), or
// with the frame's texture handed over to that thread while the next frame is drawn into another
// (3); by the thread holding the GPU lock alone (readers 0) or shared with reading threads.
void FrameReadForWriter(benchmark::State& state) {
    BenchSupport::OutputBenchServices services;
    auto& gpu = Media::Direct3DService::get();
    auto lock = gpu.lock();
    const unsigned count = gpu.frameReaderCount();
    gpu.setFrameReaderCount(unsigned(state.range(0)));
    {
        const auto steps = state.range(1);
        std::future<std::shared_ptr<Media::ImageBuffer>> converted; // the frame before's
        float colour[4] = {0.25f, 0.5f, 0.75f, 0.5f};
        for (auto _ : state) {
            Media::RenderBuffer frame;
            frame.createTexture2D(1920, 1080);
            colour[0] = colour[0] < 0.9f ? colour[0] + 0.01f : 0.0f;
            frame.clear(colour);
            if (steps == 1) {
                auto image = frame.createImageBuffer(Media::DxgiFormat::B8G8R8X8Unorm, true);
                benchmark::DoNotOptimize(image->data.data());
                continue;
            }
            auto read = steps == 2 ? frame.readForImageBuffer(Media::DxgiFormat::B8G8R8X8Unorm, true)
                                   : frame.handOverForImageBuffer(Media::DxgiFormat::B8G8R8X8Unorm, true);
            if (converted.valid()) benchmark::DoNotOptimize(converted.get()->data.data());
            converted = std::async(std::launch::async, [read]() mutable { return read.image(); });
            gpu.flush(); // as the render worker does after each frame
        }
        if (converted.valid()) converted.get();
        gpu.flush();
    }
    gpu.setFrameReaderCount(count);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(FrameReadForWriter)
    ->ArgNames({"readers", "steps"})
    ->ArgsProduct({{0, 2, 3}, {1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
