#pragma once
// Sound compared sample by sample: ffmpeg's decode of a file and the reader's one-second blocks,
// both as interleaved 16-bit integers.
#include "media/audio_buffer.h"
#include "tests/io/media_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace TestSupport {

// What ffmpeg decodes from the file's first sound stream.
inline std::vector<std::int16_t> ffmpegSamples(const std::filesystem::path& path) {
    const std::string bytes = decodeAudio(path, "s16le");
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The block's samples.
inline std::vector<std::int16_t> blockSamples(const Media::AudioBlockBuffer& block, int channels) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < block.getSampleCount(); ++i)
        for (int channel = 0; channel < channels; ++channel)
            samples.push_back(static_cast<std::int16_t>(std::lround(block.getChannelBuffer(channel)[i] * 32768.0f)));
    return samples;
}

// One second of the stream from the block on, silence past its end.
inline std::vector<std::int16_t> secondOf(const std::vector<std::int16_t>& stream, int block, int rate, int channels) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(rate * channels), 0);
    const std::size_t from = static_cast<std::size_t>(block) * samples.size();
    if (from < stream.size())
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(from), std::min(samples.size(), stream.size() - from),
                    samples.begin());
    return samples;
}

} // namespace TestSupport
