#include "io/avi_file_reader.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "io/riff_file.h"
#include "io/shared_buffers.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

namespace Plugin {

namespace {

constexpr const char* parsePlace = "Plugin::AviFileInput::FileParse::open";
constexpr const char* readPlace = "Plugin::AviFileInput::readVideo";
constexpr const char* videoHeaderPlace = "Plugin::AviFileInput::FileParse::getVideoStreamHeader";
constexpr const char* audioHeaderPlace = "Plugin::AviFileInput::FileParse::getAudioStreamHeader";
constexpr std::uint64_t streamHeaderSize = 56;
constexpr std::uint64_t formatSizeLimit = 65536;
constexpr std::uint64_t bitmapHeaderSize = 40;
constexpr std::uint64_t waveHeaderSize = 16; // up to wBitsPerSample
constexpr std::uint64_t superIndexHeaderSize = 24;
constexpr std::uint64_t superIndexEntrySize = 16;
constexpr std::uint64_t standardIndexHeaderSize = 24;
constexpr std::uint64_t standardIndexEntrySize = 8;
constexpr std::uint64_t idx1EntrySize = 16;
constexpr std::int32_t maxDimension = 16384;
constexpr std::uint32_t keyFrameFlag = 0x10;
constexpr std::uint32_t deltaBit = 0x80000000u;
constexpr int maxRate = 3072000;

std::uint16_t little16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }
std::uint32_t little32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(little16(bytes)) | static_cast<std::uint32_t>(little16(bytes + 2)) << 16;
}
std::uint64_t little64(const std::uint8_t* bytes) {
    return static_cast<std::uint64_t>(little32(bytes)) | static_cast<std::uint64_t>(little32(bytes + 4)) << 32;
}
const std::uint8_t* bytesOf(const std::string& text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// The two-character prefix of a data chunk code.
std::uint16_t prefixOf(std::uint32_t code) { return static_cast<std::uint16_t>(code & 0xFFFF); }
// The suffix ("db", "dc", "wb"), upper-cased like every chunk code compared here.
std::uint16_t suffixOf(std::uint32_t code) {
    auto upper = [](std::uint32_t byte) { return byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte; };
    return static_cast<std::uint16_t>(upper(code >> 16 & 0xFF) | upper(code >> 24 & 0xFF) << 8);
}
constexpr std::uint16_t suffix(char a, char b) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b) << 8);
}

bool isRawLayout(std::uint32_t handler) {
    for (const std::uint32_t raw :
         {0u, Media::fourCC('Y', 'U', 'Y', '2'), Media::fourCC('P', 'A', '6', '4'), Media::fourCC('H', 'F', '6', '4')})
        if (Media::RiffFile::equalFourCC(handler, raw)) return true;
    return false;
}

// How a raw layout is shown; Unknown for layouts the images cannot hold.
Media::DxgiFormat rawFormat(std::uint32_t handler, int bits) {
    if (Media::RiffFile::equalFourCC(handler, 0)) {
        if (bits == 32) return Media::DxgiFormat::B8G8R8A8Unorm;
        if (bits == 24) return Media::DxgiFormat::B8G8R8X8Unorm;
        return Media::DxgiFormat::Unknown;
    }
    if (Media::RiffFile::equalFourCC(handler, Media::fourCC('Y', 'U', 'Y', '2')) && bits == 16)
        return Media::DxgiFormat::Yuy2;
    if (Media::RiffFile::equalFourCC(handler, Media::fourCC('P', 'A', '6', '4')) && bits == 64)
        return Media::DxgiFormat::R16G16B16A16Unorm;
    if (Media::RiffFile::equalFourCC(handler, Media::fourCC('H', 'F', '6', '4')) && bits == 64)
        return Media::DxgiFormat::R16G16B16A16Float;
    return Media::DxgiFormat::Unknown;
}

} // namespace

// Reads the headers and the index of the file into the file object over its own read handle,
// which closes when the parse ends, also on failure. Every count read from the file is bounded by
// the bytes of its chunk, and index entries that point outside the file are dropped.
class AviFileInput::FileParse {
public:
    explicit FileParse(AviFileInput& target) : target_(target) {}

