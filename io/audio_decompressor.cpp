/*
 * Turns the stored bytes of a compressed WAVE stream into 16-bit PCM with libavcodec, between two
 * buffers of fixed size. Opening reads the format header, finds the decoder and settles how bytes
 * are cut into packets. Decoding then moves data from the source buffer through packet, frame and
 * resampler into the output buffer. When a frame does not fit, it stays pending and the caller
 * must take decoded bytes before decoding again. A fault inside the codec drops the context, after
 * which the object counts as closed.
 */
#include "io/audio_decompressor.h"

#include "foundation/exception.h"
#include "foundation/plugin_guard.h"
#include "platform/media/codec_tags.h"
#include "platform/media/ffmpeg_error.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

namespace Media {
namespace {

constexpr const char* openPlace = "Media::AudioDecompressor::open";
constexpr const char* decodePlace = "Media::AudioDecompressor::decode";
constexpr std::size_t waveHeaderSize = 16; // up to wBitsPerSample
constexpr std::size_t waveExtendedSize = 18; // with cbSize
// Codecs that code each sample on its own (PCM, mu-law, A-law) take runs of whole blocks of about
// this size rather than packets of one sample frame.
constexpr std::uint32_t sampleRunBytes = 4096;

// Joins two bytes with the low one first, whatever the alignment. The cast to an unsigned byte
// keeps values from 0x80 up from being sign-extended. The caller must have checked the length.
std::uint16_t little16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1])
                                                                                 << 8);
}
// The bytes 44 AC 00 00 give 0x0000AC44, which is 44100.
std::uint32_t little32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(little16(bytes, at)) | static_cast<std::uint32_t>(little16(bytes, at + 2)) << 16;
}

// Leans on the order of libavcodec's ids, where the PCM codecs open the audio range and the ADPCM
// ones follow.
bool codesSamplesAlone(AVCodecID id) { return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT; }

// Needs at least the 16 header bytes. An extensible header too short to hold its sub-format
// answers 0xFFFE itself.
int storedTag(const std::string& format) {
    constexpr unsigned extensibleTag = 0xFFFE;
    const unsigned tag = little16(format, 0);
    // The extensible layout names its codec by the first two bytes of its sub-format.
    if (tag == extensibleTag && format.size() >= 40 && little16(format, 16) >= 22) return little16(format, 24);
    return static_cast<int>(tag);
}

} // namespace

AudioDecompressor::AudioDecompressor() = default;

AudioDecompressor::~AudioDecompressor() { close(); }

