#pragma once
// Decoded audio into interleaved 32-bit float samples at one rate: mono stays mono, every other
// layout becomes stereo. More channels are mixed down by libswresample's default matrix (centre
// and surround at -3 dB, not normalised: float keeps what goes past full scale, as in any mix).
// Shared by every reader that decodes with libavcodec.
#include "platform/media/ffmpeg_objects.h"

#include <vector>

namespace Ffmpeg {

class AudioResampler {
public:
    AudioResampler(int rate, int sourceChannels);
    ~AudioResampler();
    AudioResampler(const AudioResampler&) = delete;
    AudioResampler& operator=(const AudioResampler&) = delete;

    // 1 for a mono source, 2 for every other.
    static int deliveredChannels(int sourceChannels) { return sourceChannels == 1 ? 1 : 2; }
    int channels() const { return channels_; }
    int rate() const { return rate_; }

    // Appends the frame's samples to `samples`; answers the sample frames added. A frame whose
    // format, rate or layout differs from the last one sets the resampler up again.
    int convert(const AVFrame& frame, std::vector<float>& samples);

private:
    void configure(const AVFrame& frame);

    Resampler resampler_;
    int rate_;
    int channels_;
    AVChannelLayout inputLayout_{};
    int inputFormat_ = AV_SAMPLE_FMT_NONE;
    int inputRate_ = 0;
};

} // namespace Ffmpeg
