// One second of 48 kHz 16-bit stereo: a reader's raw block into a planar float block as it enters
// the audio cache, and planar float back into 16-bit output for a saver, each beside a memcpy of
// the same bytes.
#include "media/audio_buffer.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>

namespace {

constexpr int frames = 48000;

// Every block gets fresh arrays, and freeing them at the top of the heap would hand the memory back
// to the system, so that each iteration paid page faults for memory that the cache's steady state
// keeps. Keep it, so that the timings show the conversion.
const bool keepFreedMemory = [] {
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return true;
}();

Media::RawAudioBlockBuffer secondOfSound() {
    Media::RawAudioBlockBuffer raw;
    raw.resize(frames);
    auto* samples = reinterpret_cast<std::int16_t*>(raw.data.data());
    for (int i = 0; i < frames * 2; ++i) samples[i] = static_cast<std::int16_t>((i * 7919) % 65536 - 32768);
    return raw;
}

void RawPcm16StereoToPlanar(benchmark::State& state) {
    const auto raw = secondOfSound();
    for (auto _ : state) {
        Media::AudioBlockBuffer block(raw);
        benchmark::DoNotOptimize(block.getChannelBuffer(0));
    }
    state.SetBytesProcessed(state.iterations() * raw.data.size());
}
BENCHMARK(RawPcm16StereoToPlanar);

void PlanarToPcm16Stereo(benchmark::State& state) {
    const Media::AudioBlockBuffer block(secondOfSound());
    Media::RawAudioBuffer target;
    for (auto _ : state) {
        block.convertTo(target);
        benchmark::DoNotOptimize(target.data.data());
    }
    state.SetBytesProcessed(state.iterations() * target.data.size());
}
BENCHMARK(PlanarToPcm16Stereo);

// The yardstick: the raw block's bytes copied into a fresh aligned allocation, as a new block gets
// its arrays.
void MemcpyOfTheRawBytes(benchmark::State& state) {
    const auto raw = secondOfSound();
    for (auto _ : state) {
        System::AlignedBuffer copy;
        copy.allocMemory(raw.data.size());
        std::memcpy(copy.data(), raw.data.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * raw.data.size());
}
BENCHMARK(MemcpyOfTheRawBytes);

// The same copy into memory that stays allocated: the conversion's arithmetic alone compares with it.
void MemcpyIntoAReusedBuffer(benchmark::State& state) {
    const auto raw = secondOfSound();
    System::AlignedBuffer copy;
    copy.allocMemory(raw.data.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), raw.data.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * raw.data.size());
}
BENCHMARK(MemcpyIntoAReusedBuffer);

} // namespace
