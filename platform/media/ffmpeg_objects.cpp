#include "platform/media/ffmpeg_objects.h"

#include "platform/media/ffmpeg_error.h"

#include <algorithm>
#include <thread>

namespace Ffmpeg {
namespace {

// One more than the cores, as the library's own choice, but at most six: each thread decodes a
// picture of its own and holds its own copy of the decoder's state (about 6 MB a thread at 1080p
// H.264), and a render or a preview takes pictures slower than six threads decode them.
int decoderThreads() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return cores > 1 ? std::min(cores + 1, 6) : 1;
}

} // namespace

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
    context->thread_count = decoderThreads();
    context->flags2 |= flags2;
    check(avcodec_open2(context.get(), codec, nullptr), "avcodec_open2", place);
    return context;
}

} // namespace Ffmpeg