    void open(const std::string& path) {
        riff_.open(path);
        if (!riff_.getRiffChunk(Media::fourCC('A', 'V', 'I', ' '), riffRange_))
            throw System::buildMessageException(parsePlace, "AVI chunk not found.");
        // A writer that was killed never came back to fill in the RIFF size (nor the movi size and
        // the header counts): the file then runs to its end and is read up to its last whole chunk.
        std::uint8_t riffSize[4];
        riff_.read(4, riffSize, sizeof(riffSize));
        unfinished_ = little32(riffSize) == 0;
        if (unfinished_) riffRange_.size = riff_.fileSize() - riffRange_.start;
        if (!riff_.findChunk(Media::fourCC('h', 'd', 'r', 'l'), hdrl_, riffRange_))
            throw System::buildMessageException(parsePlace, "hdrl chunk not found.");
        openDml_ = riff_.findChunk(Media::fourCC('o', 'd', 'm', 'l'), scratch_, hdrl_);
        hdrl_.rewind();
        for (int stream = 0; riff_.findChunk(Media::fourCC('s', 't', 'r', 'l'), strl_, hdrl_); ++stream)
            parseStreamList(stream);
        if (unfinished_ && superIndex_.empty()) {
            if (!findUnfinishedMovi()) throw System::buildMessageException(parsePlace, "movi chunk not found.");
            scanMoviList();
            target_.frameNum = static_cast<int>(std::min<std::size_t>(target_.videoChunks_.size(), 0x7FFFFFFF));
            target_.audioLength_ =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(target_.audioIndexTotal_, 0xFFFFFFFFu));
            if (hasAudio()) target_.sampleNum = samplesOfLength();
        } else if (superIndex_.empty()) {
            riffRange_.rewind();
            if (!riff_.findChunk(Media::fourCC('m', 'o', 'v', 'i'), movi_, riffRange_))
                throw System::buildMessageException(parsePlace, "movi chunk not found.");
            riffRange_.rewind();
            if (riff_.findChunk(Media::fourCC('i', 'd', 'x', '1'), scratch_, riffRange_))
                readIdx1Index(scratch_);
            else
                scanMoviList();
        } else {
            readOpenDmlIndex();
        }
        if (!unfinished_ && scanUnindexedRiffs()) {
            // The header counts only what the first RIFF holds: what was found behind it counts.
            target_.frameNum = static_cast<int>(std::min<std::size_t>(target_.videoChunks_.size(), 0x7FFFFFFF));
            target_.audioLength_ =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(target_.audioIndexTotal_, 0xFFFFFFFFu));
            if (hasAudio()) target_.sampleNum = samplesOfLength();
        }
        if (hasVideo() && target_.videoChunks_.size() < static_cast<std::size_t>(target_.frameNum)) {
            System::Log::info(parsePlace, "invalid video frame num info.");
            target_.frameNum = static_cast<int>(target_.videoChunks_.size());
        }
        if (hasAudio() && target_.audioIndexTotal_ < target_.audioLength_) {
            System::Log::info(parsePlace, "invalid audio sample num info.");
            target_.audioLength_ = static_cast<std::uint32_t>(target_.audioIndexTotal_);
        }
    }

