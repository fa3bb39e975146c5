#pragma once
// Media files for tests, made by the ffmpeg command-line tool (tools/packages.txt) in the build
// tree: each command runs once and its file is reused by every later test and test program that
// asks for the same command. Any test folder may use these (every test program links them).
//
//   auto wav = TestSupport::makeMedia("tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"});
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// The file made by `ffmpeg -y <arguments> <folder>/<name>`; the same name with other arguments is
// made anew. Throws a clear error when ffmpeg is not installed or the command fails.
std::filesystem::path makeMedia(const std::string& name, const std::vector<std::string>& arguments);

// Audio of aevalsrc's expression (per channel, "|" between channels) at the rate for the seconds,
// stored with the codec ("pcm_s16le", "pcm_f32le"...) in a WAV file.
std::filesystem::path makeWave(const std::string& name, const std::string& codec, int rate, double seconds,
                               const std::string& expression = "0.5*sin(2*PI*440*t)|0.25*sin(2*PI*660*t)");

// A still image of the test source (testsrc2) in ffmpeg's pixel format ("rgba", "pal8",
// "rgba64be"...), the format following the name's extension.
std::filesystem::path makeImage(const std::string& name, int width, int height, const std::string& pixelFormat);

// The folder in the build tree that holds the made files.
std::filesystem::path mediaFolder();

// A RIFF WAVE file built by hand, for layouts ffmpeg never writes.
struct WaveFormat {
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 44100;
    std::uint32_t averageBytes = 0; // 0: from the others
    std::uint16_t blockAlign = 0; // 0: from the others
    std::uint16_t bitsPerSample = 16;
};
// The 16-byte fmt body of the format.
std::string waveFormatBytes(const WaveFormat& format);
// "RIFF" size "WAVE" and the chunks as given (each {code, body}), padded to even sizes. The RIFF
// size is computed unless `riffSize` gives one.
std::string riffWave(const std::vector<std::pair<std::string, std::string>>& chunks, long long riffSize = -1);
// A little-endian 32-bit number as 4 bytes.
std::string littleEndian32(std::uint32_t value);

} // namespace TestSupport
