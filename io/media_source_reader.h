#pragma once
// One media file read through FFmpeg for one of its streams: a video stream decoded into frames
// found by time, or an audio stream decoded into one-second blocks. The general media reader keeps
// one for the video and another for the audio of a file, so that a video read and an audio read
// run on different threads; two reads of one reader wait for each other.
//
// Times are in 100-nanosecond units from the start of the file.
#include "platform/media/audio_resampler.h"
#include "platform/media/ffmpeg_objects.h"
#include "platform/media/frame_converter.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Media {

class AudioBlockBuffer;
class ImageBuffer;

class MediaSourceReader {
public:
    // The selected video stream as delivered: turned as its display matrix says, so a quarter turn
    // swaps the sides.
    struct VideoInfo {
        int frameNum = 0;
        int format = 0; // DXGI format number: 107 YUY2 or 88 B8G8R8X8
        int width = 0;
        int height = 0;
        int pitch = 0; // bytes of one row
        std::uint32_t rate = 0; // frames per second = rate / scale
        std::uint32_t scale = 0;
        int bytesPerPixel = 0;
    };
    // The selected audio stream as delivered: interleaved 32-bit float.
    struct AudioInfo {
        std::int64_t sampleNum = 0; // per channel
        int format = 0; // WAVE format tag
        int bits = 0;
        int channels = 0;
        int sampleRate = 0;
        int blockAlign = 0; // bytes of one sample frame
    };

    MediaSourceReader();
    ~MediaSourceReader();
    MediaSourceReader(const MediaSourceReader&) = delete;
    MediaSourceReader& operator=(const MediaSourceReader&) = delete;

    // Opens the file and lists its streams; false when FFmpeg cannot read it.
    bool open(const std::string& path);
    // Selects an entry of the video (or audio) list and sets up its decoder; false when the stream
    // cannot be decoded or delivered. An index beyond the list throws "invalid stream index".
    // A reader serves one stream: one of these follows the open, before any read.
    bool selectVideoStream(std::size_t index);
    bool selectAudioStream(std::size_t index);

    // A new image of the frame's time, or empty when the stream gives no frame. Throws only when
    // reading the file fails.
    std::shared_ptr<ImageBuffer> readVideo(int frame);
    // While the video requests step forward alike (each 1 to 4 frames after the one before, twice
    // in a row), a thread of the reader reads on to the next steps, up to `pictures` of them,
    // so that the decoder's threads stay busy between requests; a request off those steps (a seek,
    // a step back, a jump) or a change of the file drops them. 0, the default, reads only what is
    // asked. Before the first read.
    void setReadAhead(int pictures);
    // Pictures read ahead that no request took: what a seek cost, for tests and measurements.
    std::int64_t droppedAheadCount() const;
    // Pictures read ahead and waiting for their request.
    std::size_t readyAheadCount() const;
    // Threads started to make fresh picture memory ready before a read needs it: the spares of
    // requests that do not step on alike (tests, measurements).
    std::size_t sparePreparersStarted() const;
    // One second of audio from block x sample rate on; what the stream does not fill is silent.
    std::shared_ptr<AudioBlockBuffer> readAudio(int block);

    bool hasVideo() const { return hasVideo_; }
    bool hasAudio() const { return hasAudio_; }
    // Container stream numbers of the video and audio streams, in file order.
    const std::vector<int>& videoStreams() const { return videoStreams_; }
    const std::vector<int>& audioStreams() const { return audioStreams_; }
    const VideoInfo& videoInfo() const { return video_; }
    const AudioInfo& audioInfo() const { return audio_; }
    std::int64_t duration() const { return duration_; }
    // Frames and pieces of sound the decoder has delivered since the reader opened: what a read
    // cost, for tests and measurements.
    std::int64_t decodedCount() const { return decodedCount_; }

private:
    class ReadAhead;
    // Under readMutex_; `stepping` for the reads ahead and the requests that step on alike.
    std::shared_ptr<ImageBuffer> readVideoLocked(int frame, bool stepping = false);
    void getStreamIndexList();
    bool selectFrom(const std::vector<int>& list, std::size_t index, const char* place,
                    void (MediaSourceReader::*setDecode)(), void (MediaSourceReader::*getInfo)());
    void selectStream(int stream);
    void openDecoder(const char* place, const char* message, int flags2 = 0);
    void setVideoDecode();
    void getVideoInfo();
    void setAudioDecode();
    void getAudioInfo();
    void readFirstPacket();
    std::optional<std::int64_t> lastPacketEnd();
    std::int64_t indexOf(std::int64_t timestamp, std::int64_t length) const;
    std::int64_t positionOfIndex(std::int64_t index) const;