private:
    bool hasVideo() const { return target_.flag & hasVideo_; }
    bool hasAudio() const { return target_.flag & hasAudio_; }
    static constexpr int hasVideo_ = InputFile::hasVideo;
    static constexpr int hasAudio_ = InputFile::hasAudio;

    // The body of a chunk of the current 'strl', or empty when it is missing or too large.
    bool readStreamFormat(std::string& format, const char* place) {
        strl_.rewind();
        if (!riff_.findChunk(Media::fourCC('s', 't', 'r', 'f'), scratch_, strl_)) return false;
        if (scratch_.size >= formatSizeLimit) {
            System::Log::info(place, "invalid stream format size.");
            return false;
        }
        format.assign(static_cast<std::size_t>(scratch_.size), '\0');
        riff_.read(scratch_.start, format.data(), format.size());
        return true;
    }

    void parseStreamList(int stream) {
        if (!riff_.findChunk(Media::fourCC('s', 't', 'r', 'h'), scratch_, strl_) || scratch_.size < streamHeaderSize)
            return;
        std::uint8_t header[streamHeaderSize];
        riff_.read(scratch_.start, header, sizeof(header));
        const auto prefix = static_cast<std::uint16_t>('0' | (48 + stream) << 8);
        const std::uint32_t type = little32(header);
        if (Media::RiffFile::equalFourCC(type, Media::fourCC('v', 'i', 'd', 's'))) {
            videoId_ = prefix;
            getVideoStreamHeader(header);
            if (openDml_ && hasVideo()) videoEstimate_ += readSuperIndex();
        } else if (Media::RiffFile::equalFourCC(type, Media::fourCC('a', 'u', 'd', 's'))) {
            audioId_ = prefix;
            getAudioStreamHeader(header);
            if (openDml_ && hasAudio()) audioEstimate_ += readSuperIndex();
        }
    }

    void getVideoStreamHeader(const std::uint8_t* header) {
        // A later video stream replaces an earlier one, also when it turns out unusable.
        target_.flag &= ~hasVideo_;
        auto& format = target_.videoFormatBytes_;
        if (!readStreamFormat(format, videoHeaderPlace)) return;
        const std::uint32_t scale = little32(header + 20);
        const std::uint32_t rate = little32(header + 24);
        if (format.size() < bitmapHeaderSize || scale == 0 || rate == 0) {
            System::Log::info(videoHeaderPlace, "invalid video stream format.");
            return;
        }
        const auto* bitmap = bytesOf(format);
        const auto width = static_cast<std::int32_t>(little32(bitmap + 4));
        const auto height = static_cast<std::int32_t>(little32(bitmap + 8));
        // A negative height stores the rows top first; sizes beyond any image are no video.
        const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
        if (width <= 0 || width > maxDimension || rows == 0 || rows > maxDimension) {
            System::Log::info(videoHeaderPlace, "invalid video size.");
            return;
        }
        target_.width = width;
        target_.height = static_cast<int>(rows);
        target_.topDown_ = height < 0;
        target_.bitCount_ = little16(bitmap + 14);
        target_.rate = rate;
        target_.scale = scale;
        target_.frameNum = static_cast<int>(std::min<std::uint32_t>(little32(header + 32), 0x7FFFFFFF));
        const std::uint32_t handler = little32(header + 4);
        const std::uint32_t compression = little32(bitmap + 16);
        if (handler != 0 && !Media::RiffFile::equalFourCC(handler, 0))
            target_.videoHandler_ = handler;
        else
            target_.videoHandler_ = Media::RiffFile::equalFourCC(compression, 0) ? 0 : compression;
        // A handler naming RGB over a compressed bitmap: the bitmap's code decides.
        if (target_.videoHandler_ == 0 && !Media::RiffFile::equalFourCC(compression, 0))
            target_.videoHandler_ = compression;
        target_.flag |= hasVideo_;
    }

    void getAudioStreamHeader(const std::uint8_t* header) {
        target_.flag &= ~hasAudio_;
        auto& format = target_.audioFormatBytes_;
        if (!readStreamFormat(format, audioHeaderPlace)) return;
        // Samples of no fixed size are packets of their own only in a compressed stream.
        const std::uint32_t sampleSize = little32(header + 44);
        const int tag = format.size() >= 2 ? Media::RiffFile::waveFormatTag(format) : 1;
        if (sampleSize == 0 && (tag == 1 || tag == 3)) return;
        const std::uint32_t scale = little32(header + 20);
        const std::uint32_t rate = little32(header + 24);
        const std::uint32_t length = little32(header + 32);
        if (format.size() < waveHeaderSize) {
            System::Log::info(audioHeaderPlace, "invalid audio stream format.");
            return;
        }
        const auto* wave = bytesOf(format);
        const int channels = little16(wave + 2);
        const std::uint32_t sampleRate = little32(wave + 4);
        std::uint32_t blockAlign = little16(wave + 12);
        const int bits = little16(wave + 14);
        if (blockAlign == 0) blockAlign = static_cast<std::uint32_t>(channels * bits / 8);
        // Each of these would divide by zero or describe no sound.
        if (scale == 0 || rate == 0 || rate < scale || blockAlign == 0 || sampleRate == 0 ||
            sampleRate > static_cast<std::uint32_t>(maxRate) || channels < 1 || channels > 2) {
            System::Log::info(audioHeaderPlace, "invalid audio stream format.");
            return;
        }
        target_.audioBits = bits;
        target_.audioRate = static_cast<int>(sampleRate);
        target_.audioChannels = channels;
        target_.audioLength_ = length;
        target_.audioStreamRate_ = rate;
        target_.audioStreamScale_ = scale;
        target_.sampleNum = samplesOfLength();
        target_.audioBlockAlign_ = blockAlign;
        target_.audioSampleSize_ = sampleSize;
        target_.audioAverageBytes_ = little32(wave + 8);
        target_.flag |= hasAudio_;
    }

    // Appends the standard index offsets of the stream's super index; answers an estimate of the
    // entries they hold, for reserving.
    std::uint64_t readSuperIndex() {
        strl_.rewind();
        if (!riff_.findChunk(Media::fourCC('i', 'n', 'd', 'x'), scratch_, strl_) ||
            scratch_.size < superIndexHeaderSize)
            return 0;
        std::uint8_t header[superIndexHeaderSize];
        riff_.read(scratch_.start, header, sizeof(header));
        const std::uint64_t count =
            std::min<std::uint64_t>(little32(header + 4), (scratch_.size - superIndexHeaderSize) / superIndexEntrySize);
        std::vector<std::uint8_t> entries(static_cast<std::size_t>(count * superIndexEntrySize));
        riff_.read(scratch_.start + superIndexHeaderSize, entries.data(), entries.size());
        superIndex_.reserve(superIndex_.size() + count);
        std::uint64_t estimate = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = entries.data() + i * superIndexEntrySize;
            superIndex_.push_back(little64(entry));
            const std::uint32_t size = little32(entry + 8);
            estimate += size / standardIndexEntrySize > 3 ? size / standardIndexEntrySize - 3 : 0;
        }
        return estimate;
    }

    // Reserving never trusts a count beyond the entries the file could hold.
    template <typename T>
    void reserve(std::vector<T>& list, std::uint64_t count) {
        list.reserve(static_cast<std::size_t>(std::min(count, riff_.fileSize() / standardIndexEntrySize)));
    }
    bool insideFile(std::uint64_t offset, std::uint32_t size) const {
        return offset <= riff_.fileSize() && size <= riff_.fileSize() - offset;
    }
    void addVideo(std::uint64_t offset, std::uint32_t size, bool delta) {
        if (insideFile(offset, size)) target_.videoChunks_.push_back({offset, size, static_cast<std::uint8_t>(delta)});
    }
    void addAudio(std::uint64_t offset, std::uint32_t size) {
        if (!insideFile(offset, size)) return;
        target_.audioChunks_.push_back({audioTotal_, offset, size});
        audioTotal_ += size;
    }
    void finishAudio() {
        if (audioTotal_ != 0 && target_.audioBlockAlign_ != 0)
            target_.audioIndexTotal_ = audioTotal_ / target_.audioBlockAlign_;
    }

    void readOpenDmlIndex() {
        reserve(target_.videoChunks_, videoEstimate_);
        reserve(target_.audioChunks_, audioEstimate_);
        std::vector<std::uint8_t> entries;
        for (const std::uint64_t position : superIndex_) {
            if (position >= riff_.fileSize() || riff_.fileSize() - position < 8 + standardIndexHeaderSize) continue;
            std::uint8_t header[8 + standardIndexHeaderSize];
            riff_.read(position, header, sizeof(header));
            const std::uint64_t body = std::min<std::uint64_t>(little32(header + 4), riff_.fileSize() - position - 8);
            if (body < standardIndexHeaderSize) continue;
            const std::uint16_t id = prefixOf(little32(header + 8 + 8));
            const bool video = hasVideo() && id == videoId_;
            const bool audio = hasAudio() && id == audioId_;
            if (!video && !audio) continue;
            const std::uint64_t count = std::min<std::uint64_t>(
                little32(header + 8 + 4), (body - standardIndexHeaderSize) / standardIndexEntrySize);
            const std::uint64_t base = little64(header + 8 + 12);
            entries.resize(static_cast<std::size_t>(count * standardIndexEntrySize));
            riff_.read(position + sizeof(header), entries.data(), entries.size());
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::uint8_t* entry = entries.data() + i * standardIndexEntrySize;
                const std::uint32_t size = little32(entry + 4);
                const std::uint64_t offset = base + little32(entry);
                if (offset < base) continue; // wrapped
                if (video)
                    addVideo(offset, size & ~deltaBit, (size & deltaBit) != 0);
                else
                    addAudio(offset, size & ~deltaBit);
            }
        }
        finishAudio();
    }

    void readIdx1Index(const Media::RiffFile::ChunkRange& idx1) {
        const std::uint64_t count = idx1.size / idx1EntrySize;
        reserve(target_.videoChunks_, std::min<std::uint64_t>(static_cast<std::uint64_t>(target_.frameNum), count));
        if (count > static_cast<std::uint64_t>(target_.frameNum))
            reserve(target_.audioChunks_, count - static_cast<std::uint64_t>(target_.frameNum));
        std::vector<std::uint8_t> entries(static_cast<std::size_t>(count * idx1EntrySize));
        riff_.read(idx1.start, entries.data(), entries.size());
        std::uint64_t base = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = entries.data() + i * idx1EntrySize;
            const std::uint32_t offset = little32(entry + 8);
            // Offsets count from the 'movi' list type or from the file start, as the first says.
            if (i == 0) base = offset < movi_.start ? movi_.start - 4 : 0;
            const std::uint64_t position = base + offset + 8;
            const std::uint16_t id = prefixOf(little32(entry));
            const std::uint32_t size = little32(entry + 12);
            if (hasVideo() && id == videoId_)
                addVideo(position, size, (little32(entry + 4) & keyFrameFlag) == 0);
            else if (hasAudio() && id == audioId_)
                addAudio(position, size);
        }
        finishAudio();
    }

    // The samples of the audio stream's length, which counts in the stream header's rate and scale.
    std::int64_t samplesOfLength() const {
        const std::uint64_t rate = target_.audioStreamRate_, scale = target_.audioStreamScale_;
        const std::uint32_t length = target_.audioLength_;
        if (rate == scale * static_cast<std::uint64_t>(target_.audioRate)) return length;
        return static_cast<std::int64_t>(static_cast<double>(length) / static_cast<double>(rate) *
                                         static_cast<double>(scale) * target_.audioRate);
    }

    // A writer killed after its first RIFF leaves the RIFFs behind it without an index (and the
    // last with a size of 0, which it never came back to fill in): their frames and sound are read
    // from their chunks, up to the last whole one. True when any were found.
    bool scanUnindexedRiffs() {
        std::uint64_t indexedEnd = 0;
        for (const auto& chunk : target_.videoChunks_) indexedEnd = std::max(indexedEnd, chunk.offset + chunk.size);
        for (const auto& chunk : target_.audioChunks_) indexedEnd = std::max(indexedEnd, chunk.offset + chunk.size);
        const std::size_t videoBefore = target_.videoChunks_.size();
        const std::size_t audioBefore = target_.audioChunks_.size();
        const std::uint64_t end = riff_.fileSize();
        std::uint64_t position = riffRange_.end() + (riffRange_.size & 1);
        while (position < end && end - position >= 12) {
            std::uint8_t header[12];
            riff_.read(position, header, sizeof(header));
            if (little32(header) != Media::fourCC('R', 'I', 'F', 'F')) break;
            const std::uint32_t size = little32(header + 4);
            const std::uint64_t riffEnd = size == 0 ? end : std::min(end, position + 8 + size);
            if (little32(header + 8) == Media::fourCC('A', 'V', 'I', 'X') && position + 12 >= indexedEnd)
                scanRiffMovi(position + 12, riffEnd);
            if (size == 0) break;
            position += 8 + static_cast<std::uint64_t>(size) + (size & 1);
        }
        return target_.videoChunks_.size() > videoBefore || target_.audioChunks_.size() > audioBefore;
    }

    // The movi list among the chunks from `start` to `end`: the place of its content and the size
    // its header gives (0 in an unfinished file). A chunk before it whose size is 0 is unfinished
    // and hides the rest.
    struct MoviList {
        std::uint64_t content = 0;
        std::uint32_t size = 0;
    };
    std::optional<MoviList> findMoviList(std::uint64_t start, std::uint64_t end) {
        for (std::uint64_t position = start; position < end && end - position >= 12;) {
            std::uint8_t header[12];
            riff_.read(position, header, sizeof(header));
            const std::uint32_t size = little32(header + 4);
            if (little32(header) == Media::fourCC('L', 'I', 'S', 'T') &&
                little32(header + 8) == Media::fourCC('m', 'o', 'v', 'i'))
                return MoviList{position + 12, size};
            if (size == 0) return std::nullopt;
            position += 8 + static_cast<std::uint64_t>(size) + (size & 1);
        }
        return std::nullopt;
    }

    // The movi list among the chunks from `start` to `end`, scanned; a size of 0 runs to the end.
    void scanRiffMovi(std::uint64_t start, std::uint64_t end) {
        const std::optional<MoviList> movi = findMoviList(start, end);
        if (!movi) return;
        movi_.start = movi_.cursor = movi->content;
        movi_.size = (movi->size == 0 ? end : std::min(end, movi->content - 4 + movi->size)) - movi_.start;
        scanMoviList();
    }

    // The movi list of an unfinished file, whose size may be 0 too: it runs to the end of the file.
    bool findUnfinishedMovi() {
        const std::uint64_t end = riff_.fileSize();
        const std::optional<MoviList> movi = findMoviList(riffRange_.start, end);
        if (!movi) return false;
        movi_.start = movi_.cursor = movi->content;
        movi_.size = end - movi_.start;
        return true;
    }

    void scanMoviList() {
        reserve(target_.videoChunks_, static_cast<std::uint64_t>(target_.frameNum));
        reserve(target_.audioChunks_, static_cast<std::uint64_t>(target_.frameNum));
        const std::uint64_t end = std::min(movi_.end(), riff_.fileSize());
        for (std::uint64_t position = movi_.start; position < end && end - position >= 8;) {
            std::uint8_t header[8];
            riff_.read(position, header, sizeof(header));
            const std::uint32_t code = little32(header);
            const std::uint32_t size = little32(header + 4);
            // A record LIST is stepped over whole, like every other chunk.
            const std::uint16_t id = prefixOf(code);
            const std::uint16_t kind = suffixOf(code);
            if (hasVideo() && id == videoId_ && (kind == suffix('D', 'B') || kind == suffix('D', 'C')))
                addVideo(position + 8, size, kind == suffix('D', 'C'));
            else if (hasAudio() && id == audioId_ && kind == suffix('W', 'B'))
                addAudio(position + 8, size);
            position += 8 + static_cast<std::uint64_t>(size) + (size & 1);
        }
        finishAudio();
    }

    AviFileInput& target_;
    Media::RiffFile riff_;
    Media::RiffFile::ChunkRange riffRange_, hdrl_, strl_, movi_, scratch_;
    bool unfinished_ = false; // the RIFF size is 0
    std::vector<std::uint64_t> superIndex_;
    std::uint16_t videoId_ = 0;
    std::uint16_t audioId_ = 0;
    std::uint64_t videoEstimate_ = 0;
    std::uint64_t audioEstimate_ = 0;
    std::uint64_t audioTotal_ = 0;
    bool openDml_ = false;
};

