/*
 * Exports the scene as an AVI with uncompressed video and PCM or float audio, and goes over to
 * OpenDML, with several RIFF lists, once one RIFF reaches its size limit. The save picks the
 * formats, then writes the headers, one video and one audio chunk per frame, and the indexes that
 * close each RIFF. Counts and index slots are not known at the start, so blocks of fixed size are
 * reserved in the header, kept in memory with their file offsets, and rewritten whenever a RIFF is
 * finished. New data goes out through one append position, so an index entry must be recorded
 * before its chunk is written.
 */
#include "io/avi_file_save.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/main_ini.h"
#include "io/saver_dialogs.h"
#include "io/shared_output_buffers.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

namespace Plugin {
namespace {

using Media::fourCC;

constexpr std::uint32_t riffCode = fourCC('R', 'I', 'F', 'F');
constexpr std::uint32_t listCode = fourCC('L', 'I', 'S', 'T');
constexpr std::uint32_t junkCode = fourCC('J', 'U', 'N', 'K');
// The digits are the stream number and follow the order of the 'strl' lists in writeHeader: video
// is stream 0, audio is stream 1.
constexpr std::uint32_t videoChunkCode = fourCC('0', '0', 'd', 'b');
constexpr std::uint32_t audioChunkCode = fourCC('0', '1', 'w', 'b');

constexpr std::uint32_t avihHasIndex = 0x10;
constexpr std::uint32_t avihTrustChunkType = 0x800;
constexpr std::uint32_t idx1KeyFrame = 0x10;
constexpr std::uint64_t alignment = 2048;
// Standard index entries keep the key-frame bit in the top bit of the size.
constexpr std::uint64_t largestChunk = 0x80000000ull;

// Little-endian fields; the host is x86-64.
void put16(std::uint8_t* at, std::uint16_t value) { std::memcpy(at, &value, 2); }
void put32(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, 4); }
void put64(std::uint8_t* at, std::uint64_t value) { std::memcpy(at, &value, 8); }
// Copied rather than cast, since a field inside a byte block need not be aligned for its type.
std::uint32_t get32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

struct VideoType {
    const char* text;
    Media::DxgiFormat format;
};
// "RGB24bit" has no entry here: selectFormats starts from its format and changes it only on a
// match. The texts are compared exactly with the stored setting.
constexpr VideoType videoTypes[] = {
    {"YUY2", Media::DxgiFormat::Yuy2},
    {"RGBA64bit(PA64)", Media::DxgiFormat::R16G16B16A16Unorm},
    {"RGBA64bit(HF64)", Media::DxgiFormat::R16G16B16A16Float},
    {"RGBA32bit", Media::DxgiFormat::B8G8R8A8Unorm},
};

// The bytes of one frame's rows in the file, computed wide: the header's 32-bit size would wrap.
std::uint64_t frameBytes(Media::DxgiFormat format, std::uint32_t width, std::uint32_t height) {
    // The 1 x 1 header serves only to learn the bits per pixel, so its own size field cannot
    // overflow.
    Media::BitmapInfoHeader header;
    Media::ImageBuffer::getBitmapInfoHeader(header, format, 1, 1);
    // Rows are padded to a multiple of 4 bytes. At 24 bits a width of 5 gives 15 bytes, and (15 +
    // 3) / 4 * 4 = 16.
    const std::uint64_t pitch = (std::uint64_t(width) * header.bitCount / 8 + 3) / 4 * 4;
    return pitch * height;
}

} // namespace

// ---- the saver

AviFileSave::AviFileSave() : OutputPlugin("AVIファイル出力", {{"AVI File (*.avi)", "*.avi"}}, "", builtinFlag) {}

AviFileSave::~AviFileSave() = default;

void AviFileSave::bindConfig(const std::string& sectionName) {
    config_ = std::make_unique<System::Config>(sectionName);
    // Both defaults are the fallbacks of selectFormats, which treats an unknown text the same way.
    config_->addString("VideoType", videoType, "RGB24bit");
    config_->addString("AudioType", audioType, "PCM16bit");
    config_->attach(Setting::MainIni::get());
}

std::shared_ptr<OutputFile> AviFileSave::createOutputFile(OutputService& service) {
    std::string path;
    if (!showSaveDialog(service, path)) return {};
    return std::make_shared<AviFileSaveFile>(service, path, *this);
}

