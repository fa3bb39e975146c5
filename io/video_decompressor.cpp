/*
 * Decodes one stream's compressed chunks through libavcodec and writes out the picture its owner
 * chose to hold. begin() opens a decoder twice: the first decodes the probe to learn the pixel
 * layout, the second starts the stream fresh. After that decode() sends a chunk, receive() takes a
 * ready picture into received_, hold() moves it to held_, and writeHeld() converts it into rows.
 * These steps share context_: while it is null nothing is sent or received, and a fault in a
 * guarded send, receive or flush clears it.
 */
#include "io/video_decompressor.h"

#include "foundation/plugin_guard.h"
#include "platform/media/codec_tags.h"
#include "platform/media/ffmpeg_error.h"

#include <algorithm>
#include <cstring>

namespace Media {
namespace {

constexpr const char* beginPlace = "Media::VideoDecompressor::begin";
constexpr const char* decodePlace = "Media::VideoDecompressor::decode";
constexpr std::size_t bitmapHeaderSize = 40;

// Built from the highest byte down, so the machine's byte order does not matter; `bytes` must hold
// at least at + 4 bytes.
std::uint32_t little32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

} // namespace

VideoDecompressor::VideoDecompressor() = default;

VideoDecompressor::~VideoDecompressor() { close(); }

int VideoDecompressor::send(const AVPacket* packet, const char* place) {
    AVCodecContext* context = context_;
    return Plugin::callCodecFunction([context, packet] { return avcodec_send_packet(context, packet); },
                                     "avcodec_send_packet", place, [this] { abandon(); });
}

// Relies on begin() having checked that sourceFormat holds the 40 header bytes: a shorter one
// would make the unsigned `extra` wrap.
AVCodecContext* VideoDecompressor::openContext(const AVCodec* codec) {
    Ffmpeg::CodecContext context(avcodec_alloc_context3(codec));
    if (!context) throw Ffmpeg::buildError("avcodec_alloc_context3", beginPlace, AVERROR(ENOMEM));
    context->width = width_;
    context->height = height_;
    context->codec_tag = little32(sourceFormat, 16);
    context->bits_per_coded_sample =
        static_cast<std::uint8_t>(sourceFormat[14]) | static_cast<std::uint8_t>(sourceFormat[15]) << 8;
    // The codec's own bytes after the bitmap header (H.264 parameter sets, for one).
    const std::size_t extra = sourceFormat.size() - bitmapHeaderSize;
    if (extra > 0) {
        // avcodec_free_context releases extradata with libavutil's allocator, so it must come from
        // there. The zeroed padding is for bitstream readers that run past the end.
        context->extradata = static_cast<std::uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata) throw Ffmpeg::buildError("av_mallocz", beginPlace, AVERROR(ENOMEM));
        std::memcpy(context->extradata, sourceFormat.data() + bitmapHeaderSize, extra);
        context->extradata_size = static_cast<int>(extra);
    }
    // One thread: the guard covers the calling thread only, and errors then belong to the chunk
    // that was sent, so that pictures can be counted against chunks.
    context->thread_count = 1;
    AVCodecContext* opening = context.get();
    const int opened = Plugin::callCodecFunction([opening, codec] { return avcodec_open2(opening, codec, nullptr); },
                                                 "avcodec_open2", beginPlace);
    // When opening fails the wrapper frees the context here; on success the caller takes it over.
    return opened < 0 ? nullptr : context.release();
}

bool VideoDecompressor::begin(std::uint32_t handler, int width, int height, const std::uint8_t* probe,
                              std::size_t probeSize) {
    close();
    if (sourceFormat.size() < bitmapHeaderSize || width <= 0 || height <= 0) return false;
    const AVCodec* codec = Ffmpeg::videoDecoderForFourCC(handler);
    if (!codec) codec = Ffmpeg::videoDecoderForFourCC(little32(sourceFormat, 16));
    if (!codec) return false;
    width_ = width;
    height_ = height;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
    intraOnly_ = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    packet_ = Ffmpeg::makePacket(beginPlace);
    received_ = Ffmpeg::makeFrame(beginPlace);
    held_ = Ffmpeg::makeFrame(beginPlace);

    // The layout is known for certain only from a decoded picture. The probe's decoder is not
    // kept: the stream's decoding starts from a decoder that has seen nothing.
    context_ = openContext(codec);
    if (!context_) return false;
    int pictureFormat = AV_PIX_FMT_NONE;
    if (probe && probeSize > 0 && decode(probe, probeSize, false)) {
        // Without the drain a decoder with a delay would keep the probe's picture back and
        // receive() would find none.
        drain();
        if (receive()) pictureFormat = received_->format;
    }
    if (!isOpen()) return false;
    if (pictureFormat == AV_PIX_FMT_NONE) pictureFormat = context_->pix_fmt;
    av_frame_unref(received_.get());
    // This also nulls context_, so a refused layout leaves the decompressor not open.
    avcodec_free_context(&context_);
    const auto layout = Ffmpeg::deliveredLayout(static_cast<AVPixelFormat>(pictureFormat));
    if (!layout) return false;
    context_ = openContext(codec);
    if (!context_) return false;
    layout_ = *layout;
    format_ = layout_ == Ffmpeg::PixelLayout::Yuy2 ? DxgiFormat::Yuy2 : DxgiFormat::B8G8R8A8Unorm;
    return true;
}

