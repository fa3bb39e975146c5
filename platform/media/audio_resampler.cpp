/*
 * Converts decoded frames with one libswresample context that is kept from frame to frame. convert
 * compares each frame's format, rate and layout with the remembered input and calls configure when
 * one differs, then appends the result to the caller's vector. The output rate and channel count
 * stay as the constructor set them.
 */
#include "platform/media/audio_resampler.h"

#include "platform/media/ffmpeg_error.h"

namespace Ffmpeg {
namespace {

constexpr const char* configurePlace = "Ffmpeg::AudioResampler::configure";

// A layout that names its channels; a bare channel count gets FFmpeg's usual layout for that
// count, so that it can be mixed down.
AVChannelLayout namedLayout(const AVChannelLayout& layout) {
    AVChannelLayout named{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&named, layout.nb_channels);
    } else {
        check(av_channel_layout_copy(&named, &layout), "av_channel_layout_copy", configurePlace);
    }
    return named;
}

} // namespace

AudioResampler::AudioResampler(int rate, int sourceChannels)
    : rate_(rate), channels_(deliveredChannels(sourceChannels)) {}

AudioResampler::~AudioResampler() { av_channel_layout_uninit(&inputLayout_); }

void AudioResampler::configure(const AVFrame& frame) {
    AVChannelLayout input = namedLayout(frame.ch_layout);
    AVChannelLayout output{};
    av_channel_layout_default(&output, channels_);
    SwrContext* created = nullptr;
    int result = swr_alloc_set_opts2(&created, &output, AV_SAMPLE_FMT_FLT, rate_, &input,
                                     static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    // Both layouts are released before the first check, and the new context gets its owner, since
    // a check may throw.
    av_channel_layout_uninit(&input);
    av_channel_layout_uninit(&output);
    Resampler resampler(created);
    check(result, "swr_alloc_set_opts2", configurePlace);
    check(swr_init(resampler.get()), "swr_init", configurePlace);
    // Replaced only after swr_init succeeded; until then the former resampler stays in place.
    resampler_ = std::move(resampler);
    av_channel_layout_uninit(&inputLayout_);
    // Keeps the frame's own layout, not the named one: a bare channel count would never compare
    // equal to its named form, and every frame would configure again.
    check(av_channel_layout_copy(&inputLayout_, &frame.ch_layout), "av_channel_layout_copy", configurePlace);
    inputFormat_ = frame.format;
    inputRate_ = frame.sample_rate;
}

int AudioResampler::convert(const AVFrame& frame, std::vector<float>& samples) {
    if (!resampler_ || frame.format != inputFormat_ || frame.sample_rate != inputRate_ ||
        av_channel_layout_compare(&frame.ch_layout, &inputLayout_) != 0)
        configure(frame);
    // An upper bound that includes samples still held in the resampler. With room 1000 in stereo
    // the vector grows by 2000 floats; if 940 are written, the last resize leaves 1880.
    int room = check(swr_get_out_samples(resampler_.get(), frame.nb_samples), "swr_get_out_samples",
                     "Ffmpeg::AudioResampler::convert");
    std::size_t before = samples.size();
    samples.resize(before + static_cast<std::size_t>(room) * channels_);
    auto* out = reinterpret_cast<std::uint8_t*>(samples.data() + before);
    int written = swr_convert(resampler_.get(), &out, room, const_cast<const std::uint8_t**>(frame.extended_data),
                              frame.nb_samples);
    if (written < 0) {
        samples.resize(before);
        throw buildError("swr_convert", "Ffmpeg::AudioResampler::convert", written);
    }
    samples.resize(before + static_cast<std::size_t>(written) * channels_);
    return written;
}

} // namespace Ffmpeg