// context_ stays null until the format checks have passed, so each false answer leaves isOpen()
// false.
bool AudioDecompressor::open() {
    close();
    if (sourceFormat.size() < waveHeaderSize) return false;
    const std::uint16_t channels = little16(sourceFormat, 2);
    const std::uint32_t rate = little32(sourceFormat, 4);
    const std::uint16_t blockAlign = little16(sourceFormat, 12);
    blockAlign_ = blockAlign;
    // Filled before the checks below, so it is set even when the open then fails on them. Stereo
    // at 44100 gives blocks of 4 bytes and 176400 bytes per second.
    outputFormat = {
        1, channels, rate, static_cast<std::uint32_t>(channels * 2) * rate, static_cast<std::uint16_t>(channels * 2),
        16};
    // Block size and channel count are divisors later on, so zero must stop here.
    if (channels == 0 || rate == 0 || blockAlign == 0) return false;
    const AVCodec* codec = Ffmpeg::audioDecoderForTag(static_cast<std::uint32_t>(storedTag(sourceFormat)));
    if (!codec) return false;

    Ffmpeg::CodecContext context(avcodec_alloc_context3(codec));
    if (!context) throw Ffmpeg::buildError("avcodec_alloc_context3", openPlace, AVERROR(ENOMEM));
    context->sample_rate = static_cast<int>(rate);
    av_channel_layout_default(&context->ch_layout, channels);
    context->block_align = blockAlign;
    // The header states bytes per second and the codec wants bits: 16000 becomes 128000.
    context->bit_rate = static_cast<std::int64_t>(little32(sourceFormat, 8)) * 8;
    context->bits_per_coded_sample = little16(sourceFormat, 14);
    // The tag as stored, which stays 0xFFFE for an extensible format although the decoder was
    // found by its sub-format.
    context->codec_tag = little16(sourceFormat, 0);
    // The codec's bytes after the header, as many as cbSize says and the chunk holds.
    if (sourceFormat.size() > waveExtendedSize) {
        // With 30 bytes stored, a cbSize of 50 still gives only the 12 bytes that follow the
        // header.
        const std::size_t extra =
            std::min<std::size_t>(little16(sourceFormat, 16), sourceFormat.size() - waveExtendedSize);
        if (extra > 0) {
            // libavcodec may read past the end of the extra data, hence the zeroed padding. It
            // must come from FFmpeg's allocator because the context frees it.
            context->extradata = static_cast<std::uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!context->extradata) throw Ffmpeg::buildError("av_mallocz", openPlace, AVERROR(ENOMEM));
            std::memcpy(context->extradata, sourceFormat.data() + waveExtendedSize, extra);
            context->extradata_size = static_cast<int>(extra);
        }
    }
    context->thread_count = 1; // the guard covers the calling thread only
    AVCodecContext* opening = context.get();
    if (Plugin::callCodecFunction([opening, codec] { return avcodec_open2(opening, codec, nullptr); }, "avcodec_open2",
                                  openPlace) < 0)
        return false;

    // MPEG audio frames differ in length and need not start where a block does, so the parser
    // finds their borders. samplesPerBlock_ keeps the 0 that close() gave it.
    if (codec->id == AV_CODEC_ID_MP3 || codec->id == AV_CODEC_ID_MP2 || codec->id == AV_CODEC_ID_MP1) {
        parser_ = av_parser_init(codec->id);
        if (!parser_) return false;
    } else {
        // Asks how many samples a packet of exactly one block holds; zero or less means that
        // libavcodec cannot tell.
        samplesPerBlock_ = av_get_audio_frame_duration(opening, blockAlign);
        // ADPCM formats also state it after cbSize.
        if (samplesPerBlock_ <= 0 && sourceFormat.size() >= waveExtendedSize + 2 && little16(sourceFormat, 16) >= 2)
            samplesPerBlock_ = little16(sourceFormat, waveExtendedSize);
        // No codec codes a sample in less than a bit: a larger count is no format to go by.
        if (samplesPerBlock_ <= 0 || samplesPerBlock_ > 8 * blockAlign) return false;
        piece_ = blockAlign;
        // Rounds the run down to whole blocks, but never below one: blocks of 4 bytes give 4096,
        // blocks of 6 give 682 * 6 = 4092, and a block above 4096 is taken alone.
        if (codesSamplesAlone(codec->id)) piece_ = std::max<std::uint32_t>(1, sampleRunBytes / blockAlign) * blockAlign;
    }
    // From here the raw member owns the context, and close() has to free it.
    context_ = context.release();
    packet_ = Ffmpeg::makePacket(openPlace);
    frame_ = Ffmpeg::makeFrame(openPlace);
    // Two seconds of output each; never grown while decoding.
    source_.assign(static_cast<std::size_t>(outputFormat.avgBytesPerSec) * 2, 0);
    output_.assign(static_cast<std::size_t>(outputFormat.avgBytesPerSec) * 2, 0);
    waiting_ = decodedBegin_ = decodedEnd_ = 0;
    return true;
}

void AudioDecompressor::insertSourceData(System::Handle& file, std::uint32_t n) {
    // The sum is taken in 64 bits so that a large n cannot wrap round and pass. The check comes
    // before the read, so a refusal leaves the file position and the waiting bytes as they were.
    if (static_cast<std::uint64_t>(waiting_) + n > source_.size())
        throw System::buildMessageException("Media::AudioDecompressor::insertSourceData", "not enough source buffer.");
    System::File::readBlock(file, source_.data() + waiting_, n);
    waiting_ += n;
}