    std::int64_t toTime(std::int64_t timestamp) const;
    std::int64_t toTimestamp(std::int64_t time) const;
    std::int64_t timeOfFrame(std::int64_t frame) const;
    void seekTo(std::int64_t time, const char* place);
    std::optional<std::int64_t> countUntimedFrames();
    void restartUntimed(const char* place);
    bool decodeNext(AVFrame& frame, const char* place);
    void warnRejected(int code, const char* call);

    void seekVideoPosition(std::int64_t time);
    bool nextVideoFrame();
    void getVideoSample(std::int64_t time);
    bool covers(std::int64_t time) const;
    bool seekingSkipsAhead(std::int64_t time) const;
    std::int64_t halfFrame() const;

    void seekAudioPosition(std::int64_t time, std::int64_t position);
    bool nextAudioSample();
    void getAudioSample(std::int64_t position);

    std::string path_;
    bool hasVideo_ = false;
    bool hasAudio_ = false;
    std::vector<int> videoStreams_;
    std::vector<int> audioStreams_;
    VideoInfo video_;
    AudioInfo audio_;

    Ffmpeg::FormatContext input_;
    Ffmpeg::CodecContext decoder_;
    Ffmpeg::Packet packet_;
    std::int64_t duration_ = 0;
    int stream_ = -1; // the selected stream's number in the container
    std::int64_t startTimestamp_ = 0; // the file's start in the selected stream's time base

    bool draining_ = false; // the file is read to its end; the decoder gives its last frames
    bool ended_ = false; // the decoder has given its last frame
    bool warned_ = false; // a rejected packet has been reported for this file
    std::int64_t lastPosition_ = 0; // the last requested time
    std::atomic<std::int64_t> decodedCount_ = 0;

    // Video: the memory of the pictures handed out, kept for the next ones; the current frame and
    // the time it covers.
    class PictureMemory;
    std::shared_ptr<PictureMemory> pictureMemory_;
    std::optional<Ffmpeg::PixelLayout> layout_;
    Ffmpeg::FrameConverter converter_;
    Ffmpeg::Frame current_;
    Ffmpeg::Frame decoded_;
    bool hasCurrent_ = false;
    // A stream without time stamps (a raw elementary stream) cannot seek by time: its frames are
    // counted from its first packet, which a step back starts from again.
    bool untimed_ = false;
    std::int64_t untimedStart_ = 0; // the byte position of its first packet
    std::int64_t untimedFrames_ = 0; // frames decoded since that start
    int rotation_ = 0; // clockwise degrees the frames are turned by when handed over
    int decodedWidth_ = 0; // the decoder's picture before the turn
    int decodedHeight_ = 0;
    std::vector<std::uint8_t> unturned_; // a converted frame before its turn
    std::int64_t currentTime_ = 0;
    std::int64_t currentDuration_ = 0;

    // Audio: the current decoded piece, interleaved, and where it lies in samples.
    std::unique_ptr<Ffmpeg::AudioResampler> resampler_;
    std::vector<float> samples_;
    std::int64_t samplePosition_ = 0;
    std::int64_t sampleLength_ = 0;
    // Sample positions: a sample's index from the start of the stream's first packet, less the
    // priming samples, plus the samples from the file's start to the stream's first shown one.
    std::int64_t firstTimestamp_ = 0;
    std::int64_t primingSamples_ = 0;
    std::int64_t startOffset_ = 0;

    std::mutex readMutex_; // one read of this reader at a time
    // Last: its thread reads through the members above and ends first.
    std::unique_ptr<ReadAhead> readAhead_;
};

} // namespace Media
