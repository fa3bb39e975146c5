#include "platform/media/ffmpeg_objects.h"

#include "platform/media/ffmpeg_error.h"

namespace Ffmpeg {

Frame makeFrame(std::string_view place) {
    Frame frame(av_frame_alloc());
    if (!frame) throw buildError("av_frame_alloc", place, AVERROR(ENOMEM));
    return frame;
}

Packet makePacket(std::string_view place) {
    Packet packet(av_packet_alloc());
    if (!packet) throw buildError("av_packet_alloc", place, AVERROR(ENOMEM));
    return packet;
}

FormatContext openInput(const std::string& path, std::string_view place) {
    AVFormatContext* opened = nullptr;
    // On failure avformat_open_input frees what it allocated and leaves the pointer null.
    check(avformat_open_input(&opened, path.c_str(), nullptr, nullptr), "avformat_open_input", place);
    FormatContext context(opened);
    check(avformat_find_stream_info(context.get(), nullptr), "avformat_find_stream_info", place);
    return context;
}

CodecContext openDecoder(const AVStream& stream, std::string_view place, int flags2) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) return {};
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context) throw buildError("avcodec_alloc_context3", place, AVERROR(ENOMEM));
    check(avcodec_parameters_to_context(context.get(), stream.codecpar), "avcodec_parameters_to_context", place);
    context->pkt_timebase = stream.time_base;
    context->thread_count = 0; // as many as the machine has
    context->flags2 |= flags2;
    check(avcodec_open2(context.get(), codec, nullptr), "avcodec_open2", place);
    return context;
}

} // namespace Ffmpeg
