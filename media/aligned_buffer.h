#pragma once
// A 32-byte aligned, grow-only byte buffer {data, capacity, used size}. New bytes are zero.
// Stands in for the foundation's aligned buffer until that lands; the interface is the same.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Media {

class AlignedBuffer {
public:
    // Grows the capacity to at least `size` (new bytes zeroed) and sets the used size.
    void allocMemory(std::size_t size);
    std::uint8_t* data() { return bytes.get(); }
    const std::uint8_t* data() const { return bytes.get(); }
    std::size_t size() const { return used; }
    std::size_t capacity() const { return reserved; }

private:
    struct Free {
        void operator()(std::uint8_t* pointer) const;
    };
    std::unique_ptr<std::uint8_t, Free> bytes;
    std::size_t reserved = 0;
    std::size_t used = 0;
};

} // namespace Media
