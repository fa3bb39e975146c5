#pragma once
// The first built-in saver: an AVI file with one uncompressed video stream and one PCM or float
// audio stream, interleaved frame by frame. A file stays one RIFF "AVI " with an "idx1" index
// until that RIFF reaches its size limit; from then on further RIFF "AVIX" follow, each movi list
// closed by a standard index per stream ("ix00", "ix01"), with the super indexes ("indx") in the
// stream headers and the "odml" list, so that files pass 2 GB and still play.
#include "foundation/config.h"
#include "foundation/file.h"
#include "io/output_file.h"
#include "io/output_plugin.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Plugin {

class SharedOutputBitmapBuffer;

class AviFileSave : public OutputPlugin {
public:
    AviFileSave();
    ~AviFileSave() override;

    std::shared_ptr<OutputFile> createOutputFile(OutputService& service) override;
    void showSetting() override;
    std::string getSettingText() override;
    void bindConfig(const std::string& sectionName) override;

    // Read when a job saves; an unknown text falls back to 24-bit RGB and 16-bit PCM.
    std::string videoType = "RGB24bit";
    std::string audioType = "PCM16bit";

private:
    std::unique_ptr<System::Config> config_; // after the variables it saves
};

class AviFileSaveFile : public OutputFile {
public:
    // A RIFF is closed once the writer is this far past its start (tested after each frame).
    static constexpr std::uint64_t riffChangeSize = 0x7E000000;
    // The super index has room for one entry per RIFF: the RIFF after the last is refused.
    static constexpr int superIndexEntryMax = 100;

    AviFileSaveFile(OutputService& service, std::string path, const AviFileSave& saver,
                    std::uint64_t riffSizeLimit = riffChangeSize, int riffCountLimit = superIndexEntryMax);
    ~AviFileSaveFile() override;

    // Writes the whole range (or the frames before an abort) into a playable file. A frame that
    // did not come ends the file there and raises "getVideo() failed." after the file is done.
    bool save() override;

private:
    struct IndexEntry {
        std::uint64_t offset; // of the chunk's header
        std::uint32_t size; // of its data
        std::uint16_t stream; // 0 video, 1 audio
    };
    // A header kept in memory and rewritten where it lies in the file.
    template <std::size_t N>
    struct PlacedBlock {
        std::array<std::uint8_t, N> bytes{};
        std::uint64_t offset = 0; // of the data
    };
    using SuperIndex = PlacedBlock<24 + 16 * superIndexEntryMax>;

    void selectFormats();
    // The headers, the frames and the indexes into the open file.
    void writeFile();
    void writeHeader();
    void writeVideo(const Media::ImageBuffer& image);
    void writeAudio(const std::uint8_t* bytes, std::uint32_t size, std::int64_t samples);
    void writeSilence(int frame);
    void changeRiffChunk();
    void finishRiffChunk();
    void writeStandardIndex(std::uint16_t stream, std::uint32_t fourcc, std::uint32_t duration);
    void updateHeaders();

    std::uint64_t beginList(std::uint32_t listCode, std::uint32_t type);
    void endChunk(std::uint64_t dataOffset);
    void renameChunk(std::uint64_t dataOffset, std::uint32_t fourcc);
    std::uint64_t writeChunk(const void* data, std::uint32_t size, std::uint32_t fourcc);
    void writeAlignmentFiller();
    void append(const void* bytes, std::size_t count);
    template <std::size_t N>
    void rewrite(const PlacedBlock<N>& block);

    const AviFileSave& saver_;
    const std::uint64_t riffSizeLimit_;
    const int riffCountLimit_;

    Media::DxgiFormat pixelFormat_ = Media::DxgiFormat::B8G8R8X8Unorm;
    int formatTag_ = 1;
    int bits_ = 16;
    int channels_ = 2;

    SharedOutputBitmapBuffer* staging_ = nullptr; // while save() runs
    System::Handle file_;
    std::uint64_t position_ = 0; // where the next byte goes
    std::uint64_t riffStart_ = 0;
    std::uint64_t riffList_ = 0; // each list's offset just after its size field
    std::uint64_t hdrlList_ = 0;
    std::uint64_t moviList_ = 0;
    PlacedBlock<56> avih_;
    PlacedBlock<64> videoStrh_;
    PlacedBlock<64> audioStrh_;
    PlacedBlock<260> odml_;
    SuperIndex videoSuperIndex_;
    SuperIndex audioSuperIndex_;
    std::vector<IndexEntry> index_; // the chunks of the current RIFF
    bool openDml_ = false;
    int riffCount_ = 0; // finished RIFFs
    std::uint64_t riffVideoStart_ = 0; // the counts below when the current RIFF began
    std::int64_t riffAudioStart_ = 0;
    std::uint64_t videoChunks_ = 0;
    std::int64_t audioSamples_ = 0;
    std::uint32_t largestVideoChunk_ = 0;
    std::uint32_t largestAudioChunk_ = 0;
    std::vector<std::uint8_t> silence_;
    bool finished_ = false; // the last RIFF is closed: the file is readable whatever follows
};

} // namespace Plugin
