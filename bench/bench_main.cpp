// The main of every Google Benchmark program here. Each case runs untimed first for a short while
// (unless the command line sets --benchmark_min_warmup_time itself): the software rasteriser
// compiles a shader variant on its first draw, caches and the heap fill on the first rounds, and
// a short --benchmark_min_time would otherwise report that first round as the figure.
// LUMORA_BENCH_LARGE_PAGES: the process starts as the editor does, with the C library's large
// pages, for the benchmarks that measure what the editor does with large frame and project buffers.
#ifdef LUMORA_BENCH_LARGE_PAGES
#include "foundation/large_pages.h"
#endif

#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

namespace {

char defaultWarmUp[] = "--benchmark_min_warmup_time=0.1";

bool setsWarmUp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--benchmark_min_warmup_time")) return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
#ifdef LUMORA_BENCH_LARGE_PAGES
    System::startWithLargePages(argv);
#endif
    std::vector<char*> arguments(argv, argv + argc);
    if (!setsWarmUp(argc, argv)) arguments.insert(arguments.begin() + 1, defaultWarmUp);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
