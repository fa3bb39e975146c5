#include "io/compressed_audio_reader.h"

#include <algorithm>

namespace Plugin {
namespace {

// Packets cut by a parser may borrow from the ones before them (MP3's bit reservoir): a seek
// starts this many chunks early and drops what they give.
constexpr std::size_t parserLeadChunks = 2;

} // namespace

void CompressedAudioReader::seek(std::uint64_t sample) {
    decompressor.clearSourceData();
    nextOffset_ = 0;
    auto after = std::upper_bound(chunks.begin(), chunks.end(), sample,
                                  [](std::uint64_t value, const Chunk& chunk) { return value < chunk.firstSample; });
    if (after == chunks.begin()) {
        nextChunk_ = 0;
        return;
    }
    nextChunk_ = static_cast<std::size_t>(after - chunks.begin()) - 1;
    const Chunk& chunk = chunks[nextChunk_];
    std::uint64_t inside = sample - chunk.firstSample;
    const auto perBlock = static_cast<std::uint64_t>(decompressor.samplesPerBlock());
    const std::uint64_t blockBytes = decompressor.sourceFormat.size() >= 14
                                         ? static_cast<std::uint8_t>(decompressor.sourceFormat[12]) |
                                               static_cast<std::uint8_t>(decompressor.sourceFormat[13]) << 8
                                         : 0;
    if (perBlock > 0 && blockBytes > 0) {
        const std::uint64_t blocks = inside / perBlock;
        nextOffset_ = blocks * blockBytes;
        inside -= blocks * perBlock;
        if (nextOffset_ >= chunk.size) {
            // Past the chunk's data: nothing of the stream is there.
            nextOffset_ = chunk.size;
            inside = 0;
        }
    } else if (averageBytes > 0 && decompressor.outputFormat.samplesPerSec > 0) {
        nextOffset_ =
            std::min<std::uint64_t>(inside * averageBytes / decompressor.outputFormat.samplesPerSec, chunk.size);
        inside = 0;
    } else {
        const std::size_t lead = std::min(nextChunk_, parserLeadChunks);
        nextChunk_ -= lead;
        inside += chunk.firstSample - chunks[nextChunk_].firstSample;
    }
    decompressor.skipDecodedData(inside * decompressor.outputFormat.blockAlign);
}

void CompressedAudioReader::read(System::Handle& file, int block, int rate, std::uint8_t* target,
                                 std::uint64_t wanted) {
    if (!decompressor.isOpen() || block < 0) return;
    const bool continuing = block == lastBlock_ + 1;
    // A read that fails halfway leaves no position to go on from.
    lastBlock_ = -256;
    std::uint64_t done = 0;
    if (continuing)
        done += decompressor.takeDecodedData(target, static_cast<std::uint32_t>(wanted));
    else
        seek(static_cast<std::uint64_t>(block) * static_cast<std::uint64_t>(rate));
    // Bytes already inserted (the whole stream may fit in the source buffer) are decoded on even
    // after the last chunk.
    while (done < wanted && decompressor.isOpen()) {
        std::uint64_t count = 0;
        if (nextChunk_ < chunks.size()) {
            const Chunk& chunk = chunks[nextChunk_];
            count = std::min<std::uint64_t>(chunk.size - std::min<std::uint64_t>(nextOffset_, chunk.size),
                                            decompressor.sourceRoom());
            if (count > 0) {
                System::File::seek(file, chunk.offset + nextOffset_);
                decompressor.insertSourceData(file, static_cast<std::uint32_t>(count));
                nextOffset_ += count;
            }
            if (nextOffset_ >= chunk.size) {
                ++nextChunk_;
                nextOffset_ = 0;
            }
        } else if (!decompressor.hasUndecodedData()) {
            break;
        }
        decompressor.decode();
        const std::uint32_t taken =
            decompressor.takeDecodedData(target + done, static_cast<std::uint32_t>(wanted - done));
        done += taken;
        // Nothing read and nothing given: a partial block at the end, or a source buffer that the
        // decoder does not empty.
        if (count == 0 && taken == 0 && (nextChunk_ >= chunks.size() || decompressor.sourceRoom() == 0)) break;
    }
    lastBlock_ = block;
}

} // namespace Plugin