bool VideoDecompressor::decode(const std::uint8_t* data, std::size_t size, bool delta, std::int64_t position) {
    // An empty chunk stops here, since a packet with neither data nor size tells libavcodec that
    // the stream has ended.
    if (!isOpen() || size == 0) return false;
    // libavcodec copies a packet that owns no buffer, padding included.
    packet_->data = const_cast<std::uint8_t*>(data);
    packet_->size = static_cast<int>(std::min<std::size_t>(size, 0x7FFFFFFF - AV_INPUT_BUFFER_PADDING_SIZE));
    packet_->flags = delta ? 0 : AV_PKT_FLAG_KEY;
    // The position travels as the timestamp and comes back on the picture, where
    // receivedPosition() reads it.
    packet_->pts = position;
    packet_->dts = AV_NOPTS_VALUE;
    const int sent = send(packet_.get(), decodePlace);
    packet_->data = nullptr;
    packet_->size = 0;
    return sent >= 0;
}

void VideoDecompressor::drain() {
    if (isOpen()) send(nullptr, decodePlace);
}

// libavcodec clears the frame before filling it, so an earlier picture that was not held is lost.
// False covers both a decoder that wants more chunks and one that is fully drained.
bool VideoDecompressor::receive() {
    if (!isOpen()) return false;
    AVCodecContext* context = context_;
    AVFrame* frame = received_.get();
    return Plugin::callCodecFunction([context, frame] { return avcodec_receive_frame(context, frame); },
                                     "avcodec_receive_frame", decodePlace, [this] { abandon(); }) >= 0;
}

std::int64_t VideoDecompressor::receivedPosition() const {
    return received_ && received_->pts != AV_NOPTS_VALUE ? received_->pts : -1;
}

void VideoDecompressor::hold() {
    // The move needs an empty target, or the old picture's buffers would leak. It copies no pixels
    // and leaves received_ blank, so receivedPosition() must be asked before hold(): afterwards it
    // gives -1.
    av_frame_unref(held_.get());
    av_frame_move_ref(held_.get(), received_.get());
}

void VideoDecompressor::writeHeld(std::uint8_t* target, std::size_t pitch) {
    if (held_ && held_->data[0]) {
        converter_.convert(*held_, layout_, target, pitch, width_, height_);
        return;
    }
    // Black: YUY2 black is luma 16 with neutral chroma, BGRA black is opaque.
    const std::uint8_t yuy2[4] = {16, 128, 16, 128};
    const std::uint8_t bgra[4] = {0, 0, 0, 255};
    const std::uint8_t* pattern = layout_ == Ffmpeg::PixelLayout::Yuy2 ? yuy2 : bgra;
    for (int y = 0; y < height_; ++y)
        for (std::size_t x = 0; x < pitch; ++x) target[static_cast<std::size_t>(y) * pitch + x] = pattern[x % 4];
}

void VideoDecompressor::dropHeld() {
    if (held_) av_frame_unref(held_.get());
}

// The flush also ends the draining state, after which the decoder accepts chunks again.
void VideoDecompressor::restart() {
    if (!isOpen()) return;
    AVCodecContext* context = context_;
    Plugin::callCodecFunction([context] { avcodec_flush_buffers(context); }, "avcodec_flush_buffers", decodePlace,
                              [this] { abandon(); });
}

void VideoDecompressor::abandon() { context_ = nullptr; }

// sourceFormat stays, because begin() calls this before reading it. The held picture goes, so
// writeHeld() would then write black.
void VideoDecompressor::close() {
    if (context_) avcodec_free_context(&context_);
    context_ = nullptr;
    received_.reset();
    held_.reset();
    packet_.reset();
}

} // namespace Media
