#include "foundation/aligned_buffer.h"

#include "foundation/exception.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace System {
namespace {

// Buffers of a frame's size and more are aligned to and sized in whole 2 MiB pages that the kernel
// may back with huge pages: a fresh 1080p frame then costs two page faults instead of a thousand,
// which in a virtual machine made a new frame's first writes cost more than decoding it.
constexpr std::size_t largePage = std::size_t{2} << 20;

bool isLarge(std::size_t bytes) { return bytes >= largePage; }

// Smaller buffers start on a cache line, beyond the promised alignment: a kernel's 64-byte stores
// into them then never straddle two lines.
constexpr std::size_t cacheLine = 64;
static_assert(cacheLine % AlignedBuffer::alignment == 0);

} // namespace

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
        // The capacity of a large buffer is its whole pages, so that its alignment follows from it.
        std::uint64_t bytes = n;
        if (isLarge(n)) bytes = std::min<std::uint64_t>((bytes + largePage - 1) / largePage * largePage, UINT32_MAX);
        void* memory = ::operator new (bytes, std::align_val_t{isLarge(n) ? largePage : cacheLine}, std::nothrow);
        if (!memory) throw buildErrorCodeException("System::AlignedBuffer::allocMemory", ErrorCode::OutOfMemory);
        if (isLarge(n)) {
            // A refusal leaves ordinary pages. The pages themselves come with the first writes:
            // asking for them all in one call holds the process's address-space lock while they
            // are made, and with fresh memory in a virtual machine that held every other thread's
            // mapping calls (decoders, threads starting) for tens of milliseconds.
            madvise(memory, bytes, MADV_HUGEPAGE);
        }
        data_ = static_cast<std::uint8_t*>(memory);
        capacity_ = static_cast<std::uint32_t>(bytes);
    }
    size_ = n;
}

void AlignedBuffer::freeMemory() noexcept {
    if (data_) ::operator delete (data_, std::align_val_t{isLarge(capacity_) ? largePage : cacheLine});
    data_ = nullptr;
    capacity_ = 0;
    size_ = 0;
}

} // namespace System