void AviFileSave::showSetting() {
    const auto& dialog = saverDialogs().aviSettings;
    if (!dialog) return;
    // The two 64-bit kinds are kept when the settings hold them, but not offered.
    std::string video = videoType;
    std::string audio = audioType;
    // The dialog works on copies, so the settings change only when it answers true.
    if (dialog(name, {"RGB24bit", "RGBA32bit", "YUY2"}, {"PCM16bit", "PCM(float)32bit"}, video, audio)) {
        videoType = video;
        audioType = audio;
    }
}

std::string AviFileSave::getSettingText() { return "Video: " + videoType + " / Audio: " + audioType; }

// ---- the job

AviFileSaveFile::AviFileSaveFile(OutputService& service, std::string path, const AviFileSave& saver,
                                 std::uint64_t riffSizeLimit, int riffCountLimit)
    : OutputFile(service, std::move(path), true),
      saver_(saver),
      riffSizeLimit_(riffSizeLimit),
      riffCountLimit_(riffCountLimit) {}

AviFileSaveFile::~AviFileSaveFile() = default;

// Turns the setting texts into formats. It must run before the frame size check and writeHeader,
// which both use the pixel format.
void AviFileSaveFile::selectFormats() {
    pixelFormat_ = Media::DxgiFormat::B8G8R8X8Unorm;
    for (const auto& type : videoTypes)
        if (saver_.videoType == type.text) pixelFormat_ = type.format;
    const bool floatAudio = saver_.audioType == "PCM(float)32bit";
    formatTag_ = floatAudio ? Media::AudioFormat::IeeeFloat : Media::AudioFormat::Pcm;
    bits_ = floatAudio ? 32 : 16;
    channels_ = 2;
}

// Throws on failure and answers true otherwise, also after an abort, which leaves a shorter but
// finished file.
bool AviFileSaveFile::save() {
    constexpr std::string_view place = "Plugin::AviFileSaveFile::save";
    selectFormats();
    // The chunk sizes are 32-bit and a standard index keeps the key-frame bit in the size's top
    // bit: a larger frame could not be written readably, so nothing is written at all.
    const std::uint64_t bytes = frameBytes(pixelFormat_, std::uint32_t(scene.width), std::uint32_t(scene.height));
    if (bytes >= largestChunk)
        throw System::buildFormattedException(
            place, "video frame too large for AVI.", "%d x %d: %llu bytes a frame, an AVI chunk holds at most %llu",
            scene.width, scene.height, (unsigned long long)bytes, (unsigned long long)(largestChunk - 1));

    // A writer without the program's staging buffer (tests, benchmarks) keeps its own for the job.
    std::optional<SharedOutputBitmapBuffer> own;
    // When the local buffer is used, staging_ points into this call's stack and is valid only
    // until save returns.
    staging_ = processWideBuffer<SharedOutputBitmapBuffer>();
    if (!staging_) staging_ = &own.emplace();

    // Opened only after the size check, so a refused frame size does not touch a file already at
    // this path.
    System::File::open(file_, path, System::File::Mode::Write);
    try {
        writeFile();
    } catch (...) {
        // A file stopped half-way (a full disk, say) is no export: it goes, as a failed save leaves
        // nothing new. A refusal after the last RIFF was finished leaves a readable file.
        file_.reset();
        // finished_ tells whether the file on disk is complete up to its last RIFF. It is also
        // true for a missing frame and for the RIFF count limit, so those exports are kept
        // although the exception goes on to the caller.
        if (!finished_) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            System::Log::warn(place, "removed the unfinished file [%s]", path);
        }
        throw;
    }
    return true;
}

