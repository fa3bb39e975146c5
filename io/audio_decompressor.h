#pragma once
// A compressed WAVE format decoded by libavcodec into 16-bit integer PCM of the source's channels
// and rate. The owner inserts stored bytes, decodes, and takes the decoded bytes; the decoder is
// found by the format tag. Stored bytes are cut into packets by libavcodec's parser where the codec
// has one (MP3, MP2), else into the format's blocks. The source and output buffers hold two
// seconds of output each and are sized once, at the open.
//
// Every call into the codec runs under the fault guard: a fault becomes the system exception
// naming the call, and the decompressor is not used again.
#include "foundation/file.h"
#include "platform/media/ffmpeg_objects.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Media {

class AudioDecompressor {
public:
    struct WaveFormat {
        std::uint16_t formatTag = 0;
        std::uint16_t channels = 0;
        std::uint32_t samplesPerSec = 0;
        std::uint32_t avgBytesPerSec = 0;
        std::uint16_t blockAlign = 0;
        std::uint16_t bitsPerSample = 0;
    };

    AudioDecompressor();
    ~AudioDecompressor();
    AudioDecompressor(const AudioDecompressor&) = delete;
    AudioDecompressor& operator=(const AudioDecompressor&) = delete;

    // The stream's WAVEFORMATEX as stored, with the codec's bytes after it. The owner fills it.
    std::string sourceFormat;
    // 16-bit PCM of the source's channels and rate once `open` has run.
    WaveFormat outputFormat;

    // Sets the output format and opens the decoder; false at once for an empty or short source
    // format, and when libavcodec has no decoder for the tag or it does not open.
    bool open();
    bool isOpen() const { return context_ != nullptr; }
    // Samples per stored block for codecs whose blocks are alike; 0 when the codec's packets are
    // cut by its parser and vary.
    int samplesPerBlock() const { return samplesPerBlock_; }
    // Free room in the source buffer.
    std::uint32_t sourceRoom() const { return static_cast<std::uint32_t>(source_.size()) - waiting_; }

    // Inserted bytes or a decoded frame wait for `decode`.
    bool hasUndecodedData() const { return waiting_ > 0 || framePending_; }
    // Reads n bytes from the file's current position after the waiting ones; throws "not enough
    // source buffer." when they do not fit.
    void insertSourceData(System::Handle& file, std::uint32_t n);
    // Decodes the waiting bytes as far as the output buffer takes them; a partial block or a
    // picture that does not fit waits for the next call.
    void decode();
    // Copies up to `wanted` decoded bytes to the destination; answers the count.
    std::uint32_t takeDecodedData(void* destination, std::uint32_t wanted);
    // After a seek: drops the waiting bytes, the decoded ones and what the decoder holds.
    void clearSourceData();
    // The next `bytes` decoded bytes are dropped (where a read begins inside a packet).
    void skipDecodedData(std::uint64_t bytes) { skip_ = bytes; }
    void close();

private:
    // Sends one packet and takes what comes out; false when the output buffer is full.
    bool decodePacket(const std::uint8_t* data, int size);
    // Takes the decoder's ready frames into the output; false when one does not fit.
    bool receiveFrames();
    bool convertFrame();
    void abandon();

    AVCodecContext* context_ = nullptr;
    AVCodecParserContext* parser_ = nullptr;
    Ffmpeg::Packet packet_;
    Ffmpeg::Frame frame_;
    bool framePending_ = false; // frame_ holds a frame the output had no room for
    Ffmpeg::Resampler resampler_;
    AVChannelLayout resamplerInput_{};
    int resamplerFormat_ = AV_SAMPLE_FMT_NONE;
    int resamplerRate_ = 0;
    int samplesPerBlock_ = 0;
    std::uint32_t blockAlign_ = 0; // of the stored format
    std::uint32_t piece_ = 0; // bytes per packet without a parser
    std::vector<std::uint8_t> source_;
    std::uint32_t waiting_ = 0;
    std::vector<std::uint8_t> output_;
    std::uint32_t decodedBegin_ = 0;
    std::uint32_t decodedEnd_ = 0;
    std::uint64_t skip_ = 0;
};

} // namespace Media
