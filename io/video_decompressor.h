#pragma once
// The compressed frames of one AVI video stream decoded by libavcodec: YUV pictures come out as
// YUY2, RGB, palette and grey ones as 32-bit BGR with an opaque alpha byte. The decoder is found
// by the stream's four-character code (the handler, then the bitmap's compression code).
//
// A decoder with a delay (B-frames, or H.264's reordering) gives each picture some chunks after
// the one that holds it, in display order; the owner counts pictures against the chunks it sent.
// Every call into the codec runs under the fault guard: a fault becomes the system exception
// naming the call, and the decompressor is not used again.
#include "media/image_buffer.h"
#include "platform/media/ffmpeg_objects.h"
#include "platform/media/frame_converter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Media {

class VideoDecompressor {
public:
    VideoDecompressor();
    ~VideoDecompressor();
    VideoDecompressor(const VideoDecompressor&) = delete;
    VideoDecompressor& operator=(const VideoDecompressor&) = delete;

    // The stream's 'strf' as stored: a BITMAPINFOHEADER, then the codec's own bytes. The owner
    // fills it.
    std::string sourceFormat;

    // Opens the decoder for `handler`, else for the bitmap's compression code, for pictures of
    // width x height, and learns its picture layout from decoding `probe` (the stream's first
    // frame). False when libavcodec has no decoder, it does not open, or the probe gives no
    // picture of a layout we deliver.
    bool begin(std::uint32_t handler, int width, int height, const std::uint8_t* probe, std::size_t probeSize);
    // A decoder is open and has not faulted.
    bool isOpen() const { return context_ != nullptr; }
    // Yuy2 or B8G8R8A8Unorm once begun.
    DxgiFormat format() const { return format_; }

    // Sends one chunk, numbered by `position`; false when the decoder rejects it (it then gives
    // no picture for it).
    bool decode(const std::uint8_t* data, std::size_t size, bool delta, std::int64_t position = 0);
    // No more chunks follow: the decoder gives out what it holds back. `restart` must follow
    // before the next `decode`.
    void drain();
    // The next picture the decoder has ready becomes the received one; false when none is ready.
    bool receive();
    // The position of the chunk that held the received picture; -1 when the decoder does not say.
    std::int64_t receivedPosition() const;
    // Pictures may depend on chunks before their key frame (B-frames of an open group): only
    // decoders of intra-coded pictures are free of that.
    bool dependsAcrossKeyFrames() const { return !intraOnly_; }
    // The received picture becomes the held one (received pictures not held are dropped).
    void hold();
    // Writes the held picture at width x height into rows `pitch` bytes apart, top row first
    // (FrameConverter::trailingBytes more may be written after the last row); black when no
    // picture is held.
    void writeHeld(std::uint8_t* target, std::size_t pitch);
    // No picture is held any more.
    void dropHeld();
    // Forgets the chunks sent and the pictures not taken; the held picture stays.
    void restart();
    void close();

    // The open decoder, for the few callers that set its callbacks; null when none.
    AVCodecContext* codecContext() { return context_; }

private:
    // Gives the context up after a fault: the codec's state is unknown, so it is not freed either.
    void abandon();
    // A decoder for the source format, opened; null when it does not open.
    AVCodecContext* openContext(const AVCodec* codec);
    int send(const AVPacket* packet, const char* place);

    AVCodecContext* context_ = nullptr;
    Ffmpeg::Packet packet_;
    Ffmpeg::Frame received_;
    Ffmpeg::Frame held_;
    Ffmpeg::FrameConverter converter_;
    Ffmpeg::PixelLayout layout_ = Ffmpeg::PixelLayout::Yuy2;
    DxgiFormat format_ = DxgiFormat::Unknown;
    bool intraOnly_ = false;
    int width_ = 0;
    int height_ = 0;
};

} // namespace Media
