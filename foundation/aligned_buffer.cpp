#include "foundation/aligned_buffer.h"

#include "foundation/exception.h"

#include <new>
#include <utility>

namespace System {

AlignedBuffer::AlignedBuffer(AlignedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)) {}

AlignedBuffer& AlignedBuffer::operator=(AlignedBuffer&& other) noexcept {
    if (this != &other) {
        freeMemory();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void AlignedBuffer::allocMemory(std::uint32_t n) {
    if (capacity_ < n) {
        freeMemory();
        void* memory = ::operator new (n, std::align_val_t{alignment}, std::nothrow);
        if (!memory) throw buildErrorCodeException("System::AlignedBuffer::allocMemory", ErrorCode::OutOfMemory);
        data_ = static_cast<std::uint8_t*>(memory);
        capacity_ = n;
    }
    size_ = n;
}

void AlignedBuffer::freeMemory() noexcept {
    if (data_) ::operator delete (data_, std::align_val_t{alignment});
    data_ = nullptr;
    capacity_ = 0;
    size_ = 0;
}

} // namespace System