void AviFileSaveFile::writeFile() {
    constexpr std::string_view place = "Plugin::AviFileSaveFile::save";
    position_ = 0;
    writeHeader();
    // Two entries a frame, one video and one audio. The cap of 1,048,576 entries bounds the memory
    // taken up front; the vector still grows beyond it.
    index_.reserve(std::min<std::size_t>(2 * std::size_t(std::max(frameCount, 0)), 1u << 20));

    std::optional<int> missingFrame;
    // An abort only ends the loop. The code after it still writes the indexes and headers for the
    // frames done so far.
    for (int i = 0; i < frameCount && !abortFlag.load(); ++i) {
        progress.done = i;
        progress.total = frameCount;
        const int frame = startFrame + i;
        const auto image = getVideoFrame(frame, pixelFormat_, 1);
        if (!image) {
            // Leaving the frame out would shift every later frame against its audio.
            missingFrame = frame;
            break;
        }
        writeVideo(*image);
        if (const auto block = getAudioBlock(frame, formatTag_)) {
            // Bounded by the bytes really present, and the sample count is derived from this size,
            // so the stream length in the header agrees with what was written.
            const std::uint32_t size = std::uint32_t(std::min<std::uint64_t>(
                std::uint64_t(std::max(block->sampleCount, 0)) * block->blockAlign, block->data.size()));
            writeAudio(block->data.data(), size, size / std::uint32_t(block->blockAlign));
        } else {
            writeSilence(frame);
        }
        // A RIFF started after the last frame would stay empty.
        if (i + 1 < frameCount && !abortFlag.load() && position_ - riffStart_ >= riffSizeLimit_) changeRiffChunk();
    }
    progress.done = int(videoChunks_);
    finishRiffChunk();
    finished_ = true;
    file_.reset();
    // Thrown only now, so that the frames before the missing one stay in a readable file.
    if (missingFrame) throw System::buildFormattedException(place, "getVideo() failed.", "frame = %d", *missingFrame);
}

void AviFileSaveFile::writeHeader() {
    const std::uint32_t width = std::uint32_t(scene.width);
    const std::uint32_t height = std::uint32_t(scene.height);
    riffStart_ = 0;
    riffList_ = beginList(riffCode, fourCC('A', 'V', 'I', ' '));
    hdrlList_ = beginList(listCode, fourCC('h', 'd', 'r', 'l'));

    auto* avih = avih_.bytes.data();
    // Microseconds per frame: rate 30 and scale 1 give 33333.
    put32(avih + 0, std::uint32_t(double(scene.scale) * 1000000.0 / double(scene.rate)));
    put32(avih + 12, avihHasIndex | avihTrustChunkType);
    put32(avih + 24, 2); // streams
    put32(avih + 32, width);
    put32(avih + 36, height);
    // The frame count at byte 16 is still zero; updateHeaders fills it in.
    avih_.offset = writeChunk(avih, 56, fourCC('a', 'v', 'i', 'h'));

    Media::BitmapInfoHeader bitmap;
    Media::ImageBuffer::getBitmapInfoHeader(bitmap, pixelFormat_, width, height);
    const std::array<std::uint8_t, 1624> emptyIndex{};
    {
        const std::uint64_t strl = beginList(listCode, fourCC('s', 't', 'r', 'l'));
        auto* strh = videoStrh_.bytes.data();
        put32(strh + 0, fourCC('v', 'i', 'd', 's'));
        put32(strh + 4, bitmap.compression);
        put32(strh + 20, std::uint32_t(scene.scale));
        put32(strh + 24, std::uint32_t(scene.rate));
        // The frame rectangle is stored as four 32-bit fields from byte 48 on. Left and top stay
        // zero, which makes the header 64 bytes long.
        put32(strh + 56, width);
        put32(strh + 60, height);
        videoStrh_.offset = writeChunk(strh, 64, fourCC('s', 't', 'r', 'h'));
        writeChunk(&bitmap, sizeof(bitmap), fourCC('s', 't', 'r', 'f'));
        // Reserved as JUNK, which readers skip, so a file that stays within one RIFF needs no
        // super index. 1624 bytes hold a 24-byte header and 100 entries of 16 bytes.
        videoSuperIndex_.offset = writeChunk(emptyIndex.data(), emptyIndex.size(), junkCode);
        put16(videoSuperIndex_.bytes.data(), 4); // 32-bit words an entry; sub-type and type 0
        put32(videoSuperIndex_.bytes.data() + 8, videoChunkCode);
        endChunk(strl);
    }
    {
        const std::uint64_t strl = beginList(listCode, fourCC('s', 't', 'r', 'l'));
        const std::uint32_t blockAlign = std::uint32_t(bits_ / 8 * channels_);
        auto* strh = audioStrh_.bytes.data();
        put32(strh + 0, fourCC('a', 'u', 'd', 's'));
        put32(strh + 4, std::uint32_t(formatTag_));
        put32(strh + 20, blockAlign);
        // Rate divided by scale is the sample rate: 16-bit stereo at 48000 Hz has a block of 4
        // bytes, so 192000 / 4 = 48000. The stream length is therefore counted in sample blocks,
        // not bytes.
        put32(strh + 24, blockAlign * std::uint32_t(scene.audioRate));
        put32(strh + 44, blockAlign);
        audioStrh_.offset = writeChunk(strh, 64, fourCC('s', 't', 'r', 'h'));
        // The 16 bytes of the PCM fields and a 16-bit extension size, which stays zero.
        std::uint8_t wave[18] = {};
        put16(wave + 0, std::uint16_t(formatTag_));
        put16(wave + 2, std::uint16_t(channels_));
        put32(wave + 4, std::uint32_t(scene.audioRate));
        put32(wave + 8, blockAlign * std::uint32_t(scene.audioRate));
        put16(wave + 12, std::uint16_t(blockAlign));
        put16(wave + 14, std::uint16_t(bits_));
        writeChunk(wave, sizeof(wave), fourCC('s', 't', 'r', 'f'));
        audioSuperIndex_.offset = writeChunk(emptyIndex.data(), emptyIndex.size(), junkCode);
        put16(audioSuperIndex_.bytes.data(), 4);
        put32(audioSuperIndex_.bytes.data() + 8, audioChunkCode);
        endChunk(strl);
    }
    // Already laid out as a list, with its type first, so that changing JUNK to LIST is enough to
    // make it valid.
    odml_.offset = writeChunk(emptyIndex.data(), odml_.bytes.size(), junkCode);
    put32(odml_.bytes.data() + 0, fourCC('o', 'd', 'm', 'l'));
    put32(odml_.bytes.data() + 4, fourCC('d', 'm', 'l', 'h'));
    put32(odml_.bytes.data() + 8, 248);
    endChunk(hdrlList_);
    writeAlignmentFiller();
    moviList_ = beginList(listCode, fourCC('m', 'o', 'v', 'i'));
}

