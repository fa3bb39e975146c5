// A 1920 x 1080 preview frame from the render buffer to the panel: the read-back into a frame
// holder alone (the played frame's), and the whole path (the preview's opaque blue-first
// read-back, fitted as it is read to the 1100 x 700 area it is shown in, the hand-over to the
// Cairo surface, its paint into the area). The aim: the whole path within 1.2 x the read-back.
// The CPU column is the whole process's, the rasteriser's threads included.
#include "media/builtin_shader_set.h"
#include "media/direct3d_instance.h"
#include "media/render_buffer.h"
#include "ui/timeline/preview_control.h"
#include "ui/timeline/preview_geometry.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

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

// Each step on a frame drawn on the GPU and on one held on the processor.
void onBothFrames(benchmark::internal::Benchmark* bench) {
    bench->ArgName("held")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

BENCHMARK(ReadBackAlone)->Apply(onBothFrames);
BENCHMARK(PreviewReadBack)->Apply(onBothFrames);
BENCHMARK(FittedReadBack)->Apply(onBothFrames);
BENCHMARK(RenderBufferToPanel)->Apply(onBothFrames);
BENCHMARK(RenderBufferToSmallPanel)->Apply(onBothFrames);
BENCHMARK(FitPaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(FittedPaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(ConvertedCopy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
