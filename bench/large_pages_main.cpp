// The main of the benchmarks that measure what the editor does with large frame and project
// buffers: the process starts as the editor does, with the C library's large pages.
#include "foundation/large_pages.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    System::startWithLargePages(argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
