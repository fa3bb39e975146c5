/*
 * Walks a RIFF file's chunks in place, reading only headers and list types through positioned
 * reads. After open, getRiffChunk checks the file's start and gives the outermost range; findChunk
 * then searches that range, or one it gave earlier, and moves the parent's cursor on. Ranges are
 * plain offsets, so they mean something only for the file they were taken from. The two static
 * helpers work on values alone and need no open file.
 */
#include "io/riff_file.h"

#include "foundation/exception.h"
#include "media/image_buffer.h"

#include <algorithm>
#include <cstring>

namespace Media {
namespace {

constexpr std::uint32_t riffTag = fourCC('R', 'I', 'F', 'F');
constexpr std::uint32_t listTag = fourCC('L', 'I', 'S', 'T');
constexpr std::uint64_t headerSize = 8; // code and size

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

void RiffFile::open(const std::string& path) {
    System::File::open(handle_, path, System::File::Mode::Read);
    fileSize_ = System::File::getSize(handle_);
}

void RiffFile::read(std::uint64_t offset, void* buffer, std::size_t count) {
    System::File::readBlockAt(handle_, offset, buffer, count);
}

bool RiffFile::getRiffChunk(std::uint32_t formType, ChunkRange& range) {
    std::uint8_t header[12];
    // Too short to hold a RIFF header is no RIFF file either.
    if (fileSize_ < sizeof(header))
        throw System::buildMessageException("Media::RiffFile::getRiffChunk", "invalid RIFF file.");
    read(0, header, sizeof(header));
    if (littleEndian32(header) != riffTag)
        throw System::buildMessageException("Media::RiffFile::getRiffChunk", "invalid RIFF file.");
    if (littleEndian32(header + 8) != formType) return false;
    // The size counts the form type; a size below 4 leaves an empty body, never a wrapped one.
    std::uint64_t size = littleEndian32(header + 4);
    size = size < 4 ? 0 : size - 4;
    range.start = range.cursor = sizeof(header);
    // The length check above keeps this subtraction from wrapping. In a 1000-byte file, a size
    // field of 0xFFFFFFFF gives a body of 988 bytes.
    range.size = std::min(size, fileSize_ - sizeof(header));
    return true;
}

bool RiffFile::findChunk(std::uint32_t code, ChunkRange& result, ChunkRange& parent) {
    const std::uint64_t end = std::min(parent.end(), fileSize_);
    while (parent.hasNext()) {
        const std::uint64_t position = parent.cursor;
        // A header that does not fit ends the walk.
        if (position >= end || end - position < headerSize) {
            // With the cursor at the end, hasNext is false, so a later search on this parent fails
            // without reading again.
            parent.cursor = parent.end();
            return false;
        }
        std::uint8_t header[headerSize];
        read(position, header, sizeof(header));
        const std::uint32_t chunkCode = littleEndian32(header);
        // An odd-sized chunk is followed by a pad byte: size 5 at position 12 puts the body at 20
        // and the next header at 26.
        const std::uint64_t chunkSize = littleEndian32(header + 4);
        // 64-bit positions: every step moves on by at least the header, so the walk ends.
        parent.cursor = position + headerSize + chunkSize + (chunkSize & 1);
        const std::uint64_t bodyStart = position + headerSize;
        const std::uint64_t available = end - bodyStart;
        if (chunkCode == code) {
            result.start = result.cursor = bodyStart;
            result.size = std::min(chunkSize, available);
            return true;
        }
        // A LIST of another type is skipped whole, not searched inside; to reach its children,
        // find the list first and pass its range as the parent.
        if (chunkCode == listTag && chunkSize >= 4 && available >= 4) {
            std::uint8_t listType[4];
            read(bodyStart, listType, sizeof(listType));
            if (littleEndian32(listType) == code) {
                result.start = result.cursor = bodyStart + 4;
                // Both sizes were checked to be at least 4, so taking off the list type cannot
                // wrap.
                result.size = std::min(chunkSize, available) - 4;
                return true;
            }
        }
    }
    return false;
}

bool RiffFile::equalFourCC(std::uint32_t a, std::uint32_t b) {
    // Works byte by byte, so 'yuy2' and 'YUY2' compare equal while digits and spaces pass
    // unchanged.
    const auto normal = [](std::uint32_t code) {
        std::uint32_t upper = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            auto byte = static_cast<std::uint8_t>(code >> shift);
            if (byte >= 'a' && byte <= 'z') byte = static_cast<std::uint8_t>(byte - 'a' + 'A');
            upper |= static_cast<std::uint32_t>(byte) << shift;
        }
        // Both spellings of an uncompressed bitmap stand for RGB.
        if (upper == fourCC('D', 'I', 'B', ' ') || upper == 0x42494400u) return 0u;
        return upper;
    };
    return normal(a) == normal(b);
}

int RiffFile::waveFormatTag(const std::string& format) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(format.data());
    const auto little16 = [bytes](std::size_t at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };
    constexpr unsigned extensibleTag = 0xFFFE;
    constexpr unsigned char standardTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    const unsigned tag = little16(0);
    // The length is tested before offset 16 is read, because a 16-byte format ends there. The 22
    // extra bytes follow an 18-byte head, which makes the 40.
    if (tag != extensibleTag || format.size() < 40 || little16(16) < 22) return static_cast<int>(tag);
    if (std::memcmp(format.data() + 28, standardTail, sizeof(standardTail)) != 0) return static_cast<int>(tag);
    // The sub-format GUID starts at byte 24 and its first four bytes hold the tag: 01 00 00 00
    // there returns 1 instead of 0xFFFE.
    return static_cast<int>(littleEndian32(bytes + 24));
}

} // namespace Media
