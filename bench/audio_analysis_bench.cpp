// The analyses that scripts and the timeline ask for: the band spectrum of one second of 48 kHz
// stereo (aim: under 5 ms), the magnitude spectrum of one frame's worth of audio, 1600 samples
// (under 0.3 ms), and the waveform points of an hour of one-second 48 kHz stereo blocks (3600
// calls, under 1 s).
#include "media/audio_analysis.h"
#include "media/audio_buffer.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

Media::AudioBuffer stereoNoise(int frames) {
    Media::AudioBuffer buffer;
    buffer.resize(frames, 2);
    for (int channel = 0; channel < 2; ++channel) {
        float* samples = buffer.getChannelBuffer(channel);
        for (int j = 0; j < frames; ++j)
            samples[j] = static_cast<float>(0.4 * std::sin(j * 0.031 * (channel + 1)) + ((j * 7919) % 1000) * 1e-4);
    }
    return buffer;
}

void SpectrumOfOneSecond(benchmark::State& state) {
    const auto buffer = stereoNoise(48000);
    for (auto _ : state) benchmark::DoNotOptimize(buffer.getSpectrum(static_cast<int>(state.range(0))).data());
}
BENCHMARK(SpectrumOfOneSecond)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

void FourierOfOneFrame(benchmark::State& state) {
    const auto buffer = stereoNoise(1600);
    for (auto _ : state) benchmark::DoNotOptimize(buffer.getFourier().data());
}
BENCHMARK(FourierOfOneFrame)->Unit(benchmark::kMicrosecond);

void Transform2048(benchmark::State& state) {
    const auto buffer = stereoNoise(2048);
    alignas(32) float power[1024];
    for (auto _ : state) {
        Media::powerSpectrum2048(buffer.getChannelBuffer(0), power);
        benchmark::DoNotOptimize(power);
    }
}
BENCHMARK(Transform2048)->Unit(benchmark::kMicrosecond);

void WaveformOfAnHour(benchmark::State& state) {
    const auto block = stereoNoise(48000);
    Media::WaveformBuffer table(3600);
    for (auto _ : state) {
        for (int b = 0; b < 3600; ++b) table.setBlock(&block, b);
        benchmark::DoNotOptimize(table.getData());
    }
}
BENCHMARK(WaveformOfAnHour)->Unit(benchmark::kMillisecond);

} // namespace
