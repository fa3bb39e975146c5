/*
 * Finds a decoder in two steps: the RIFF table gives a codec id, and libavcodec gives the decoder
 * for that id. Either step may find nothing, and the answer is then null.
 */
#include "platform/media/codec_tags.h"

#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
}

namespace Ffmpeg {
namespace {

// The second slot stays null: av_codec_get_id walks the list until it meets a null pointer.
struct TagTables {
    const AVCodecTag* video[2] = {nullptr, nullptr};
    const AVCodecTag* audio[2] = {nullptr, nullptr};
};

// Readers open on several threads: the tables are fetched once, then only read.
const TagTables& tagTables() {
    static TagTables tables;
    static std::once_flag once;
    std::call_once(once, [] {
        tables.video[0] = avformat_get_riff_video_tags();
        tables.audio[0] = avformat_get_riff_audio_tags();
    });
    return tables;
}

const AVCodec* decoderFor(const AVCodecTag* const* tables, std::uint32_t code) {
    const AVCodecID id = av_codec_get_id(tables, code);
    return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
}

} // namespace

const AVCodec* videoDecoderForFourCC(std::uint32_t code) {
    return code ? decoderFor(tagTables().video, code) : nullptr;
}

const AVCodec* audioDecoderForTag(std::uint32_t tag) { return decoderFor(tagTables().audio, tag); }

} // namespace Ffmpeg
