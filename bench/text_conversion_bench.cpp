// Throughput of the UTF-8 <-> UTF-16 conversions that every plug-in and pipe boundary pays.
#include "foundation/string_util.h"

#include <benchmark/benchmark.h>

namespace {

// Whole pieces are appended until the size is reached, so no multi-byte character is cut and the
// text can be longer than asked: a piece is 44 bytes, so 64 gives 88.
std::string sampleText(std::size_t bytes) {
    const std::string piece = "Scene 1 シーン ぼかし Blur 0123456789 ";
    std::string text;
    while (text.size() < bytes) text += piece;
    return text;
}

void utf8ToWide(benchmark::State& state) {
    std::string text = sampleText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(System::utf8ToWide(text));
    // Counts the text's real length, not the argument.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(utf8ToWide)->Arg(64)->Arg(64 << 10);

void wideToUtf8(benchmark::State& state) {
    std::u16string text = System::utf8ToWide(sampleText(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(System::wideToUtf8(text));
    // Two bytes per UTF-16 unit, so this rate is of UTF-16 input.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(wideToUtf8)->Arg(64)->Arg(64 << 10);

} // namespace