// Older audio goes first to keep the order of time: the pending frame, then frames still inside
// the decoder, then new packets.
void AudioDecompressor::decode() {
    if (!isOpen()) return;
    // Decoded bytes not taken yet move to the front; new ones follow them.
    if (decodedBegin_ > 0) {
        // The ranges can overlap, hence memmove. With 1000 to 5000 untaken, the 4000 bytes go to
        // the front and new frames start at 4000.
        std::memmove(output_.data(), output_.data() + decodedBegin_, decodedEnd_ - decodedBegin_);
        decodedEnd_ -= decodedBegin_;
        decodedBegin_ = 0;
    }
    // While the old frame does not fit, no source byte is used.
    if (framePending_ && !convertFrame()) return;
    if (!receiveFrames()) return;
    std::uint32_t used = 0;
    while (used < waiting_) {
        if (parser_) {
            std::uint8_t* data = nullptr;
            int size = 0;
            AVCodecParserContext* parser = parser_;
            AVCodecContext* context = context_;
            const std::uint8_t* from = source_.data() + used;
            const int length = static_cast<int>(waiting_ - used);
            const int consumed = Plugin::callCodecFunction(
                [parser, context, &data, &size, from, length] {
                    return av_parser_parse2(parser, context, &data, &size, from, length, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                                            0);
                },
                "av_parser_parse2", decodePlace, [this] { abandon(); });
            // The parser keeps bytes of an unfinished packet itself, so they count as used even
            // when no packet came out.
            used += static_cast<std::uint32_t>(std::max(consumed, 0));
            // The packet may lie in the parser's own memory, which holds only until the next
            // parse, so it is sent at once.
            if (size > 0 && !decodePacket(data, size)) break;
            // Neither a byte used nor a packet made: going on would loop for ever.
            if (consumed <= 0 && size <= 0) break;
        } else {
            // A partial block waits for the rest of it.
            const std::uint32_t size = std::min(piece_, (waiting_ - used) / blockAlign_ * blockAlign_);
            // With blocks of 4 bytes, a piece of 4096 and 5001 bytes waiting, the packets are 4096
            // and 904 bytes and the last byte stays.
            if (size == 0) break;
            // Counted before sending, because false from decodePacket means that the output is
            // full, not that the packet was refused; it must not be sent twice.
            used += size;
            if (!decodePacket(source_.data() + used - size, static_cast<int>(size))) break;
        }
    }
    // The unused rest moves to the front, where insertSourceData appends to it.
    std::memmove(source_.data(), source_.data() + used, waiting_ - used);
    waiting_ -= used;
}

bool AudioDecompressor::decodePacket(const std::uint8_t* data, int size) {
    packet_->data = const_cast<std::uint8_t*>(data);
    packet_->size = size;
    AVCodecContext* context = context_;
    const AVPacket* packet = packet_.get();
    const int sent = Plugin::callCodecFunction([context, packet] { return avcodec_send_packet(context, packet); },
                                               "avcodec_send_packet", decodePlace, [this] { abandon(); });
    // The packet only borrowed the caller's bytes, so it must not keep pointing at them.
    packet_->data = nullptr;
    packet_->size = 0;
    // A damaged packet is left out: its time stays silent, the packets after it still play.
    if (sent < 0 && sent != AVERROR_INVALIDDATA) throw Ffmpeg::buildError("avcodec_send_packet", decodePlace, sent);
    return receiveFrames();
}

// One packet may give several frames or none, so it asks until the decoder wants more input.
bool AudioDecompressor::receiveFrames() {
    for (;;) {
        AVCodecContext* context = context_;
        AVFrame* frame = frame_.get();
        const int received =
            Plugin::callCodecFunction([context, frame] { return avcodec_receive_frame(context, frame); },
                                      "avcodec_receive_frame", decodePlace, [this] { abandon(); });
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
        if (received == AVERROR_INVALIDDATA) continue;
        if (received < 0) throw Ffmpeg::buildError("avcodec_receive_frame", decodePlace, received);
        // Set before converting, so that a frame without room is found again by the next decode().
        framePending_ = true;
        if (!convertFrame()) return false;
    }
}

