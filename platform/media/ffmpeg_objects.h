#pragma once
// Owners of the FFmpeg objects: each frees its object with FFmpeg's own release call. The make/open
// functions raise our exception (ffmpeg_error.h) instead of answering null.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace Ffmpeg {

namespace detail {
struct FormatContextDelete {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextDelete {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDelete {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDelete {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerDelete {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct ResamplerDelete {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
} // namespace detail

using FormatContext = std::unique_ptr<AVFormatContext, detail::FormatContextDelete>;
using CodecContext = std::unique_ptr<AVCodecContext, detail::CodecContextDelete>;
using Frame = std::unique_ptr<AVFrame, detail::FrameDelete>;
using Packet = std::unique_ptr<AVPacket, detail::PacketDelete>;
using Scaler = std::unique_ptr<SwsContext, detail::ScalerDelete>;
using Resampler = std::unique_ptr<SwrContext, detail::ResamplerDelete>;

// The frame's duration in its stream's time base; 0 when the decoder does not know it.
inline std::int64_t frameDuration(const AVFrame& frame) {
#if LIBAVUTIL_VERSION_MAJOR >= 58
    return frame.duration;
#else
    return frame.pkt_duration;
#endif
}

Frame makeFrame(std::string_view place);
Packet makePacket(std::string_view place);

// avformat_open_input, then avformat_find_stream_info, on a UTF-8 path.
FormatContext openInput(const std::string& path, std::string_view place);

// A decoder opened for the stream's parameters (several threads where the codec allows), or
// empty when libavcodec has no decoder for the stream's codec. A decoder that refuses to open
// raises.
// `flags2` goes to the context before it opens (AV_CODEC_FLAG2_SKIP_MANUAL, say).
CodecContext openDecoder(const AVStream& stream, std::string_view place, int flags2 = 0);

} // namespace Ffmpeg
