// A 1920 x 1080 preview frame from the render buffer to the panel: the read-back into a frame
// holder alone (the played frame's), and the whole path (the preview's opaque blue-first
// read-back, fitted as it is read to the 1100 x 700 area it is shown in, the hand-over to the
// Cairo surface, its paint into the area). The aim: the whole path within 1.2 x the read-back.
// The CPU column is the whole process's, the rasteriser's threads included.
#include "media/builtin_shader_set.h"
#include "media/direct3d_instance.h"
#include "media/frame_fit.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "ui/timeline/preview_control.h"
#include "ui/timeline/preview_geometry.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t width = 1920;
constexpr std::uint32_t height = 1080;
constexpr int areaWidth = 1100;
constexpr int areaHeight = 700;

// The GPU service with a frame of one colour (the reads do not look at the pixels), as the render
// leaves it: drawn on the GPU, its texels in the texture only (`held` false), or composed on the
// processor, owing its half-float pixels to the first use on the GPU (`held`), anew each frame;
// the bench holds those pixels too, as a kept picture's are held, so they go up to the GPU once.
struct Frame {
    explicit Frame(bool held = false)
        : service(Media::Direct3DService::acquire()), resources(Media::DrawResources::acquire()) {
        // The fitting threads start at the first fitted read; a user's preview has them by its
        // next frames.
        service.setFitReaderCount(service.fitReaderCount());
        buffer = std::make_unique<Media::RenderBuffer>();
        buffer->createTexture2D(width, height);
        const float colour[4] = {0.8f, 0.4f, 0.2f, 1.0f};
        buffer->clear(colour);
        if (held) {
            pixels = buffer->readPixels("bench");
        } else {
            buffer->createRenderTargetView(); // the clear made on the GPU
        }
        next();
        // The first copy compiles the shader for the rasteriser: out of the timing.
        Media::copyRenderBufferToImage(holder, *buffer);
        next();
    }
    // The next frame of the render.
    void next() {
        if (pixels) buffer->uploadOnFirstUse(pixels, "bench");
    }
    ~Frame() {
        buffer.reset();
        Media::DrawResources::release();
        Media::Direct3DService::release();
    }
    Media::Direct3DService& service;
    Media::DrawResources& resources;
    std::unique_ptr<Media::RenderBuffer> buffer;
    std::shared_ptr<const Media::ImageBuffer> pixels; // a held frame's
    Media::CpuImageHolder holder;
};

