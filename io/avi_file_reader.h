#pragma once
// The built-in reader of AVI files ("AVI/AVI2 File Reader"): RIFF "AVI " files with or without the
// OpenDML extension, at most one video and one audio stream of each. The open parses the file once
// and indexes every data chunk of both streams (OpenDML indexes, else 'idx1', else a walk of
// 'movi'); reads then go straight to the chunks they need. Video stored in a raw layout (RGB 24 or
// 32 bits, YUY2, PA64, HF64) and 16/24-bit integer or 32-bit float PCM are read as stored; other
// streams are decoded by libavcodec, and a stream no decoder takes is not offered, so that no
// compressed data is shown as pixels or played as noise.
#include "foundation/file.h"
#include "io/compressed_audio_reader.h"
#include "io/input_plugin.h"
#include "io/video_decompressor.h"

#include <cstdint>
#include <deque>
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
    // The frame clamped to the stream. A raw chunk shorter than the image, an empty chunk and a
    // chunk the decoder rejects repeat the nearest earlier frame (black when there is none). Runs
    // under the bitmap staging buffer's mutex.
    std::shared_ptr<Media::ImageBuffer> readVideo(int frame) override;
    // One second from block x audioRate on; what the index does not cover is silent. Runs under
    // the audio staging buffer's mutex.
    std::shared_ptr<Media::AudioBlockBuffer> readAudio(int block) override;

    const std::vector<VideoChunk>& videoChunks() const { return videoChunks_; }
    const std::vector<AudioChunk>& audioChunks() const { return audioChunks_; }
    Media::VideoDecompressor& videoDecompressor() { return videoDecompressor_; }
    // The stream's byte offset where an audio block starts.
    std::uint64_t audioBlockOffset(int block) const;

private:
    bool openVideoLayout();
    bool openVideoDecompressor();
    bool openAudioFormat();
    bool openAudioDecompressor();
    std::shared_ptr<Media::ImageBuffer> readRawVideo(int target);
    std::shared_ptr<Media::ImageBuffer> readDecodedVideo(int target);
    // Sends chunks until the source's picture, or the last one before it, is held; answers the
    // key frame the decoding went on from.
    int decodeUpTo(int source);
    int keyFrameAtOrBefore(int frame) const;
    // Reads a chunk into the staging buffer; answers its bytes.
    const std::uint8_t* readChunk(const VideoChunk& chunk);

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
    std::uint32_t audioSampleSize_ = 0; // the stream header's dwSampleSize
    std::uint32_t audioAverageBytes_ = 0; // the format's nAvgBytesPerSec

    // Decoding: the frames of the chunks sent whose pictures have not come out yet, in order; the
    // next chunk to send; the frame of the held picture and of the one in the output.
    Media::VideoDecompressor videoDecompressor_;
    std::deque<int> pendingFrames_;
    int nextChunk_ = 0;
    int countedFrom_ = 0; // pictures of chunks before it are decoded, not shown
    int heldFrame_ = -1;
    int shownFrame_ = -1;
    bool decoding_ = false; // the decoder goes on from nextChunk_
    CompressedAudioReader compressedAudio_;
};

} // namespace Plugin
