// The FFmpeg calls of the program, each opening its library on first use. FFmpeg's libraries bring
// about a hundred shared libraries (codecs, network, hardware decoding) that the dynamic loader
// would otherwise map and relocate before the window can appear, although most sessions open their
// first media file well after start-up. The program links these definitions instead of the
// libraries; a test program that links a library too still reaches the same functions.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <dlfcn.h>

namespace {

#define LUMORA_SONAME(name, major) "lib" #name ".so." AV_STRINGIFY(major)

struct Library {
    const char* soname;
    std::atomic<void*> handle{nullptr};
};

Library avutil{LUMORA_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR)};
Library avcodec{LUMORA_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR)};
Library avformat{LUMORA_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR)};
Library swscale{LUMORA_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR)};
Library swresample{LUMORA_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR)};

// Guards the opening and the log callback waiting for libavutil.
std::mutex openMutex;
using LogCallback = void (*)(void*, int, const char*, va_list);
LogCallback pendingLogCallback = nullptr;
bool logCallbackPending = false;

[[noreturn]] void missing(const char* what, const char* name) {
    // As the dynamic loader would have ended the program at start: nothing can go on without it.
    std::fprintf(stderr, "lumora2: cannot load %s: %s\n", name, what);
    std::abort();
}

void* openLocked(Library& library) {
    if (void* handle = library.handle.load(std::memory_order_relaxed)) return handle;
    void* handle = ::dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = ::dlerror();
        missing(text ? text : "dlopen failed", library.soname);
    }
    if (&library == &avutil && logCallbackPending) {
        // The callback installed before the library was there takes effect before any use of it.
        auto set = reinterpret_cast<void (*)(LogCallback)>(::dlsym(handle, "av_log_set_callback"));
        if (!set) missing("no av_log_set_callback", library.soname);
        set(pendingLogCallback);
        logCallbackPending = false;
    }
    library.handle.store(handle, std::memory_order_release);
    return handle;
}

void* open(Library& library) {
    if (void* handle = library.handle.load(std::memory_order_acquire)) return handle;
    // All five open together at the first call, libavutil first so that a pending log callback is
    // in place: a later first use of one of them (a scaler for the first odd frame) could come when
    // the process has no file handle left to open it with.
    const std::lock_guard lock(openMutex);
    for (Library* each : {&avutil, &avcodec, &avformat, &swscale, &swresample}) openLocked(*each);
    return library.handle.load(std::memory_order_relaxed);
}

void* resolve(Library& library, const char* name) {
    void* symbol = ::dlsym(open(library), name);
    if (!symbol) missing(name, library.soname);
    return symbol;
}

} // namespace

