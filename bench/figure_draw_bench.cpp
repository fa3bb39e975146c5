// Figures drawn into work images as the figure source asks for them on every frame: a 512 x 512
// circle filled and outlined, a rounded star outline, the 1920 x 1080 background (a plain fill)
// and a single-colour SVG file; and the files of a numbered series of 1000 images read from their
// folder.
#include "bench/bench_folder.h"
#include "effects/image_sources.h"
#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/resource/figure_list.h"
#include "media/resource/path_data.h"
#include "media/resource_buffer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path benchFolder() {
    // Removed at the program's end.
    static const BenchSupport::TempFolder kept("figure_bench");
    static const std::filesystem::path folder = [] {
        const auto& path = kept.path();
        std::ofstream(path / "arrow.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
                                             R"(<path d="M0 4h6V1l4 4-4 4V6H0z" fill="red"/></svg>)";
        for (int n = 1; n <= 1000; ++n) std::ofstream(path / ("frame" + std::to_string(10000 + n) + ".png"));
        return path;
    }();
    return folder;
}

const Resource::FigureList& figures() {
    static const Resource::FigureList list = [] {
        Media::Direct3DService::acquire();
        Media::DrawResources::acquire();
        Resource::FigureList filled;
        Resource::fillFigureList(filled, Resource::createIconPaths(), benchFolder().string());
        return filled;
    }();
    return list;
}

// state.range(0): the figure's position in the list; range(1): the line width; range(2): rounded.
void Figure(benchmark::State& state) {
    const auto& list = figures();
    const int index = static_cast<int>(state.range(0));
    const std::uint32_t side = index == 0 ? 1920 : 512;
    for (auto _ : state) {
        auto image = Resource::createFigureImage(list, index, side, index == 0 ? 1080 : side, {1, 0.5f, 0, 1},
                                                 static_cast<float>(state.range(1)), state.range(2) != 0);
        benchmark::DoNotOptimize(image.get());
        Media::Direct3DService::get().flush();
    }
    state.SetLabel(list.entries[static_cast<std::size_t>(index)].name);
}
BENCHMARK(Figure)
    ->Args({1, 4000, 0})
    ->Args({1, 16, 0})
    ->Args({6, 24, 1})
    ->Args({0, 4000, 0})
    ->Args({8, 4000, 0})
    ->Unit(benchmark::kMillisecond);

void NumberedSeries(benchmark::State& state) {
    const std::string first = (benchFolder() / "frame10001.png").string();
    for (auto _ : state) {
        auto series = Effect::NumberedFiles::find(first);
        benchmark::DoNotOptimize(series.digits.size());
    }
}
BENCHMARK(NumberedSeries)->Unit(benchmark::kMillisecond);

} // namespace
