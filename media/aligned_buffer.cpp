/*
 * Grows a 32-byte aligned block, carrying the used bytes over and zeroing the rest.
 */
#include "media/aligned_buffer.h"

#include "foundation/exception.h"

#include <cstdlib>
#include <cstring>

namespace Media {

void AlignedBuffer::Free::operator()(std::uint8_t* pointer) const { std::free(pointer); }

void AlignedBuffer::allocMemory(std::size_t size) {
    if (size > reserved) {
        // std::aligned_alloc wants a multiple of the alignment: 33 bytes become 64.
        std::size_t rounded = (size + 31) / 32 * 32;
        auto* grown = static_cast<std::uint8_t*>(std::aligned_alloc(32, rounded));
        if (!grown) {
            throw System::buildErrorCodeException("System::AlignedBuffer::allocMemory", System::ErrorCode::OutOfMemory);
        }
        if (used > 0) {
            std::memcpy(grown, bytes.get(), used);
        }
        std::memset(grown + used, 0, rounded - used);
        // Frees the old block, so the copy must come first.
        bytes.reset(grown);
        reserved = rounded;
    }
    used = size;
}

} // namespace Media