AviFileReader::AviFileReader()
    : InputPlugin("AVI/AVI2 File Reader", {{"AviFile (*.avi)", "*.avi"}}, "", deliversVideo | deliversAudio) {}

std::shared_ptr<InputFile> AviFileReader::openFile(const std::string& path, unsigned) {
    auto file = std::make_shared<AviFileInput>();
    if (!file->open(path)) return nullptr;
    return file;
}

bool AviFileInput::open(const std::string& path) {
    try {
        FileParse(*this).open(path);
        if (flag & hasVideo) {
            // The decoder learns its picture layout from the first frame: the file opens first.
            System::File::open(videoFile_, path, System::File::Mode::Read);
            const bool usable =
                frameNum > 0 && (isRawLayout(videoHandler_) ? openVideoLayout() : openVideoDecompressor());
            if (!usable) {
                flag &= ~hasVideo;
                videoFile_.reset();
            }
        }
        if (flag & hasAudio) {
            const int tag = Media::RiffFile::waveFormatTag(audioFormatBytes_);
            const bool usable = sampleNum > 0 && (tag == 1 || tag == 3 ? openAudioFormat() : openAudioDecompressor());
            if (!usable) flag &= ~hasAudio;
        }
        if (flag & hasAudio) System::File::open(audioFile_, path, System::File::Mode::Read);
        if (flag & (hasVideo | hasAudio)) return true;
        System::Log::info("Plugin::AviFileInput::open", "no video or audio stream can be read.");
        return false;
    } catch (const std::exception&) {
        return false; // the exception logged itself when it was built
    }
}