void ReadBackAlone(benchmark::State& state) {
    Frame frame(state.range(0) != 0);
    for (auto _ : state) {
        frame.next();
        Media::copyRenderBufferToImage(frame.holder, *frame.buffer);
        benchmark::DoNotOptimize(frame.holder.image->data.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The preview's own read-back into its holder: the whole frame (a zoom of 100% or more), and
// fitted to the area (the share of the whole path that is read).
void PreviewReadBack(benchmark::State& state) {
    Frame frame(state.range(0) != 0);
    Component::PreviewFrameHolder holder;
    for (auto _ : state) {
        frame.next();
        Component::copyFrameForPreview(holder, *frame.buffer);
        benchmark::DoNotOptimize(holder.image->data.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void FittedReadBack(benchmark::State& state) {
    Frame frame(state.range(0) != 0);
    Component::PreviewFrameHolder holder;
    Component::setFitArea(holder, areaWidth, areaHeight, 0);
    for (auto _ : state) {
        frame.next();
        Component::copyFrameForPreview(holder, *frame.buffer);
        benchmark::DoNotOptimize(holder.image->data.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The fitted read and the plain one as a playing preview makes them, a pause apart, after which
// the reading threads have gone to sleep: each read waits for its threads to wake. Timed alone,
// without the pause.
template <bool fitted>
void ReadAfterAPause(benchmark::State& state) {
    Frame frame;
    Component::PreviewFrameHolder holder;
    if (fitted) Component::setFitArea(holder, areaWidth, areaHeight, 0);
    const auto pause = std::chrono::microseconds(state.range(0));
    for (auto _ : state) {
        std::this_thread::sleep_for(pause);
        const auto start = std::chrono::steady_clock::now();
        frame.next();
        if (fitted) {
            Component::copyFrameForPreview(holder, *frame.buffer);
            benchmark::DoNotOptimize(holder.image->data.data());
        } else {
            Media::copyRenderBufferToImage(frame.holder, *frame.buffer);
            benchmark::DoNotOptimize(frame.holder.image->data.data());
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
void PlainReadAfterAPause(benchmark::State& state) { ReadAfterAPause<false>(state); }
void FittedReadAfterAPause(benchmark::State& state) { ReadAfterAPause<true>(state); }

// The whole path into an area of the size.
void toPanel(benchmark::State& state, int panelWidth, int panelHeight) {
    Frame frame(state.range(0) != 0);
    Component::PreviewFrameHolder holder;
    Component::setFitArea(holder, panelWidth, panelHeight, 0);
    Component::FrameSurface bitmap;
    cairo_surface_t* panel = cairo_image_surface_create(CAIRO_FORMAT_RGB24, panelWidth, panelHeight);
    for (auto _ : state) {
        frame.next();
        Component::copyFrameForPreview(holder, *frame.buffer);
        bitmap.take(holder);
        const auto rect = Component::previewImageRect(panelWidth, panelHeight, width, height, 0, 0, 0);
        cairo_t* context = cairo_create(panel);
        Component::paintFrame(context, bitmap, rect, 0, 0, true);
        cairo_destroy(context);
        cairo_surface_flush(panel);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(panel));
    }
    cairo_surface_destroy(panel);
    state.SetItemsProcessed(state.iterations());
}

void RenderBufferToPanel(benchmark::State& state) { toPanel(state, areaWidth, areaHeight); }

// A smaller area, where the frame is drawn below half size (the multi-sample filter).
void RenderBufferToSmallPanel(benchmark::State& state) { toPanel(state, 741, 417); }

// The steps after the read-back on their own: the fitted paint, and the copy that the movie
// player's frames take instead of the hand-over.
void FitPaint(benchmark::State& state) {
    Frame frame;
    Component::PreviewFrameHolder holder;
    Component::FrameSurface bitmap;
    Component::copyFrameForPreview(holder, *frame.buffer);
    bitmap.take(holder);
    cairo_surface_t* panel = cairo_image_surface_create(CAIRO_FORMAT_RGB24, areaWidth, areaHeight);
    for (auto _ : state) {
        const auto rect = Component::previewImageRect(areaWidth, areaHeight, width, height, 0, 0, 0);
        cairo_t* context = cairo_create(panel);
        Component::paintFrameSurface(context, bitmap.get(), rect, true);
        cairo_destroy(context);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(panel));
    }
    cairo_surface_destroy(panel);
}

// The paint of a frame read fitted, pixel for pixel, and its hand-over.
void FittedPaint(benchmark::State& state) {
    Frame frame;
    Component::PreviewFrameHolder holder;
    Component::setFitArea(holder, areaWidth, areaHeight, 0);
    Component::FrameSurface bitmap;
    cairo_surface_t* panel = cairo_image_surface_create(CAIRO_FORMAT_RGB24, areaWidth, areaHeight);
    const auto rect = Component::previewImageRect(areaWidth, areaHeight, width, height, 0, 0, 0);
    for (auto _ : state) {
        state.PauseTiming();
        Component::copyFrameForPreview(holder, *frame.buffer);
        state.ResumeTiming();
        bitmap.take(holder);
        cairo_t* context = cairo_create(panel);
        Component::paintFrame(context, bitmap, rect, 0, 0, true);
        cairo_destroy(context);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(panel));
    }
    cairo_surface_destroy(panel);
}

void ConvertedCopy(benchmark::State& state) {
    Frame frame;
    Component::FrameSurface bitmap;
    for (auto _ : state) {
        bitmap.copy(*frame.holder.image);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(bitmap.get()));
    }
}

// The bilinear fit of a frame's 16-bit float rows on one thread: random texels in 0..1, the rows
// warm in the cache as a reading thread's band is. The processor's share of a fitted read.
void FitOnOneThread(benchmark::State& state) {
    constexpr std::uint32_t bandRows = 16; // a band that a reading thread's copy leaves in the cache
    std::vector<std::uint16_t> halves(std::size_t{width} * bandRows * 4);
    std::uint32_t seed = 1;
    for (auto& value : halves) {
        seed = seed * 1664525u + 1013904223u;
        value = static_cast<std::uint16_t>((seed >> 8) % 0x3c01);
    }
    const auto rect = Component::previewImageRect(areaWidth, areaHeight, width, height, 0, 0, 0);
    const Media::FrameFit fit(width, height, rect.left, rect.top, rect.right, rect.bottom, Media::FitFilter::Bilinear);
    if (!fit.fitsHalves()) {
        state.SkipWithError("no AVX2, FMA and F16C");
        return;
    }
    Media::ImageBuffer image;
    image.format = Media::DxgiFormat::B8G8R8X8Unorm;
    image.getDefaultPitchSize(fit.width(), fit.height(), fit.width() * 4);
    const std::size_t rowHalves = std::size_t{width} * 4;
    for (auto _ : state) {
        fit.fitHalfRows(0, fit.height(), image, 0xff, [&](std::uint32_t top, std::uint32_t count) {
            const std::uint32_t row = top % bandRows;
            return Media::FrameFit::HalfRows{&halves[std::size_t{row} * rowHalves], rowHalves,
                                             std::min(count, bandRows - row)};
        });
        benchmark::DoNotOptimize(image.data.data());
    }
}

// Each step on a frame drawn on the GPU and on one held on the processor.
void onBothFrames(benchmark::internal::Benchmark* bench) {
    bench->ArgName("held")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

BENCHMARK(ReadBackAlone)->Apply(onBothFrames);
BENCHMARK(PreviewReadBack)->Apply(onBothFrames);
BENCHMARK(FittedReadBack)->Apply(onBothFrames);
BENCHMARK(RenderBufferToPanel)->Apply(onBothFrames);
BENCHMARK(RenderBufferToSmallPanel)->Apply(onBothFrames);
BENCHMARK(PlainReadAfterAPause)->ArgName("pause_us")->Arg(3000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(FittedReadAfterAPause)->ArgName("pause_us")->Arg(3000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(FitPaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(FittedPaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(FitOnOneThread)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertedCopy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