// Converts the pending frame into the output when it fits; false (the frame kept) when not.
bool AudioDecompressor::convertFrame() {
    AVFrame& frame = *frame_;
    const std::uint32_t frameBlock = outputFormat.blockAlign;
    const std::uint64_t bytes = static_cast<std::uint64_t>(std::max(frame.nb_samples, 0)) * frameBlock;
    // A frame larger than the whole buffer is cut rather than kept waiting for ever.
    if (decodedEnd_ + bytes > output_.size() && decodedEnd_ > 0) return false;
    // The resampler is built for one input layout, format and rate, and is made anew when a frame
    // differs from the last in any of them.
    if (frame.format != resamplerFormat_ || frame.sample_rate != resamplerRate_ ||
        av_channel_layout_compare(&frame.ch_layout, &resamplerInput_) != 0 || !resampler_) {
        AVChannelLayout outputLayout{};
        av_channel_layout_default(&outputLayout, outputFormat.channels);
        SwrContext* created = nullptr;
        // Both sides get the frame's own rate, so only the sample format and the channel layout
        // are converted.
        int result =
            swr_alloc_set_opts2(&created, &outputLayout, AV_SAMPLE_FMT_S16, frame.sample_rate, &frame.ch_layout,
                                static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outputLayout);
        // Handed over before the result is checked, so that the object has an owner on the failing
        // path too.
        resampler_.reset(created);
        if (result >= 0) result = swr_init(created);
        if (result < 0) {
            resampler_.reset();
            throw Ffmpeg::buildError("swr_init", decodePlace, result);
        }
        av_channel_layout_uninit(&resamplerInput_);
        av_channel_layout_copy(&resamplerInput_, &frame.ch_layout);
        resamplerFormat_ = frame.format;
        resamplerRate_ = frame.sample_rate;
    }
    // Room in samples per channel. The limit matters only for a frame larger than the whole, empty
    // buffer, as a smaller one without room has already returned above.
    const auto room = static_cast<int>((output_.size() - decodedEnd_) / frameBlock);
    std::uint8_t* target = output_.data() + decodedEnd_;
    const int converted = swr_convert(resampler_.get(), &target, std::min(room, frame.nb_samples),
                                      const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    // Released before the error check, so a frame that fails to convert is not tried again.
    av_frame_unref(&frame);
    framePending_ = false;
    if (converted < 0) throw Ffmpeg::buildError("swr_convert", decodePlace, converted);
    auto added = static_cast<std::uint32_t>(converted) * frameBlock;
    if (skip_ > 0) {
        // The drop can span frames: with skip_ at 5000 and frames of 4608 bytes, the first goes
        // entirely, then 392 bytes of the second, leaving 4216.
        const auto dropped = static_cast<std::uint32_t>(std::min<std::uint64_t>(skip_, added));
        std::memmove(target, target + dropped, added - dropped);
        added -= dropped;
        skip_ -= dropped;
    }
    decodedEnd_ += added;
    return true;
}

std::uint32_t AudioDecompressor::takeDecodedData(void* destination, std::uint32_t wanted) {
    // May be less than wanted, or 0 when nothing is decoded. The space taken is free for new
    // frames only after the next decode() has moved the rest forward.
    const std::uint32_t count = std::min(decodedEnd_ - decodedBegin_, wanted);
    std::memcpy(destination, output_.data() + decodedBegin_, count);
    decodedBegin_ += count;
    return count;
}

void AudioDecompressor::clearSourceData() {
    waiting_ = decodedBegin_ = decodedEnd_ = 0;
    // The skip is cleared too, so skipDecodedData must be called after this and not before.
    skip_ = 0;
    framePending_ = false;
    if (!isOpen()) return;
    av_frame_unref(frame_.get());
    AVCodecContext* context = context_;
    // Codecs carry state from packet to packet; without the flush, audio from the old position
    // would leak into the new one.
    Plugin::callCodecFunction([context] { avcodec_flush_buffers(context); }, "avcodec_flush_buffers", decodePlace,
                              [this] { abandon(); });
    // The parser keeps the bytes of a packet it has not finished: a fresh one starts clean.
    if (parser_) {
        // The id must be read before the parser that holds it is freed.
        const int id = parser_->parser->codec_ids[0];
        av_parser_close(parser_);
        parser_ = av_parser_init(id);
        // Without a parser, decode() would cut the stream by blocks, for which open() set no piece
        // size in this case; dropping the context stops that.
        if (!parser_) abandon();
    }
}

// With context_ null, isOpen() answers false, decode() returns at once and close() passes over
// both objects.
void AudioDecompressor::abandon() {
    // The codec's state is unknown after a fault: it is neither used nor freed again.
    context_ = nullptr;
    parser_ = nullptr;
}

// Can run repeatedly, as each pointer is cleared once freed. Both formats are kept, so open() can
// start again from the same header.
void AudioDecompressor::close() {
    if (parser_) av_parser_close(parser_);
    parser_ = nullptr;
    if (context_) avcodec_free_context(&context_);
    context_ = nullptr;
    resampler_.reset();
    av_channel_layout_uninit(&resamplerInput_);
    resamplerFormat_ = AV_SAMPLE_FMT_NONE;
    resamplerRate_ = 0;
    frame_.reset();
    packet_.reset();
    framePending_ = false;
    samplesPerBlock_ = 0;
    // An empty source buffer has no room, so inserting bytes while closed throws.
    source_.clear();
    output_.clear();
    waiting_ = decodedBegin_ = decodedEnd_ = 0;
    skip_ = 0;
}

} // namespace Media