bool AviFileInput::openVideoLayout() {
    const Media::DxgiFormat format = rawFormat(videoHandler_, bitCount_);
    if (format == Media::DxgiFormat::Unknown) {
        System::Log::info("Plugin::AviFileInput::openVideoDecompressor", "unsupported video format.");
        return false;
    }
    videoFormat = static_cast<int>(format);
    const std::uint64_t pitch = (static_cast<std::uint64_t>(width) * (bitCount_ / 8) + 3) / 4 * 4;
    frameBytes_ = static_cast<std::uint32_t>(pitch * static_cast<std::uint64_t>(height));
    return true;
}

bool AviFileInput::openVideoDecompressor() {
    constexpr const char* place = "Plugin::AviFileInput::openVideoDecompressor";
    // The first stored frame tells the decoder's picture layout.
    std::string probe;
    for (const VideoChunk& chunk : videoChunks_) {
        if (chunk.size == 0) continue;
        probe.resize(chunk.size);
        System::File::readBlockAt(videoFile_, chunk.offset, probe.data(), probe.size());
        break;
    }
    videoDecompressor_.sourceFormat = videoFormatBytes_;
    bool begun = false;
    try {
        begun = videoDecompressor_.begin(videoHandler_, width, height,
                                         reinterpret_cast<const std::uint8_t*>(probe.data()), probe.size());
    } catch (const System::Exception&) {
        begun = false; // logged when it was built
    }
    if (!begun) {
        const char code[5] = {static_cast<char>(videoHandler_ & 0xFF), static_cast<char>(videoHandler_ >> 8 & 0xFF),
                              static_cast<char>(videoHandler_ >> 16 & 0xFF), static_cast<char>(videoHandler_ >> 24), 0};
        System::Log::info(place, "unsupported video format. [%s]", code);
        return false;
    }
    videoFormat = static_cast<int>(videoDecompressor_.format());
    return true;
}

