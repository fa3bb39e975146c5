// The movie file source in the render, with the editor's own services and no window: 300 frames
// of a 1920 x 1080 H.264 movie object rendered as file output renders them (kind 3), beside the
// reader's own sequential decode of the same frames. The render should keep at least 0.8 x the
// reader's frame rate: compare the items_per_second of the two lines. Both open the file in each
// iteration and neither pays the process's first load of the media libraries. readerReadingAhead
// reads as the movie object's reader does, decoding ahead of the requests.
//
// The image cache keeps the first 768 MB of an output's pictures, about 190 of these frames, and
// recycles their memory after that: the ...Long lines do the same with a one-minute movie (1800
// frames), where that first filling weighs as it does in a user's longer outputs.
//
// yuvRowsConverted measures the processor's part of a frame's way into a work image: one decoded
// frame's YUY2 rows into half-float RGBA rows.
//
// The waveform display's drawing is measured by its own bench.
#include "app/program_entry.h"
#include "app/startup_sequence.h"
#include "effect/effect_item_value.h"
#include "effects/movie_sources.h"
#include "foundation/exception.h"
#include "foundation/service.h"
#include "io/media_source_reader.h"
#include "media/image_buffer.h"
#include "media/yuv_format.h"
#include "media/yuv_rows.h"
#include "model/edit_section.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/cache/cache_service.h"
#include "render/render_service.h"
#include "tests/io/media_fixtures.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

constexpr int frameCount = 300;
constexpr int longFrameCount = 1800;

std::string makeMovie(const std::string& name, int seconds) {
    return TestSupport::makeMedia(name, {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=" + std::to_string(seconds),
                                         "-c:v", "libx264", "-g", "30", "-bf", "2", "-pix_fmt", "yuv420p"})
        .string();
}

const std::string& movie() {
    static const std::string path = makeMovie("bench_source_1080p.mp4", frameCount / 30);
    return path;
}

const std::string& longMovie() {
    static const std::string path = makeMovie("bench_source_1080p_long.mp4", longFrameCount / 30);
    return path;
}

// The editor's services without a window, started once for the program.
class Program {
public:
    Program() {
        state_.windowless = true;
        App::addProgramSteps(sequence_, state_);
        sequence_.build();
    }
    ~Program() {
        try {
            sequence_.release();
        } catch (...) {
            std::fprintf(stderr, "bench_media_source: %s\n", System::exceptionText().c_str());
        }
    }

private:
    App::ProgramState state_;
    App::StartupSequence sequence_;
};

Program& program() {
    static Program started;
    return started;
}

// Each iteration opens the file, as the movie object's reader does after the caches were
// discarded; the media libraries are loaded before the first.
void readMovie(benchmark::State& state, const std::string& path, int frames, int ahead) {
    Media::MediaSourceReader{}.open(path);
    for (auto _ : state) {
        Media::MediaSourceReader reader;
        reader.open(path);
        reader.selectVideoStream(0);
        if (ahead > 0) reader.setReadAhead(ahead);
        for (int frame = 0; frame < frames; ++frame) benchmark::DoNotOptimize(reader.readVideo(frame));
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

void readerSequential(benchmark::State& state) { readMovie(state, movie(), frameCount, 0); }

// The same reads with the reader decoding ahead of them, as the movie object's reader does.
void readerReadingAhead(benchmark::State& state) { readMovie(state, movie(), frameCount, 3); }

void readerSequentialLong(benchmark::State& state) { readMovie(state, longMovie(), longFrameCount, 0); }

void yuvRowsConverted(benchmark::State& state) {
    program(); // the YUV tables
    Media::MediaSourceReader reader;
    reader.open(movie());
    reader.selectVideoStream(0);
    const auto picture = reader.readVideo(0);
    if (!picture || picture->format != Media::DxgiFormat::Yuy2 || !Media::YuvRows::available()) {
        state.SkipWithError("no YUY2 frame, or no vector instructions for it");
        return;
    }
    auto rows = Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16Float, picture->width, picture->height);
    const auto& block = Media::YUVformat::inputBlock({0, 0}, picture->height, false);
    for (auto _ : state) Media::YuvRows::convert(*picture, block, *rows);
    state.SetItemsProcessed(state.iterations());
}

// A 1920 x 1080 scene of one movie object as long as the movie.
void makeMovieScene(const std::string& path, int frames) {
    auto& edit = System::Service<Edit::EditService>::get();
    Edit::UpdateSection section;
    edit.beginUpdateSection(section);
    auto scene = edit.getCurrentScene();
    scene->width = 1920;
    scene->height = 1080;
    scene->setFrameRate(30, 1);
    scene->clearLayers(); // the movie of a line run before in the process
    auto object = scene->createObject("動画ファイル", 0, 0, frames - 1);
    dynamic_cast<Effect::MovieLoad&>(*object->effects.front()).fileItem.setFilePath(path);
    scene->flushLayers();
    edit.endUpdateSection(section);
}

void renderMovie(benchmark::State& state, const std::string& path, int frames) {
    program();
    makeMovieScene(path, frames);
    auto& video = Render::RenderService::get().video;
    std::atomic<int> rendered{0};
    // One frame first, as the editor has shown the project before it outputs it: the media
    // libraries loaded, the render's programs built and its threads started.
    video.requestRenderingFrame(Render::RenderTaskType::Output, 0,
                                [&](int, Media::RenderBuffer&, Anchor::AnchorList&) {});
    video.coordinatingThread().waitTasks();
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration decodes anew, as a first output does.
        Cache::CacheService::get().discard();
        rendered = 0;
        state.ResumeTiming();
        for (int frame = 0; frame < frames; ++frame)
            video.requestRenderingFrame(Render::RenderTaskType::Output, frame,
                                        [&](int, Media::RenderBuffer&, Anchor::AnchorList&) { ++rendered; });
        video.coordinatingThread().waitTasks();
    }
    if (rendered != frames) state.SkipWithError("frames were not rendered");
    state.SetItemsProcessed(state.iterations() * frames);
}

void movieObjectRendered(benchmark::State& state) { renderMovie(state, movie(), frameCount); }

void movieObjectRenderedLong(benchmark::State& state) { renderMovie(state, longMovie(), longFrameCount); }

BENCHMARK(readerSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readerReadingAhead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(yuvRowsConverted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(movieObjectRendered)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readerSequentialLong)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(movieObjectRenderedLong)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
