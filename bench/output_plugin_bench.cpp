// Native output plug-ins: what one func_fetch_video call with code 0 costs a plug-in for 1920 x 1080
// frames that the render workers hold ready: the staging and job locks, the header, the job's
// frame cache and the conversion into bottom-up 24-bit rows. The test writer's func_output runs
// the timing loop, so every call is a real callback from inside the plug-in under its guard.
#include "bench/bench_folder.h"
#include "bench/ready_output_source.h"
#include "io/external_output_plugin.h"
#include "io/output_service.h"
#include "io/shared_output_buffers.h"
#include "tests/io/test_plugins.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

struct FetchRun {
    benchmark::State* state;
    bool sameFrame;
};

bool fetchFrames(OUTPUT_INFO* info, void* context) {
    auto& run = *static_cast<FetchRun*>(context);
    // The first conversion compiles its shader for the rasteriser; keep it out of the timing.
    info->func_fetch_video(0, OUTPUT_COMPRESSION_RGB);
    int frame = run.sameFrame ? 0 : 1;
    for (auto _ : *run.state) {
        benchmark::DoNotOptimize(info->func_fetch_video(frame, OUTPUT_COMPRESSION_RGB));
        if (!run.sameFrame) ++frame;
    }
    return true;
}

// Argument 1: the same frame again (held in the job's cache); 0: the next frame each call, which
// the cache loads from the render worker, with the plug-in job's preload of 4.
void fetchVideoRgb(benchmark::State& state) {
    const BenchSupport::TempFolder folder("bench_output");
    const std::string path = TestSupport::installTestPlugin(folder.path(), "plan_writer", "bench.lmo2", ".lmo2");
    BenchSupport::OutputBenchServices services;
    System::ServiceReference<Plugin::SharedOutputBitmapBuffer> bitmapStaging;
    System::ServiceReference<Plugin::SharedRawAudioBuffer> audioStaging;
    {
        Plugin::OutputService service({}, BenchSupport::makeGpuReadySource(false), nullptr);
        Plugin::ExternalOutputPlugin plugin(path);
        FetchRun run{&state, state.range(0) != 0};
        TestSupport::setTestOutputWriter(path, fetchFrames, &run);
        auto job =
            std::make_shared<Plugin::ExternalOutputFile>(service, (folder.path() / "bench.tout").string(), plugin);
        if (!job->save()) state.SkipWithError("the test plug-in did not write");
        TestSupport::setTestOutputWriter(path, nullptr, nullptr);
        state.SetItemsProcessed(state.iterations());
    }
}
BENCHMARK(fetchVideoRgb)->ArgName("sameFrame")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
