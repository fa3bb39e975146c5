/*
 * Keeps one malloc block that is replaced, not resized, when a request exceeds its capacity.
 */
#include "hosts/common/transfer_buffer.h"

#include "foundation/exception.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace Plugin {

void TransferBuffer::grow(std::int64_t size, std::string_view place) {
    if (size < 0) throw System::buildErrorCodeException(place, EINVAL);
    if (data_ && std::uint64_t(size) <= capacity_) return;
    // Freed before allocating, so the old and new blocks never coexist; a failure below leaves a
    // null pointer with capacity 0.
    release();
    if (std::uint64_t(size) > SIZE_MAX) throw System::buildErrorCodeException(place, System::ErrorCode::OutOfMemory);
    data_ = static_cast<unsigned char*>(std::malloc(std::max<std::size_t>(std::size_t(size), 1)));
    if (!data_) throw System::buildErrorCodeException(place, System::ErrorCode::OutOfMemory);
    capacity_ = std::size_t(size);
}

void TransferBuffer::release() noexcept {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
}

} // namespace Plugin
