// Native input plug-ins: what the program adds to every frame a plug-in delivers (the guard, the
// locks, the staging buffer and the conversion into the image) for 1920x1080 24-bit frames from
// a test plug-in that writes no pixels itself, and the cost of one empty guarded call.
#include "bench/bench_folder.h"
#include "foundation/plugin_guard.h"
#include "io/external_input_plugin.h"
#include "io/shared_buffers.h"
#include "media/image_buffer.h"
#include "tests/io/test_plugins.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

void frameThroughPlugin(benchmark::State& state) {
    const BenchSupport::TempFolder folder("bench_plugin");
    const std::string path = TestSupport::installTestPlugin(folder.path(), "picture_tone", "bench.lmi2");
    System::ServiceReference<Plugin::SharedBitmapBuffer> staging;
    {
        Plugin::ExternalInputPlugin plugin(path);
        auto& media = TestSupport::testPluginControl(path).media;
        media.width = 1920;
        media.height = 1080;
        media.bitCount = 24;
        media.rowsWritten = 0; // the plug-in's own work stays out of the measure
        auto file = plugin.openFile("/bench/clip.tpic", 0);
        if (!file) {
            state.SkipWithError("the test plug-in did not open the file");
        } else {
            int frame = 0;
            for (auto _ : state) benchmark::DoNotOptimize(file->readVideo(frame++ % 10));
        }
    }
}
BENCHMARK(frameThroughPlugin)->Unit(benchmark::kMillisecond);

int emptyCall() { return 1; }

void emptyGuardedCall(benchmark::State& state) {
    int (*volatile function)() = emptyCall;
    for (auto _ : state)
        benchmark::DoNotOptimize(Plugin::callPluginFunction([function] { return function(); }, "f", "P", "p"));
}
BENCHMARK(emptyGuardedCall)->Unit(benchmark::kNanosecond);

} // namespace
