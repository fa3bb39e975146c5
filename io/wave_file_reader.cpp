#include "io/wave_file_reader.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "io/riff_file.h"
#include "io/shared_buffers.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"

#include <algorithm>
#include <cstring>

namespace Plugin {
namespace {

constexpr const char* parsePlace = "Plugin::WaveFileReader::WavFileInput::FileParse::open";
constexpr std::uint64_t formatHeaderSize = 16; // up to wBitsPerSample
constexpr std::uint64_t formatSizeLimit = 65536;
constexpr int maxRate = 3072000;

std::uint16_t little16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1])
                                                                                 << 8);
}

std::uint32_t little32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(little16(bytes, at)) | static_cast<std::uint32_t>(little16(bytes, at + 2)) << 16;
}

} // namespace

// Reads the chunks of the file into the file object: its own read handle, closed when the parse ends.
class WaveFileReader::WavFileInput::FileParse {
public:
    explicit FileParse(WavFileInput& target) : target_(target) {}

    // True when the file describes audio this reader can read; failures throw.
    bool open(const std::string& path) {
        riff_.open(path);
        if (!riff_.getRiffChunk(Media::fourCC('W', 'A', 'V', 'E'), wave_))
            throw System::buildMessageException(parsePlace, "WAVE chunk not found.");
        Media::RiffFile::ChunkRange chunk;
        if (!riff_.findChunk(Media::fourCC('f', 'm', 't', ' '), chunk, wave_))
            throw System::buildMessageException(parsePlace, "fmt chunk not found.");
        if (chunk.size >= formatSizeLimit) {
            System::Log::info(parsePlace, "invalid wav fmt size.");
            return false;
        }
        // A chunk shorter than the fields read from it would be read past its end.
        if (chunk.size < formatHeaderSize)
            throw System::buildFormattedException(parsePlace, "invalid wav fmt size.", "%llu bytes",
                                                  static_cast<unsigned long long>(chunk.size));
        std::string format(static_cast<std::size_t>(chunk.size), '\0');
        riff_.read(chunk.start, format.data(), format.size());

        // The data may come before or after the format.
        wave_.rewind();
        if (!riff_.findChunk(Media::fourCC('d', 'a', 't', 'a'), chunk, wave_))
            throw System::buildMessageException(parsePlace, "data chunk not found.");
        target_.dataOffset_ = static_cast<std::int64_t>(chunk.start);
        target_.dataSize_ = static_cast<std::int64_t>(chunk.size);

        const int tag = Media::RiffFile::waveFormatTag(format);
        const int channels = little16(format, 2);
        const std::uint32_t rate = little32(format, 4);
        const int blockAlign = little16(format, 12);
        const int bits = little16(format, 14);
        const bool direct = tag == 1 || tag == 3;
        const bool supported = direct ? (tag == 1 && (bits == 16 || bits == 24)) || (tag == 3 && bits == 32) : true;
        if (!supported || channels < 1 || channels > 2 || rate == 0 || rate > maxRate ||
            (direct && blockAlign != channels * bits / 8))
            throw System::buildFormattedException(parsePlace, "unsupported wav format.",
                                                  "format=%d bit=%d channel=%d rate=%u align=%d", tag, bits, channels,
                                                  rate, blockAlign);
        target_.audioChannels = channels;
        target_.audioRate = static_cast<int>(rate);
        if (!direct) return openCompressed(format, tag);
        target_.audioFormat = tag;
        target_.audioBits = bits;
        target_.sampleNum = target_.dataSize_ / blockAlign;
        return target_.sampleNum > 0;
    }

private:
    // A compressed format: counted in samples from the 'fact' chunk, else from its blocks, else
    // (packets its parser cuts) from the average bytes per second.
    bool openCompressed(const std::string& format, int tag) {
        auto& compressed = target_.compressed_;
        compressed.decompressor.sourceFormat = format;
        if (!compressed.decompressor.open())
            throw System::buildFormattedException(parsePlace, "unsupported wav format.", "format=%d", tag);
        const auto perBlock = static_cast<std::int64_t>(compressed.decompressor.samplesPerBlock());
        const std::int64_t blockAlign = little16(format, 12);
        const std::int64_t average = little32(format, 8);
        // What a cut file holds of its data chunk.
        const std::uint64_t fileSize = riff_.fileSize();
        const auto stored = static_cast<std::int64_t>(std::min<std::uint64_t>(
            static_cast<std::uint64_t>(target_.dataSize_),
            fileSize - std::min<std::uint64_t>(fileSize, static_cast<std::uint64_t>(target_.dataOffset_))));
        std::int64_t samples = 0;
        if (perBlock > 0) {
            samples = stored / blockAlign * perBlock;
        } else if (average * 8 >= target_.audioRate) {
            // No codec cut by a parser codes more than 8 samples in a byte: a smaller average is
            // no count to go by.
            samples = stored * target_.audioRate / average;
            compressed.averageBytes = static_cast<std::uint32_t>(average);
        }
        Media::RiffFile::ChunkRange fact;
        wave_.rewind();
        if (riff_.findChunk(Media::fourCC('f', 'a', 'c', 't'), fact, wave_) && fact.size >= 4) {
            std::string count(4, '\0');
            riff_.read(fact.start, count.data(), count.size());
            // The stored count, unless it claims more than the data could hold: a last part block
            // counts by its share of a whole one; packets a parser cuts hold no sample in less
            // than a bit.
            const std::int64_t stated = little32(count, 0);
            const std::int64_t bound = perBlock > 0 ? (stored * perBlock + blockAlign - 1) / blockAlign : stored * 8;
            if (stated > 0 && stated <= bound) samples = stated;
        }
        compressed.chunks = {{static_cast<std::uint64_t>(target_.dataOffset_), static_cast<std::uint32_t>(stored), 0}};
        target_.audioFormat = 1;
        target_.audioBits = 16;
        target_.sampleNum = samples;
        return samples > 0;
    }

