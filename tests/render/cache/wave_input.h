#pragma once
// WAV files made by ffmpeg's aevalsrc for the audio cache's tests, and an input source that reads
// them the way the input service's reader hands blocks on: one second at the file's rate through
// the planar block conversion, the part past the end silent, nothing for a block wholly past it.
#include "render/cache/input_source.h"

#include <cstdint>
#include <filesystem>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace AudioCacheTest {

// The file made by ffmpeg from the aevalsrc expression (one per channel, "|" between them) at the
// rate for the seconds with the codec ("pcm_s16le", "pcm_f32le"), made once in the build tree.
std::filesystem::path makeWave(const std::string& name, const std::string& codec, int rate, double seconds,
                               const std::string& expression);

// The samples of a WAV file as its reader would give them.
struct WaveFile {
    int format = 1; // WAVE format tag
    int channels = 2;
    int bits = 16;
    int rate = 0;
    std::string data; // interleaved, little-endian
    std::int64_t sampleCount() const { return static_cast<std::int64_t>(data.size()) / (channels * bits / 8); }
    // Sample i of the channel (0 left, 1 right; a mono file answers its one channel); silence
    // outside the file.
    float sample(int channel, std::int64_t index) const;
};
WaveFile readWaveFile(const std::filesystem::path& path);

class WaveInput : public Cache::InputSource {
public:
    std::string makeMultiTrackFileName(std::string_view path, unsigned int track) override;
    std::optional<int> videoFrameAt(const std::string&, double) override { return std::nullopt; }
    std::shared_ptr<Media::ImageBuffer> readVideo(const std::string&, int) override { return nullptr; }
    unsigned int audioRate(const std::string& name) override;
    std::int64_t audioSampleCount(const std::string& name) override;
    std::shared_ptr<Media::AudioBuffer> readAudio(const std::string& name, int block) override;

    // Reads of (name, block) so far.
    int reads(const std::string& name, int block);
    int totalReads();

    std::map<std::string, WaveFile> files;
    std::set<std::string> failing; // their reads raise
    std::latch* gate = nullptr; // reads wait for it

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, int>, int> reads_;
};

} // namespace AudioCacheTest