bool AviFileInput::openAudioFormat() {
    const int tag = Media::RiffFile::waveFormatTag(audioFormatBytes_);
    const bool direct = (tag == 1 && (audioBits == 16 || audioBits == 24)) || (tag == 3 && audioBits == 32);
    if (!direct || audioBlockAlign_ != static_cast<std::uint32_t>(audioChannels * audioBits / 8)) {
        System::Log::info("Plugin::AviFileInput::open", "unsupported audio format.");
        return false;
    }
    audioFormat = tag;
    return true;
}

bool AviFileInput::openAudioDecompressor() {
    auto& decompressor = compressedAudio_.decompressor;
    decompressor.sourceFormat = audioFormatBytes_;
    bool opened = false;
    try {
        opened = decompressor.open();
    } catch (const System::Exception&) {
        opened = false; // logged when it was built
    }
    if (!opened) {
        System::Log::info("Plugin::AviFileInput::open", "unsupported audio format. [tag 0x%04X]",
                          Media::RiffFile::waveFormatTag(audioFormatBytes_));
        return false;
    }
    // Compressed sound is placed by samples, not by the nominal bytes per second: fixed blocks of
    // known samples, else one packet per chunk of dwScale / dwRate seconds, else constant bytes
    // per second.
    const auto perBlock = static_cast<std::uint64_t>(decompressor.samplesPerBlock());
    auto& chunks = compressedAudio_.chunks;
    chunks.clear();
    chunks.reserve(audioChunks_.size());
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < audioChunks_.size(); ++i) {
        const AudioChunk& chunk = audioChunks_[i];
        std::uint64_t first = 0;
        if (perBlock > 0)
            first = chunk.streamOffset / audioBlockAlign_ * perBlock;
        else if (audioSampleSize_ == 0)
            first = static_cast<std::uint64_t>(static_cast<double>(i) * audioStreamScale_ *
                                               static_cast<double>(audioRate) / audioStreamRate_);
        else if (audioAverageBytes_ > 0)
            first = chunk.streamOffset * static_cast<std::uint64_t>(audioRate) / audioAverageBytes_;
        chunks.push_back({chunk.offset, chunk.size, first});
    }
    const std::uint64_t stored = audioChunks_.empty() ? 0 : audioChunks_.back().streamOffset + audioChunks_.back().size;
    if (perBlock > 0)
        total = stored / audioBlockAlign_ * perBlock;
    else if (audioSampleSize_ == 0)
        total = static_cast<std::uint64_t>(static_cast<double>(audioChunks_.size()) * audioStreamScale_ *
                                           static_cast<double>(audioRate) / audioStreamRate_);
    else if (audioAverageBytes_ > 0)
        total = stored * static_cast<std::uint64_t>(audioRate) / audioAverageBytes_;
    compressedAudio_.averageBytes = perBlock == 0 && audioSampleSize_ != 0 ? audioAverageBytes_ : 0;
    sampleNum = static_cast<std::int64_t>(total);
    audioFormat = 1;
    audioBits = 16;
    return sampleNum > 0;
}