// Each definition looks its function up once and calls it from then on.
#define LUMORA_FORWARD(library, result, name, parameters, arguments)                                                   \
    result name parameters {                                                                                           \
        static const auto real = reinterpret_cast<decltype(&::name)>(resolve(library, #name));                         \
        return real arguments;                                                                                         \
    }

// The declarations some of these carry are deprecated; the definitions only pass the calls on.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

extern "C" {

// libavutil
LUMORA_FORWARD(avutil, int, av_channel_layout_compare, (const AVChannelLayout* a, const AVChannelLayout* b), (a, b))
LUMORA_FORWARD(avutil, int, av_channel_layout_copy, (AVChannelLayout * to, const AVChannelLayout* from), (to, from))
LUMORA_FORWARD(avutil, void, av_channel_layout_default, (AVChannelLayout * layout, int channels), (layout, channels))
LUMORA_FORWARD(avutil, void, av_channel_layout_uninit, (AVChannelLayout * layout), (layout))
LUMORA_FORWARD(avutil, AVFrame*, av_frame_alloc, (void), ())
LUMORA_FORWARD(avutil, void, av_frame_free, (AVFrame * *frame), (frame))
LUMORA_FORWARD(avutil, void, av_frame_move_ref, (AVFrame * to, AVFrame* from), (to, from))
LUMORA_FORWARD(avutil, void, av_frame_unref, (AVFrame * frame), (frame))
LUMORA_FORWARD(avutil, void, av_log_default_callback, (void* object, int level, const char* format, va_list list),
               (object, level, format, list))
LUMORA_FORWARD(avutil, int, av_log_format_line2,
               (void* object, int level, const char* format, va_list list, char* line, int size, int* prefix),
               (object, level, format, list, line, size, prefix))
LUMORA_FORWARD(avutil, int, av_log_get_level, (void), ())
LUMORA_FORWARD(avutil, void*, av_mallocz, (size_t size), (size))
LUMORA_FORWARD(avutil, const AVPixFmtDescriptor*, av_pix_fmt_desc_get, (enum AVPixelFormat format), (format))
LUMORA_FORWARD(avutil, int64_t, av_rescale_q, (int64_t value, AVRational from, AVRational to), (value, from, to))
LUMORA_FORWARD(avutil, int, av_strerror, (int error, char* text, size_t size), (error, text, size))

void av_log(void* object, int level, const char* format, ...) {
    static const auto real = reinterpret_cast<decltype(&::av_vlog)>(resolve(avutil, "av_vlog"));
    va_list list;
    va_start(list, format);
    real(object, level, format, list);
    va_end(list);
}
LUMORA_FORWARD(avutil, double, av_display_rotation_get, (const int32_t matrix[9]), (matrix))

// Installed at start-up, long before FFmpeg is needed: kept until libavutil is opened, unless a
// program that links the library itself has it already.
void av_log_set_callback(LogCallback callback) {
    {
        const std::lock_guard lock(openMutex);
        if (!avutil.handle.load(std::memory_order_relaxed)) {
            if (void* loaded = ::dlopen(avutil.soname, RTLD_NOW | RTLD_NOLOAD)) {
                avutil.handle.store(loaded, std::memory_order_release);
            } else {
                pendingLogCallback = callback;
                logCallbackPending = true;
                return;
            }
        }
    }
    static const auto real = reinterpret_cast<void (*)(LogCallback)>(resolve(avutil, "av_log_set_callback"));
    real(callback);
}

// libavcodec
LUMORA_FORWARD(avcodec, int, av_get_audio_frame_duration, (AVCodecContext * context, int bytes), (context, bytes))
LUMORA_FORWARD(avcodec, AVPacket*, av_packet_alloc, (void), ())
LUMORA_FORWARD(avcodec, void, av_packet_free, (AVPacket * *packet), (packet))
LUMORA_FORWARD(avcodec, uint8_t*, av_packet_get_side_data,
               (const AVPacket* packet, enum AVPacketSideDataType type, size_t* size), (packet, type, size))
LUMORA_FORWARD(avcodec, void, av_packet_unref, (AVPacket * packet), (packet))
LUMORA_FORWARD(avcodec, void, av_parser_close, (AVCodecParserContext * parser), (parser))
LUMORA_FORWARD(avcodec, AVCodecParserContext*, av_parser_init, (int codec), (codec))
LUMORA_FORWARD(avcodec, int, av_parser_parse2,
               (AVCodecParserContext * parser, AVCodecContext* context, uint8_t** out, int* outSize, const uint8_t* in,
                int inSize, int64_t pts, int64_t dts, int64_t position),
               (parser, context, out, outSize, in, inSize, pts, dts, position))
LUMORA_FORWARD(avcodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
LUMORA_FORWARD(avcodec, const AVCodecDescriptor*, avcodec_descriptor_get, (enum AVCodecID id), (id))
LUMORA_FORWARD(avcodec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))
LUMORA_FORWARD(avcodec, void, avcodec_flush_buffers, (AVCodecContext * context), (context))
LUMORA_FORWARD(avcodec, void, avcodec_free_context, (AVCodecContext * *context), (context))
LUMORA_FORWARD(avcodec, int, avcodec_open2, (AVCodecContext * context, const AVCodec* codec, AVDictionary** options),
               (context, codec, options))
LUMORA_FORWARD(avcodec, int, avcodec_parameters_to_context,
               (AVCodecContext * context, const AVCodecParameters* parameters), (context, parameters))
LUMORA_FORWARD(avcodec, int, avcodec_receive_frame, (AVCodecContext * context, AVFrame* frame), (context, frame))
LUMORA_FORWARD(avcodec, int, avcodec_send_packet, (AVCodecContext * context, const AVPacket* packet), (context, packet))

// libavformat
LUMORA_FORWARD(avformat, enum AVCodecID, av_codec_get_id, (const struct AVCodecTag* const* tags, unsigned int tag),
               (tags, tag))
LUMORA_FORWARD(avformat, int, av_read_frame, (AVFormatContext * context, AVPacket* packet), (context, packet))
LUMORA_FORWARD(avformat, int, av_seek_frame, (AVFormatContext * context, int stream, int64_t time, int flags),
               (context, stream, time, flags))
LUMORA_FORWARD(avformat, void, avformat_close_input, (AVFormatContext * *context), (context))
LUMORA_FORWARD(avformat, int, avformat_find_stream_info, (AVFormatContext * context, AVDictionary** options),
               (context, options))
LUMORA_FORWARD(avformat, const struct AVCodecTag*, avformat_get_riff_audio_tags, (void), ())
LUMORA_FORWARD(avformat, const struct AVCodecTag*, avformat_get_riff_video_tags, (void), ())
LUMORA_FORWARD(avformat, const AVIndexEntry*, avformat_index_get_entry_from_timestamp,
               (AVStream * stream, int64_t time, int flags), (stream, time, flags))
LUMORA_FORWARD(avformat, int, avformat_open_input,
               (AVFormatContext * *context, const char* url, const AVInputFormat* format, AVDictionary** options),
               (context, url, format, options))
LUMORA_FORWARD(avformat, uint8_t*, av_stream_get_side_data,
               (const AVStream* stream, enum AVPacketSideDataType type, size_t* size), (stream, type, size))
LUMORA_FORWARD(avformat, int, avio_feof, (AVIOContext * context), (context))

// libswresample
LUMORA_FORWARD(swresample, int, swr_alloc_set_opts2,
               (struct SwrContext * *context, AVChannelLayout* outLayout, enum AVSampleFormat outFormat, int outRate,
                AVChannelLayout* inLayout, enum AVSampleFormat inFormat, int inRate, int logOffset, void* logContext),
               (context, outLayout, outFormat, outRate, inLayout, inFormat, inRate, logOffset, logContext))
LUMORA_FORWARD(swresample, int, swr_convert,
               (struct SwrContext * context, uint8_t** out, int outCount, const uint8_t** in, int inCount),
               (context, out, outCount, in, inCount))
LUMORA_FORWARD(swresample, void, swr_free, (struct SwrContext * *context), (context))
LUMORA_FORWARD(swresample, int, swr_get_out_samples, (struct SwrContext * context, int samples), (context, samples))
LUMORA_FORWARD(swresample, int, swr_init, (struct SwrContext * context), (context))

// libswscale
LUMORA_FORWARD(swscale, void, sws_freeContext, (struct SwsContext * context), (context))
LUMORA_FORWARD(swscale, struct SwsContext*, sws_getCachedContext,
               (struct SwsContext * context, int inWidth, int inHeight, enum AVPixelFormat inFormat, int outWidth,
                int outHeight, enum AVPixelFormat outFormat, int flags, SwsFilter* inFilter, SwsFilter* outFilter,
                const double* parameters),
               (context, inWidth, inHeight, inFormat, outWidth, outHeight, outFormat, flags, inFilter, outFilter,
                parameters))
LUMORA_FORWARD(swscale, int, sws_isSupportedInput, (enum AVPixelFormat format), (format))
LUMORA_FORWARD(swscale, int, sws_scale,
               (struct SwsContext * context, const uint8_t* const in[], const int inStride[], int top, int height,
                uint8_t* const out[], const int outStride[]),
               (context, in, inStride, top, height, out, outStride))

} // extern "C"
