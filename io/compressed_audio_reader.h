#pragma once
// One-second blocks of a compressed sound stream stored in chunks of a file (the audio chunks of
// an AVI file, the data chunk of a WAV file), decoded to 16-bit PCM. Blocks are placed by sample:
// block b starts at sample b x rate, found in the chunk that holds it, inside the chunk at the
// block that holds it; the decoded samples before it are dropped. Reading block b + 1 right after
// block b goes on from where b ended, without a seek.
#include "foundation/file.h"
#include "io/audio_decompressor.h"

#include <cstdint>
#include <vector>

namespace Plugin {

class CompressedAudioReader {
public:
    struct Chunk {
        std::uint64_t offset = 0; // of the stored bytes in the file
        std::uint32_t size = 0;
        std::uint64_t firstSample = 0; // of the stream, where the chunk's data begins
    };

    Media::AudioDecompressor decompressor;
    // In stream order, first samples not decreasing.
    std::vector<Chunk> chunks;
    // Stored bytes per second where a chunk holds packets the codec's parser cuts: a read that
    // starts inside such a chunk begins at the byte of its time.
    std::uint32_t averageBytes = 0;

    // Fills `target` (up to `wanted` bytes) with the block's samples; the part past the stream
    // stays as it is. The caller holds the audio staging mutex.
    void read(System::Handle& file, int block, int rate, std::uint8_t* target, std::uint64_t wanted);

private:
    void seek(std::uint64_t sample);

    int lastBlock_ = -256;
    std::size_t nextChunk_ = 0;
    std::uint64_t nextOffset_ = 0; // inside the next chunk
};

} // namespace Plugin
