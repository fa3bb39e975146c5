#pragma once
// The waveform table of a media file, and the transform behind the two spectra of
// Media::AudioBuffer (getSpectrum, getFourier). Everything runs on the calling thread and takes no
// lock.
#include "foundation/aligned_buffer.h"

#include <cstdint>
#include <memory>

namespace Media {

class AudioBuffer;

// 128 (minimum, maximum) byte pairs per audio block; a byte v stands for the level v / 128 - 1.
// Point p of block b is at byte (b x 128 + p) x 2. Held through shared handles.
class WaveformBuffer {
public:
    static constexpr int pointsPerBlock = 128;
    // The most blocks whose table fits the 32-bit buffer.
    static constexpr std::int64_t maxBlocks = 0xFFFFFFE0u / (pointsPerBlock * 2);

    // A table of `blocks` blocks, every point (0, 0); blocks must lie within 0 .. maxBlocks.
    explicit WaveformBuffer(std::int64_t blocks);

    // Fills the 128 points of block `index` from the block (both channels; none: 256 zero bytes).
    // An index outside the table changes nothing.
    void setBlock(const AudioBuffer* block, std::int64_t index);

    int getPointCount() const { return pointCount_; }
    std::uint32_t getByteSize() const { return data_.size(); }
    const std::uint8_t* getData() const { return data_.data(); }

private:
    System::AlignedBuffer data_;
    int pointCount_ = 0;
};

// The squared magnitudes |X[k]|^2, k = 0..1023, of the unnormalised 2048-point transform of x
// (2048 samples). For benches and tests; the spectra call it per window.
void powerSpectrum2048(const float* x, float* power);

} // namespace Media