void AviFileSaveFile::writeVideo(const Media::ImageBuffer& image) {
    // Checked again because the image brings its own size, which need not be the scene's.
    const std::uint64_t bytes = frameBytes(pixelFormat_, image.width, image.height);
    if (bytes >= largestChunk)
        throw System::buildFormattedException("Plugin::AviFileSaveFile::save", "video frame too large for AVI.",
                                              "%u x %u: %llu bytes", image.width, image.height,
                                              (unsigned long long)bytes);
    SharedOutputBitmapBuffer* staging = staging_;
    // Held until the chunk is written, since the header and the pixels both lie in the shared
    // buffer.
    std::lock_guard lock(staging->mutex);
    Media::ImageBuffer::getBitmapInfoHeader(staging->header, pixelFormat_, image.width, image.height);
    const std::uint32_t size = staging->header.sizeImage;
    staging->buffer.allocMemory(size);
    image.copyToBitmap(staging->header, staging->buffer.data());
    // position_ is still the offset of the chunk's header here; after writeChunk it would point
    // past the data.
    index_.push_back({position_, size, 0});
    largestVideoChunk_ = std::max(largestVideoChunk_, size);
    ++videoChunks_;
    writeChunk(staging->buffer.data(), size, videoChunkCode);
}

void AviFileSaveFile::writeAudio(const std::uint8_t* bytes, std::uint32_t size, std::int64_t samples) {
    index_.push_back({position_, size, 1});
    largestAudioChunk_ = std::max(largestAudioChunk_, size);
    audioSamples_ += samples;
    writeChunk(bytes, size, audioChunkCode);
}

void AviFileSaveFile::writeSilence(int frame) {
    // The block's place is kept with silence of its length, so the audio after it stays in time.
    const std::int64_t samples = std::max<std::int64_t>(frameAudioStart(frame + 1) - frameAudioStart(frame), 0);
    System::Log::warn("Plugin::AviFileSaveFile::save", "no audio for frame %d: %lld samples of silence written", frame,
                      (long long)samples);
    const std::uint32_t blockAlign = std::uint32_t(bits_ / 8 * channels_);
    const std::size_t size = std::size_t(samples) * blockAlign;
    // Grows only and is never written to, so it stays zero, which is silence in both 16-bit PCM
    // and float.
    if (silence_.size() < size) silence_.resize(size);
    writeAudio(silence_.data(), std::uint32_t(size), samples);
}

