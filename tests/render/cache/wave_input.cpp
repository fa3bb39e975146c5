/*
 * Makes WAV files with ffmpeg, parses them into memory and serves them as an input source in
 * blocks of one second. A test calls makeWave for a file on disk, readWaveFile for its samples,
 * and puts the result into the files map of a WaveInput under the name the cache will ask for.
 * readAudio then cuts blocks out of that map and counts every request under a mutex, since the
 * cache may read on another thread while the test asks for the counts.
 */
#include "tests/render/cache/wave_input.h"

#include "foundation/exception.h"
#include "media/audio_buffer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace AudioCacheTest {
namespace {

namespace fs = std::filesystem;

// build/test_media beside build/bin, shared by the test programs, so that each file is made once.
fs::path folder() {
    // The error code keeps read_symlink from throwing where the link cannot be read; the system's
    // temporary folder is used then.
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    fs::path made =
        error ? fs::temp_directory_path() / "lumora2-test-media" : program.parent_path().parent_path() / "test_media";
    fs::create_directories(made);
    return made;
}

// A file that cannot be opened gives an empty string, which makeWave sees as a changed command and
// so makes the wave again.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Written beside the target and renamed over it, so that programs running at once never see half
// a file.
void writeAtomically(const fs::path& target, const std::string& text) {
    // The process id keeps the temporary files of programs running at once apart. The stream is a
    // temporary object, closed at the end of its statement, so the text is complete before the
    // rename.
    const fs::path temporary = target.string() + ".tmp-" + std::to_string(::getpid());
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
    fs::rename(temporary, target);
}

// Goes from the highest byte down: 0x40 0x1F gives 0x1F40, which is 8000. At most four bytes fit
// the result, and at() throws when the bytes end too early.
std::uint32_t little(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
    return value;
}

} // namespace

fs::path makeWave(const std::string& name, const std::string& codec, int rate, double seconds,
                  const std::string& expression) {
    const fs::path target = folder() / ("audio-cache-" + name); // apart from other tests' files
    const fs::path commandFile = target.string() + ".command";
    std::ostringstream arguments;
    arguments << "-f lavfi -i 'aevalsrc=exprs=" << expression << ":s=" << rate << ":d=" << seconds << "' -c:a " << codec
              << " -bitexact";
    // The wave is reused only if it was made with the same arguments, so a changed rate, length or
    // expression under the same name makes it anew.
    if (fs::exists(target) && readAll(commandFile) == arguments.str()) return target;
    const fs::path output = folder() / (".tmp-" + std::to_string(::getpid()) + "-" + name);
    const std::string command =
        "ffmpeg -nostdin -y -hide_banner -loglevel error " + arguments.str() + " '" + output.string() + "'";
    if (std::system(command.c_str()) != 0 || !fs::exists(output))
        throw std::runtime_error("ffmpeg could not make " + name + " (is ffmpeg installed?): " + command);
    fs::rename(output, target);
    // Written after the wave is in place: a run that stops in between leaves no record that
    // matches the new arguments, and the next run makes the file again.
    writeAtomically(commandFile, arguments.str());
    return target;
}

float WaveFile::sample(int channel, std::int64_t index) const {
    if (index < 0 || index >= sampleCount()) return 0.0f;
    const int frameBytes = channels * bits / 8;
    // In 16-bit stereo a frame has 4 bytes, so the right channel of sample 3 starts at 3 * 4 + 2 =
    // 14. A mono file ignores the channel.
    const std::size_t at = static_cast<std::size_t>(index) * frameBytes + (channels == 2 ? channel : 0) * (bits / 8);
    // Tag 3 is IEEE float and is read as 4 bytes; other formats are taken as 16-bit integers,
    // where -32768 becomes -1.0.
    if (format == 3) {
        float value;
        std::memcpy(&value, data.data() + at, 4);
        return value;
    }
    const auto raw = static_cast<std::int16_t>(little(data, at, 2));
    return static_cast<float>(raw) / 32768.0f;
}

WaveFile readWaveFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        throw std::runtime_error("not a WAV file: " + path.string());
    WaveFile file;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = little(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        if (id == "fmt ") {
            file.format = static_cast<int>(little(bytes, body, 2));
            file.channels = static_cast<int>(little(bytes, body + 2, 2));
            file.rate = static_cast<int>(little(bytes, body + 4, 4));
            file.bits = static_cast<int>(little(bytes, body + 14, 2));
            // The extensible format keeps the real tag in the first two bytes of its subformat
            // GUID, 24 bytes into the chunk.
            if (file.format == 0xFFFE) file.format = static_cast<int>(little(bytes, body + 24, 2));
        } else if (id == "data") {
            // A chunk size larger than what the file holds is cut to the bytes present.
            file.data = bytes.substr(body, std::min(size, bytes.size() - body));
        }
        // Chunks are padded to an even length: a body of 5 bytes moves on by 6.
        at = body + size + (size & 1);
    }
    return file;
}

std::string WaveInput::makeMultiTrackFileName(std::string_view path, unsigned int track) {
    if (track > 50)
        throw System::buildMessageException("Plugin::InputService::MakeMultiTrackFileName", "invalid track index");
    if (track == 0) return std::string(path);
    // The track is one character counted up from '0', so track 1 of a path gets the prefix ":1",
    // track 10 the character ':' and track 50 the letter 'b'.
    return std::string(":") + static_cast<char>('0' + track) + std::string(path);
}

unsigned int WaveInput::audioRate(const std::string& name) {
    auto it = files.find(name);
    return it == files.end() ? 0 : static_cast<unsigned int>(it->second.rate);
}

std::int64_t WaveInput::audioSampleCount(const std::string& name) {
    auto it = files.find(name);
    return it == files.end() ? 0 : it->second.sampleCount();
}

std::shared_ptr<Media::AudioBuffer> WaveInput::readAudio(const std::string& name, int block) {
    {
        // Counted before the gate and the failure, so a read that is held or raises counts too.
        // The lock ends before the wait, otherwise reads() would block while the gate is closed.
        std::lock_guard lock(mutex_);
        ++reads_[{name, block}];
    }
    if (gate) gate->wait();
    if (failing.contains(name)) throw System::buildMessageException("WaveInput::readAudio", "read failed.", name);
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    const WaveFile& file = it->second;
    const std::int64_t first = std::int64_t(block) * file.rate;
    if (block < 0 || first >= file.sampleCount()) return nullptr;
    Media::RawAudioBlockBuffer raw;
    raw.format = file.format;
    raw.bits = file.bits;
    raw.channels = file.channels;
    raw.resize(file.rate);
    raw.clear();
    const int frameBytes = file.channels * file.bits / 8;
    // With 2.5 s at 8000, block 2 starts at sample 16000 and holds 4000 of its 8000 samples; the
    // rest keeps the silence from clear().
    const std::int64_t held = std::min<std::int64_t>(file.rate, file.sampleCount() - first);
    std::memcpy(raw.data.data(), file.data.data() + first * frameBytes, static_cast<std::size_t>(held * frameBytes));
    return std::make_shared<Media::AudioBlockBuffer>(raw);
}

int WaveInput::reads(const std::string& name, int block) {
    std::lock_guard lock(mutex_);
    // Looked up with find, so that asking about a block never read adds no entry.
    auto it = reads_.find({name, block});
    return it == reads_.end() ? 0 : it->second;
}

int WaveInput::totalReads() {
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& entry : reads_) total += entry.second;
    return total;
}

} // namespace AudioCacheTest
