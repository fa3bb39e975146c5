#pragma once
// Audio inside the program is planar 32-bit float: readers hand in interleaved raw blocks, which
// become planar blocks as they enter the audio cache; the render mixes planar float; the output job
// turns planar float back into interleaved samples for a saver.
//
// Every array's capacity is its byte size rounded up to 32, so planar arrays always hold whole
// groups of 8 samples: the sample loops run over whole groups, and the spare samples of the last
// group carry no meaning. The conversions take no lock.
#include "foundation/aligned_buffer.h"

#include <cstdint>
#include <vector>

namespace Media {

// WAVE format tags of raw audio.
namespace AudioFormat {
inline constexpr int Pcm = 1;
inline constexpr int IeeeFloat = 3;
} // namespace AudioFormat

class RawAudioBuffer;

// Planar float audio of one or two channels. A stereo buffer keeps the right channel in the first
// array and the left channel in the second; a mono buffer has only the first array, which then
// stands for both channels. Values are nominally in [-1, 1] and never clamped here.
class AudioBuffer {
public:
    // An empty stereo buffer.
    AudioBuffer() = default;
    virtual ~AudioBuffer() = default;
    AudioBuffer(AudioBuffer&&) noexcept = default;
    AudioBuffer& operator=(AudioBuffer&&) noexcept = default;

    // Stores both counts and grows the arrays; channel count 2 keeps two arrays, any other count
    // frees the second. Samples are not cleared and are undefined after a reallocation. A size
    // beyond 32 bits raises the out-of-memory error.
    void resize(int sampleCount, int channelCount);
    // Sets every sample of every present channel to 0.
    void clear();
    // Sets the samples from index to the end to 0; nothing when index >= the sample count.
    void clearFrom(int index);

    // Channel 0 is the left, 1 the right; a mono buffer answers its one array for both.
    float* getChannelBuffer(int channel) {
        return reinterpret_cast<float*>((channel == 1 || channelCount_ != 2 ? first_ : second_).data());
    }
    const float* getChannelBuffer(int channel) const {
        return const_cast<AudioBuffer*>(this)->getChannelBuffer(channel);
    }
    int getChannelCount() const { return channelCount_; }
    int getSampleCount() const { return sampleCount_; }
    // The storage in field order: 0 the first array (right or mono), 1 the second (left or empty).
    const System::AlignedBuffer& getArray(int index) const { return index == 0 ? first_ : second_; }

    // Writes the samples interleaved in the target's format (channels, tag and bits: 2/PCM/16,
    // 2/float/32 or 1/float/32, the last the plain sum left + right) and sets its sample count
    // and used size (sample count x block alignment). Any other target raises "audio format not
    // supported." and is left as it was.
    void convertTo(RawAudioBuffer& target) const;

    // Analyses (media/audio_analysis.cpp), over 2048-sample windows read periodically. The band
    // spectrum: min(bands, 1024) levels of 0..32767 on a bent logarithmic scale, lowest first;
    // nothing for 0 or fewer bands. The magnitude spectrum of the mono mix: 1024 levels, bin 0
    // first, those of the last window.
    std::vector<float> getSpectrum(int bands) const;
    std::vector<float> getFourier() const;

private:
    System::AlignedBuffer first_;
    System::AlignedBuffer second_;
    int channelCount_ = 2;
    int sampleCount_ = 0;
};

class RawAudioBlockBuffer;

// The planar form of one raw block, the value type of the audio cache; always held through a
// shared handle.
class AudioBlockBuffer : public AudioBuffer {
public:
    // Float stereo and mono, 16- and 24-bit PCM stereo and mono; integer mono becomes two equal
    // channels, float mono stays mono. The sample count follows from the raw block's used size
    // (a trailing partial frame is ignored). Anything else raises "invalid convert audio format.".
    explicit AudioBlockBuffer(const RawAudioBlockBuffer& raw);
};

// One block of interleaved little-endian samples as a reader delivers it; left before right.
class RawAudioBlockBuffer {
public:
    // Sets the sample count and sizes the data for it in the current format (bits and channels):
    // capacity rounded up to 32 bytes, used size exact. A size beyond 32 bits raises the
    // out-of-memory error and changes nothing.
    void resize(int newSampleCount);
    // Fills the used bytes with silence, so that whatever a reader cannot fill stays silent.
    void clear();

    System::AlignedBuffer data; // used size = samples x (bits / 8) x channels
    int format = AudioFormat::Pcm;
    int sampleCount = 0; // per channel
    int bits = 16;
    int channels = 2;
};

// Interleaved output samples for a saver. The creator sets the format; convertTo fills the data.
class RawAudioBuffer {
public:
    System::AlignedBuffer data;
    int sampleCount = 0; // per channel, written by the conversion
    int blockAlign = 4; // bytes per frame
    int format = AudioFormat::Pcm;
    int bits = 16;
    int channels = 2;
};

} // namespace Media
