// The waveform display's draw at its default 800 x 400, beside one built-in copy pass of an image
// of that size: the waveform of a frame's samples, and the spectrum of the "Type5" preset (its
// band analysis included).
#include "bench/filter_bench_support.h"
#include "effects/wave_image_input.h"
#include "media/audio_buffer.h"

#include <cmath>

namespace {

using namespace FilterBench;

constexpr std::uint32_t pictureWidth = 800, pictureHeight = 400;

void CopyPass800x400(benchmark::State& state) {
    registry();
    Media::ResourceBuffer source(pictureWidth, pictureHeight), target(pictureWidth, pictureHeight);
    const float grey[4] = {0.5f, 0.25f, 0.75f, 1};
    source.clear(grey);
    auto& shaders = Media::DrawResources::get().shaders;
    for (auto _ : state) {
        shaders.image(Shader::Copy).draw(target, source, nullptr);
        finish(target);
    }
}
BENCHMARK(CopyPass800x400)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame's samples at 48 kHz and 30 frames per second: two tones.
Media::AudioBuffer frameSound() {
    Media::AudioBuffer sound;
    sound.resize(1600, 2);
    for (int k = 0; k < 1600; ++k) {
        sound.getChannelBuffer(0)[k] = static_cast<float>(0.5 * std::sin(k * 2 * M_PI * 440 / 48000));
        sound.getChannelBuffer(1)[k] = static_cast<float>(0.3 * std::sin(k * 2 * M_PI * 2500 / 48000));
    }
    return sound;
}

// `preset`: none for the defaults (the waveform, one cell per pixel).
void draw(benchmark::State& state, const Effect::WaveImageInput::Preset* preset) {
    auto effect = registry().createEffect("音声波形表示");
    auto& wave = dynamic_cast<Effect::WaveImageInput&>(*effect);
    if (preset) wave.applyPreset(*preset);
    const auto sound = frameSound();
    Effect::EffectContext context;
    // Once untimed: the software rasteriser compiles the shader on its first draw.
    finish(*wave.drawSound(context, sound));
    for (auto _ : state) finish(*wave.drawSound(context, sound));
}

void Waveform(benchmark::State& state) { draw(state, nullptr); }
BENCHMARK(Waveform)->Unit(benchmark::kMillisecond)->UseRealTime();

void SpectrumType5(benchmark::State& state) { draw(state, &Effect::WaveImageInput::presets()[4]); }
BENCHMARK(SpectrumType5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