void AviFileSaveFile::changeRiffChunk() {
    // Set before the RIFF is closed, so that finishRiffChunk already writes the OpenDML indexes
    // for the first one.
    openDml_ = true;
    finishRiffChunk();
    ++riffCount_;
    riffStart_ = position_;
    riffVideoStart_ = videoChunks_;
    riffAudioStart_ = audioSamples_;
    // Each RIFF indexes only its own chunks. The entries are dropped after finishRiffChunk has
    // used them.
    index_.clear();
    // The RIFF just closed is complete, so at the limit the file counts as finished and save keeps
    // it. The limit must not exceed 100, the entries reserved in each super index.
    finished_ = riffCount_ >= riffCountLimit_;
    if (finished_)
        throw System::buildMessageException("Plugin::AviFileSaveFile::changeRiffChunk",
                                            "exceeded super index entry max.");
    riffList_ = beginList(riffCode, fourCC('A', 'V', 'I', 'X'));
    writeAlignmentFiller();
    moviList_ = beginList(listCode, fourCC('m', 'o', 'v', 'i'));
}

// Closes the current RIFF from the inside out: standard indexes, 'movi', 'idx1', then the RIFF
// itself. The headers come last, so the file is readable after each call.
void AviFileSaveFile::finishRiffChunk() {
    if (openDml_) {
        if (riffCount_ == 0) {
            renameChunk(videoSuperIndex_.offset, fourCC('i', 'n', 'd', 'x'));
            renameChunk(audioSuperIndex_.offset, fourCC('i', 'n', 'd', 'x'));
        }
        // Written before 'movi' is closed, because these index chunks belong inside that list.
        writeStandardIndex(0, fourCC('i', 'x', '0', '0'), std::uint32_t(videoChunks_ - riffVideoStart_));
        writeStandardIndex(1, fourCC('i', 'x', '0', '1'), std::uint32_t(audioSamples_ - riffAudioStart_));
    }
    endChunk(moviList_);
    // Only the first RIFF carries an 'idx1'; the later ones are reached through the super indexes
    // alone.
    if (riffCount_ == 0) {
        // Offsets count from the "movi" list type.
        std::vector<std::uint8_t> idx1(index_.size() * 16);
        std::uint8_t* at = idx1.data();
        for (const IndexEntry& entry : index_) {
            put32(at + 0, entry.stream == 0 ? videoChunkCode : audioChunkCode);
            put32(at + 4, idx1KeyFrame);
            // The first chunk directly follows the 4-byte list type, so its offset is 4.
            put32(at + 8, std::uint32_t(entry.offset - moviList_));
            put32(at + 12, entry.size);
            at += 16;
        }
        writeChunk(idx1.data(), std::uint32_t(idx1.size()), fourCC('i', 'd', 'x', '1'));
    }
    endChunk(riffList_);
    updateHeaders();
}

void AviFileSaveFile::writeStandardIndex(std::uint16_t stream, std::uint32_t fourcc, std::uint32_t duration) {
    std::uint32_t entries = 0;
    for (const IndexEntry& entry : index_) entries += entry.stream == stream;

    SuperIndex& super = stream == 0 ? videoSuperIndex_ : audioSuperIndex_;
    std::uint8_t* header = super.bytes.data();
    const std::uint32_t used = get32(header + 4);
    std::uint8_t* slot = header + 24 + 16 * used;
    // The super index points at the header of the index chunk appended at the end of this method,
    // so nothing may be appended in between.
    put64(slot + 0, position_);
    put32(slot + 8, 8 * entries + 24);
    // The length of this RIFF's part of the stream: frames for video, sample blocks for audio.
    put32(slot + 12, duration);
    put32(header + 4, used + 1);
    rewrite(super);

    const std::uint64_t base = moviList_ + 4; // the first chunk of this movi list
    std::vector<std::uint8_t> index(24 + 8 * std::size_t(entries));
    std::uint8_t* at = index.data();
    put16(at + 0, 2); // 32-bit words an entry
    at[3] = 1; // index of chunks
    put32(at + 4, entries);
    put32(at + 8, stream == 0 ? videoChunkCode : audioChunkCode);
    put64(at + 12, base);
    at += 24;
    for (const IndexEntry& entry : index_) {
        if (entry.stream != stream) continue;
        // Unlike in 'idx1', the offset leads to the chunk's data, past its 8-byte header. The
        // first chunk gets 8; after 1000 bytes of data the next one gets 1016.
        put32(at + 0, std::uint32_t(entry.offset + 8 - base));
        // A video size is below 0x80000000, so the top bit stays clear, which marks a key frame.
        put32(at + 4, entry.size);
        at += 8;
    }
    writeChunk(index.data(), std::uint32_t(index.size()), fourcc);
}

