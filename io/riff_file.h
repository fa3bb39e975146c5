#pragma once
// Walking the chunks of a RIFF file (WAV, AVI) over its own read handle. Positions are 64-bit and
// every chunk is bounded by its parent and by the end of the file, so a size field that lies
// (a truncated file, a RIFF size of 0xFFFFFFFF, a child longer than its parent) never sends a walk
// past the bytes that are there, and every walk ends.
#include "foundation/file.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Media {

class RiffFile {
public:
    // The body of one chunk while walking: it holds a position while start <= cursor < start + size.
    struct ChunkRange {
        std::uint64_t size = 0;
        std::uint64_t start = 0;
        std::uint64_t cursor = 0;

        bool hasNext() const { return start <= cursor && cursor < start + size; }
        std::uint64_t end() const { return start + size; }
        // Searches start from the beginning again.
        void rewind() { cursor = start; }
    };

    // Opens the file for reading (closing one held before).
    void open(const std::string& path);
    void close() { handle_.reset(); }
    bool isOpen() const { return handle_.isOpen(); }

    // The RIFF chunk at the start of the file: false when its form type is another; a file that
    // does not begin with "RIFF" throws "invalid RIFF file.". The range is the body after the
    // form type, cut to the bytes the file holds.
    bool getRiffChunk(std::uint32_t formType, ChunkRange& range);
    // The next chunk of that code, or LIST of that list type, from the parent's cursor on; the
    // parent's cursor is left behind it, so repeated searches find successive chunks. The result
    // is the chunk's body (a LIST's after its type), cut to its parent and the end of the file.
    bool findChunk(std::uint32_t code, ChunkRange& result, ChunkRange& parent);
    // Codes equal after upper-casing ASCII letters, "DIB " and 0x42494400 counting as 0 (RGB).
    static bool equalFourCC(std::uint32_t a, std::uint32_t b);
    // The tag of a stored WAVEFORMATEX (at least 16 bytes); an extensible format stands for its
    // sub-format when that is one of the plain tags (the sub-format GUID ends in the standard tail).
    static int waveFormatTag(const std::string& format);

    // Reads exactly count bytes at the offset.
    void read(std::uint64_t offset, void* buffer, std::size_t count);
    std::uint64_t fileSize() const { return fileSize_; }
    System::Handle& handle() { return handle_; }

private:
    System::Handle handle_;
    std::uint64_t fileSize_ = 0;
};

} // namespace Media