    WavFileInput& target_;
    Media::RiffFile riff_;
    Media::RiffFile::ChunkRange wave_;
};

WaveFileReader::WaveFileReader() : InputPlugin("Wave File Reader", {{"WavFile (*.wav)", "*.wav"}}, "", deliversAudio) {}

std::shared_ptr<InputFile> WaveFileReader::openFile(const std::string& path, unsigned) {
    auto file = std::make_shared<WavFileInput>();
    if (!file->open(path)) return nullptr;
    return file;
}

bool WaveFileReader::WavFileInput::open(const std::string& path) {
    try {
        if (!FileParse(*this).open(path)) return false;
        System::File::open(file_, path, System::File::Mode::Read);
        flag |= hasAudio;
        return true;
    } catch (const std::exception&) {
        return false; // the exception logged itself when it was built
    }
}

std::shared_ptr<Media::AudioBlockBuffer> WaveFileReader::WavFileInput::readAudio(int block) {
    if (!file_.isOpen()) return nullptr;
    auto& shared = SharedAudioBlockBuffer::require("Plugin::WaveFileReader::WavFileInput::readAudio");
    std::lock_guard lock(shared.mutex);
    auto& raw = shared.prepareSecond(audioFormat, audioBits, audioChannels, audioRate);
    if (compressed_.decompressor.isOpen() || !compressed_.chunks.empty()) {
        compressed_.read(file_, block, audioRate, raw.data.data(), raw.data.size());
        return std::make_shared<Media::AudioBlockBuffer>(raw);
    }
    // 64-bit offsets: a second of 24-bit stereo at 48 kHz passes 4 GiB after about four hours.
    const auto second = static_cast<std::int64_t>(raw.data.size());
    const std::int64_t start = static_cast<std::int64_t>(block) * second;
    const std::int64_t begin = std::max<std::int64_t>(start, 0);
    const std::int64_t end = std::min(start + second, dataSize_);
    if (end > begin) {
        System::File::seek(file_, static_cast<std::uint64_t>(dataOffset_ + begin));
        System::File::readBlock(file_, raw.data.data() + (begin - start), static_cast<std::size_t>(end - begin));
    }
    return std::make_shared<Media::AudioBlockBuffer>(raw);
}

} // namespace Plugin