void AviFileSaveFile::updateHeaders() {
    // The main header counts the frames of the first RIFF only; the 'dmlh' block and the stream
    // headers count those of the whole file.
    if (riffCount_ == 0) {
        put32(avih_.bytes.data() + 16, std::uint32_t(videoChunks_));
        rewrite(avih_);
    }
    if (openDml_) {
        if (riffCount_ == 0) renameChunk(odml_.offset, listCode);
        put32(odml_.bytes.data() + 12, std::uint32_t(videoChunks_));
        rewrite(odml_);
    }
    put32(videoStrh_.bytes.data() + 32, std::uint32_t(videoChunks_));
    put32(videoStrh_.bytes.data() + 36, largestVideoChunk_);
    rewrite(videoStrh_);
    put32(audioStrh_.bytes.data() + 32, std::uint32_t(audioSamples_));
    put32(audioStrh_.bytes.data() + 36, largestAudioChunk_);
    rewrite(audioStrh_);
}

// ---- chunks

std::uint64_t AviFileSaveFile::beginList(std::uint32_t code, std::uint32_t type) {
    std::uint8_t header[12];
    put32(header + 0, code);
    put32(header + 4, 0);
    put32(header + 8, type);
    append(header, sizeof(header));
    // The offset of the list type, which is where the list's data starts. endChunk and renameChunk
    // find the size and the code 4 and 8 bytes before it.
    return position_ - 4;
}

// Fills in the size left at zero by beginList. The size includes the list type but not the pad
// byte that follows an odd size.
void AviFileSaveFile::endChunk(std::uint64_t dataOffset) {
    const std::uint64_t size = position_ - dataOffset;
    std::uint8_t field[4];
    put32(field, std::uint32_t(size));
    System::File::write(file_, dataOffset - 4, field, sizeof(field));
    if (size % 2) append("", 1);
}

void AviFileSaveFile::renameChunk(std::uint64_t dataOffset, std::uint32_t fourcc) {
    std::uint8_t field[4];
    put32(field, fourcc);
    System::File::write(file_, dataOffset - 8, field, sizeof(field));
}

// Answers the offset of the data, not of the header, which is what rewrite and renameChunk expect.
std::uint64_t AviFileSaveFile::writeChunk(const void* data, std::uint32_t size, std::uint32_t fourcc) {
    std::uint8_t header[8];
    put32(header + 0, fourcc);
    put32(header + 4, size);
    append(header, sizeof(header));
    const std::uint64_t dataOffset = position_;
    append(data, size);
    if (size % 2) append("", 1);
    return dataOffset;
}

void AviFileSaveFile::writeAlignmentFiller() {
    // So that the first chunk inside the following movi list starts on a 2048-byte boundary.
    const std::uint64_t size = alignment - (position_ + 20) % alignment;
    const std::array<std::uint8_t, alignment> zeros{};
    writeChunk(zeros.data(), std::uint32_t(size), junkCode);
}

// The one place that moves position_ on; writes at a given offset change bytes already counted.
void AviFileSaveFile::append(const void* bytes, std::size_t count) {
    System::File::write(file_, bytes, count);
    position_ += count;
}

template <std::size_t N>
void AviFileSaveFile::rewrite(const PlacedBlock<N>& block) {
    // Overwrites the whole block in place, so the chunk reserved for it must be at least N bytes
    // long and its offset already set.
    System::File::write(file_, block.offset, block.bytes.data(), N);
}

} // namespace Plugin