std::shared_ptr<Media::ImageBuffer> AviFileInput::readVideo(int frame) {
    if (!videoFile_.isOpen()) return nullptr;
    const int target = std::clamp(frame, 0, frameNum - 1);
    return isRawLayout(videoHandler_) ? readRawVideo(target) : readDecodedVideo(target);
}

const std::uint8_t* AviFileInput::readChunk(const VideoChunk& chunk) {
    auto* shared = processWideBuffer<SharedBitmapBuffer>();
    shared->buffer.allocMemory(chunk.size);
    System::File::readBlockAt(videoFile_, chunk.offset, shared->buffer.data(), chunk.size);
    return shared->buffer.data();
}

std::shared_ptr<Media::ImageBuffer> AviFileInput::readRawVideo(int target) {
    auto image = Media::ImageBuffer::create(static_cast<Media::DxgiFormat>(videoFormat),
                                            static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    // A repeated frame is stored short or empty: the nearest earlier whole frame stands for it.
    int source = target;
    while (source >= 0 && videoChunks_[static_cast<std::size_t>(source)].size < frameBytes_) --source;
    if (source < 0) return image; // black
    auto* shared = processWideBuffer<SharedBitmapBuffer>();
    if (!shared)
        throw System::buildMessageException("Plugin::AviFileInput::readVideo",
                                            "bitmap staging buffer not initialized.");
    std::lock_guard lock(shared->mutex);
    const VideoChunk& chunk = videoChunks_[static_cast<std::size_t>(source)];
    shared->buffer.allocMemory(frameBytes_);
    System::File::readBlockAt(videoFile_, chunk.offset, shared->buffer.data(), frameBytes_);
    Media::BitmapInfoHeader header;
    header.width = width;
    header.height = height;
    header.bitCount = static_cast<std::uint16_t>(bitCount_);
    header.compression = Media::RiffFile::equalFourCC(videoHandler_, 0) ? 0 : videoHandler_;
    header.sizeImage = frameBytes_;
    shared->header = header;
    image->copyFromBitmap(header, shared->buffer.data());
    // The RGB layouts are read bottom row first; a top-down file stores them the other way.
    const bool flips = videoFormat == static_cast<int>(Media::DxgiFormat::B8G8R8A8Unorm) ||
                       videoFormat == static_cast<int>(Media::DxgiFormat::B8G8R8X8Unorm);
    if (topDown_ && flips) {
        std::vector<std::uint8_t> swap(image->pitch);
        for (std::uint32_t y = 0, z = image->height - 1; y < z; ++y, --z) {
            std::memcpy(swap.data(), image->row(y), image->pitch);
            std::memcpy(image->row(y), image->row(z), image->pitch);
            std::memcpy(image->row(z), swap.data(), image->pitch);
        }
    }
    return image;
}

// The n-th picture the decoder gives after the chunks sent from a key frame belongs to the n-th
// of those chunks that it accepted: pictures come out in display order, which is the order of the
// frames. The picture of the target is that of the last frame at or before it that has one.
std::shared_ptr<Media::ImageBuffer> AviFileInput::readDecodedVideo(int target) {
    auto* shared = processWideBuffer<SharedBitmapBuffer>();
    if (!shared) throw System::buildMessageException(readPlace, "bitmap staging buffer not initialized.");
    std::lock_guard lock(shared->mutex);
    int source = target;
    while (source > 0 && videoChunks_[static_cast<std::size_t>(source)].size == 0) --source;
    if (source != shownFrame_ && videoDecompressor_.isOpen()) {
        shownFrame_ = -1; // until the decoding below has ended
        // When nothing from the key frame on gives a picture, the frames before it are tried.
        for (int wanted = source; wanted >= 0;) {
            const int key = decodeUpTo(wanted);
            if (heldFrame_ >= 0 || !videoDecompressor_.isOpen()) break;
            wanted = key - 1;
        }
        if (heldFrame_ < 0) videoDecompressor_.dropHeld(); // black before the first picture
        shownFrame_ = heldFrame_;
    }
    // The picture is written straight into the image: no zeroing, no copy.
    const auto format = static_cast<Media::DxgiFormat>(videoFormat);
    const std::uint32_t pitch = Media::ImageBuffer::defaultPitch(format, static_cast<std::uint32_t>(width), readPlace);
    auto image = std::make_shared<Media::ImageBuffer>();
    image->format = format;
    image->data.allocMemory(pitch * static_cast<std::uint32_t>(height) +
                            static_cast<std::uint32_t>(Ffmpeg::FrameConverter::trailingBytes));
    image->getDefaultPitchSize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), pitch);
    videoDecompressor_.writeHeld(image->data.data(), pitch);
    return image;
}

