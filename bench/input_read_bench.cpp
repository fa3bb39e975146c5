// Media input as the caches use it: one-second blocks of WAV files read through the WAV reader
// (the counter "x_real_time" is seconds of audio delivered per second), and a hit in the input
// service's open-file cache.
#include "foundation/main_ini.h"
#include "io/input_service.h"
#include "io/shared_buffers.h"
#include "io/wave_file_reader.h"
#include "media/audio_buffer.h"
#include "tests/io/media_fixtures.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int seconds = 30;

void waveBlocks(benchmark::State& state, const char* codec) {
    const auto path = TestSupport::makeWave(std::string("bench_") + codec + ".wav", codec, 48000, seconds);
    System::ServiceReference<Plugin::SharedAudioBlockBuffer> staging;
    Plugin::WaveFileReader reader;
    auto file = reader.openFile(path.string(), 0);
    if (!file) {
        state.SkipWithError("the WAV file did not open");
        return;
    }
    int block = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(file->readAudio(block));
        block = (block + 1) % seconds;
    }
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(waveBlocks, s16_stereo_48k, "pcm_s16le")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(waveBlocks, s24_stereo_48k, "pcm_s24le")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(waveBlocks, f32_stereo_48k, "pcm_f32le")->Unit(benchmark::kMicrosecond);

// A reader whose files are movies of 100 frames with sound; opening one costs nothing.
class InstantReader : public Plugin::InputPlugin {
public:
    InstantReader() : InputPlugin("instant", {{"Mp4File (*.mp4)", "*.mp4"}}, "", deliversVideo | deliversAudio) {}
    std::shared_ptr<Plugin::InputFile> openFile(const std::string&, unsigned) override {
        auto file = std::make_shared<Plugin::InputFile>();
        file->flag = Plugin::InputFile::hasVideo | Plugin::InputFile::hasAudio;
        file->frameNum = 100;
        return file;
    }
};

void openFileCacheHit(benchmark::State& state) {
    Setting::MainIni::acquire();
    {
        Plugin::InputService::Phases phases;
        phases.builtinReaders = [](Plugin::InputService& input) { input.registerPlugin<InstantReader>(); };
        Plugin::InputService input(phases);
        // A full cache of the default size, the asked file among them.
        for (int i = 0; i < 20; ++i) input.getInputFile("/m/" + std::to_string(i) + ".mp4", Plugin::videoKind);
        for (auto _ : state) benchmark::DoNotOptimize(input.getInputFile("/m/7.mp4", Plugin::videoKind));
    }
    Setting::MainIni::release();
}
BENCHMARK(openFileCacheHit);

} // namespace
