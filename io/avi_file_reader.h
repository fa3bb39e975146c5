#pragma once
// The built-in reader of AVI files ("AVI/AVI2 File Reader"): RIFF "AVI " files with or without the
// OpenDML extension, at most one video and one audio stream of each. The open parses the file once
// and indexes every data chunk of both streams (OpenDML indexes, else 'idx1', else a walk of
// 'movi'); reads then go straight to the chunks they need. Video stored in a raw layout (RGB 24 or
// 32 bits, YUY2, PA64, HF64) and 16/24-bit integer or 32-bit float PCM are offered; other streams
// are not, so that no compressed data is shown as pixels or played as noise.
#include "foundation/file.h"
#include "io/input_plugin.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Plugin {

class AviFileReader : public InputPlugin {
public:
    AviFileReader();
    // A new file with video, audio or both, or empty when it cannot be read as AVI (the reason is
    // in the log). The track is ignored.
    std::shared_ptr<InputFile> openFile(const std::string& path, unsigned track) override;
};

class AviFileInput : public InputFile {
public:
    struct VideoChunk {
        std::uint64_t offset = 0; // of the chunk's data
        std::uint32_t size = 0;
        std::uint8_t delta = 0; // 1: not a key frame
    };
    struct AudioChunk {
        std::uint64_t streamOffset = 0; // the sizes of all earlier audio chunks
        std::uint64_t offset = 0;
        std::uint32_t size = 0;
    };
    class FileParse;

    // Parses the file and opens a read handle per offered kind; false (logged) when it offers none.
    bool open(const std::string& path);
    // The frame clamped to the stream; a chunk shorter than the image repeats the nearest earlier
    // whole frame (black when there is none). Runs under the bitmap staging buffer's mutex.
    std::shared_ptr<Media::ImageBuffer> readVideo(int frame) override;
    // One second from block x audioRate on; what the index does not cover is silent. Runs under
    // the audio staging buffer's mutex.
    std::shared_ptr<Media::AudioBlockBuffer> readAudio(int block) override;

    const std::vector<VideoChunk>& videoChunks() const { return videoChunks_; }
    const std::vector<AudioChunk>& audioChunks() const { return audioChunks_; }
    // The stream's byte offset where an audio block starts.
    std::uint64_t audioBlockOffset(int block) const;

private:
    bool openVideoLayout();
    bool openAudioFormat();

    System::Handle videoFile_;
    System::Handle audioFile_;
    std::vector<VideoChunk> videoChunks_;
    std::vector<AudioChunk> audioChunks_;
    std::string videoFormatBytes_; // the video stream's 'strf'
    std::string audioFormatBytes_; // the audio stream's 'strf'
    std::uint32_t videoHandler_ = 0;
    bool topDown_ = false; // rows stored top first (a negative biHeight)
    int bitCount_ = 0;
    std::uint32_t frameBytes_ = 0; // of one raw frame
    std::uint32_t audioBlockAlign_ = 0;
    std::uint64_t audioIndexTotal_ = 0; // blocks the index covers
    std::uint32_t audioStreamRate_ = 0;
    std::uint32_t audioStreamScale_ = 0;
    std::uint32_t audioLength_ = 0;
};

} // namespace Plugin