int AviFileInput::keyFrameAtOrBefore(int frame) const {
    while (frame > 0 && (videoChunks_[static_cast<std::size_t>(frame)].delta ||
                         videoChunks_[static_cast<std::size_t>(frame)].size == 0))
        --frame;
    return std::max(frame, 0);
}

int AviFileInput::decodeUpTo(int source) {
    const int key = keyFrameAtOrBefore(source);
    if (source == heldFrame_) return key;
    // Going on is the walk back's choice too when no key frame lies between the next chunk and the
    // source, and the source's picture has not passed yet.
    const int nextOut = pendingFrames_.empty() ? nextChunk_ : pendingFrames_.front();
    const bool goOn = decoding_ && source >= nextOut && key <= nextChunk_;
    // A read that fails halfway leaves the decoder where no count holds.
    decoding_ = false;
    if (!goOn) {
        videoDecompressor_.restart();
        pendingFrames_.clear();
        heldFrame_ = -1;
        // The pictures just after a key frame may need the group before it (B-frames of an open
        // group); they are dropped without it, and the count would slip. Decoding starts one group
        // earlier, and the pictures of chunks before the key frame are not counted: in display
        // order they all come before the key frame's group.
        countedFrom_ = key;
        nextChunk_ = key > 0 && videoDecompressor_.dependsAcrossKeyFrames() ? keyFrameAtOrBefore(key - 1) : key;
    }
    bool live = true;
    const int count = static_cast<int>(videoChunks_.size());
    while (source != heldFrame_) {
        bool reached = false;
        while (videoDecompressor_.receive()) {
            const std::int64_t position = videoDecompressor_.receivedPosition();
            if (pendingFrames_.empty() || (position >= 0 && position < countedFrom_)) continue;
            const int picture = pendingFrames_.front();
            pendingFrames_.pop_front();
            if (picture <= source) {
                videoDecompressor_.hold();
                heldFrame_ = picture;
            }
            if (picture >= source) {
                reached = true;
                break;
            }
        }
        // The source's chunk gave no picture: the last one before it stands.
        if (reached || (nextChunk_ > source && (pendingFrames_.empty() || pendingFrames_.front() > source))) break;
        if (nextChunk_ < count) {
            const VideoChunk& chunk = videoChunks_[static_cast<std::size_t>(nextChunk_)];
            const int frame = nextChunk_++;
            if (chunk.size > 0 && videoDecompressor_.decode(readChunk(chunk), chunk.size, chunk.delta != 0, frame) &&
                frame >= countedFrom_)
                pendingFrames_.push_back(frame);
        } else if (live) {
            videoDecompressor_.drain();
            live = false;
        } else {
            break;
        }
    }
    decoding_ = live && videoDecompressor_.isOpen();
    return key;
}

std::uint64_t AviFileInput::audioBlockOffset(int block) const {
    return static_cast<std::uint64_t>(audioStreamRate_ / audioStreamScale_) * audioBlockAlign_ *
           static_cast<std::uint64_t>(std::max(block, 0));
}

std::shared_ptr<Media::AudioBlockBuffer> AviFileInput::readAudio(int block) {
    if (!audioFile_.isOpen()) return nullptr;
    auto& shared = SharedAudioBlockBuffer::require("Plugin::AviFileInput::readAudio");
    std::lock_guard lock(shared.mutex);
    auto& raw = shared.prepareSecond(audioFormat, audioBits, audioChannels, audioRate);
    if (block < 0) return std::make_shared<Media::AudioBlockBuffer>(raw);
    if (compressedAudio_.decompressor.isOpen() || !compressedAudio_.chunks.empty()) {
        compressedAudio_.read(audioFile_, block, audioRate, raw.data.data(), raw.data.size());
        return std::make_shared<Media::AudioBlockBuffer>(raw);
    }
    const std::uint64_t wanted = raw.data.size();
    const std::uint64_t start = audioBlockOffset(block);
    // The last chunk that starts at or before the block's first byte.
    auto next =
        std::upper_bound(audioChunks_.begin(), audioChunks_.end(), start,
                         [](std::uint64_t offset, const AudioChunk& chunk) { return offset < chunk.streamOffset; });
    if (next != audioChunks_.begin()) --next;
    std::uint64_t done = 0;
    for (; next != audioChunks_.end() && done < wanted; ++next) {
        const std::uint64_t from = start + done > next->streamOffset ? start + done - next->streamOffset : 0;
        // Past the indexed data stays silent.
        if (from >= next->size) continue;
        const std::uint64_t count = std::min<std::uint64_t>(next->size - from, wanted - done);
        System::File::readBlockAt(audioFile_, next->offset + from, raw.data.data() + done,
                                  static_cast<std::size_t>(count));
        done += count;
    }
    return std::make_shared<Media::AudioBlockBuffer>(raw);
}

} // namespace Plugin
