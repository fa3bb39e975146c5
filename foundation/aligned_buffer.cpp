#include "foundation/aligned_buffer.h"

#include "foundation/exception.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace System {
namespace {

// Buffers of a frame's size and more start on a 2 MiB boundary and are mapped on their own, and
// their whole 2 MiB pages may be backed by huge pages: a fresh 1080p frame then costs a few page
// faults instead of a thousand, which in a virtual machine made a new frame's first writes cost more
// than decoding it. A last part that fills most of a large page takes a whole one too; a shorter
// one stays in small pages, where a large page would hold up to 2 MiB that no one uses (a blur's
// pass of a 1080p frame ends 0.75 MiB into its ninth page). The C library is not asked for these
// blocks: it would place its own bookkeeping in front of the block and back the whole of its
// mapping with large pages.
constexpr std::size_t largePage = std::size_t{2} << 20;
constexpr std::size_t smallPage = 4096;
constexpr std::size_t wholeLargePageFrom = largePage / 8 * 7;

bool isLarge(std::size_t bytes) { return bytes >= largePage; }

std::size_t roundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// The bytes a large buffer maps for a request of n; the same again for those bytes.
std::size_t largeCapacity(std::size_t n) {
    const std::size_t bytes = roundUp(n, smallPage);
    return bytes % largePage >= wholeLargePageFrom ? roundUp(bytes, largePage) : bytes;
}

// Maps `bytes` (whole small pages) on a large-page boundary; null when the system refuses.
void* mapLarge(std::size_t bytes) {
    const std::size_t length = bytes + largePage;
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto first = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = roundUp(first, largePage);
    const std::size_t head = start - first;
    if (head != 0) munmap(mapped, head);
    if (length - head > bytes) munmap(reinterpret_cast<std::uint8_t*>(start) + bytes, length - head - bytes);
    // A refusal leaves ordinary pages. The pages themselves come with the first writes: asking for
    // them all in one call holds the process's address-space lock while they are made, and with
    // fresh memory in a virtual machine that held every other thread's mapping calls (decoders,
    // threads starting) for tens of milliseconds.
    if (const std::size_t whole = bytes / largePage * largePage; whole != 0)
        madvise(reinterpret_cast<void*>(start), whole, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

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
        void* memory = nullptr;
        std::size_t bytes = n;
        if (isLarge(n)) {
            bytes = largeCapacity(n);
            memory = mapLarge(bytes);
        } else {
            memory = ::operator new (bytes, std::align_val_t{cacheLine}, std::nothrow);
        }
        if (!memory) throw buildErrorCodeException("System::AlignedBuffer::allocMemory", ErrorCode::OutOfMemory);
        data_ = static_cast<std::uint8_t*>(memory);
        // A mapping past 4 GiB - 1 (a request just short of it, rounded up) still counts as that.
        capacity_ = static_cast<std::uint32_t>(std::min<std::size_t>(bytes, UINT32_MAX));
    }
    size_ = n;
}

void AlignedBuffer::freeMemory() noexcept {
    if (data_) {
        if (isLarge(capacity_))
            munmap(data_, largeCapacity(capacity_));
        else
            ::operator delete (data_, std::align_val_t{cacheLine});
    }
    data_ = nullptr;
    capacity_ = 0;
    size_ = 0;
}

} // namespace System
