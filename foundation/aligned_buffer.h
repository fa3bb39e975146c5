#pragma once
// A reusable byte buffer aligned to 32 bytes that only grows: image and audio code fill it again
// and again without reallocating.
#include <cstddef>
#include <cstdint>

namespace System {

class AlignedBuffer {
public:
    static constexpr std::size_t alignment = 32;

    AlignedBuffer() noexcept = default;
    ~AlignedBuffer() { freeMemory(); }
    AlignedBuffer(AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    // Makes the buffer hold at least n bytes and sets the size to n. Reallocates only when the
    // capacity is below n, and then the old content is not kept; out of memory raises.
    void allocMemory(std::uint32_t n);
    // Releases the memory: no data, capacity 0, size 0.
    void freeMemory() noexcept;

    std::uint8_t* data() noexcept { return data_; }
    const std::uint8_t* data() const noexcept { return data_; }
    std::uint32_t capacity() const noexcept { return capacity_; }
    std::uint32_t size() const noexcept { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::uint32_t capacity_ = 0;
    std::uint32_t size_ = 0;
};

} // namespace System
