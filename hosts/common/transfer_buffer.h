#pragma once
// The one buffer through which a host moves frames and audio. It only grows, so a steady stream
// of equal requests allocates nothing; its old content is not kept when it grows.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Plugin {

class TransferBuffer {
public:
    TransferBuffer() = default;
    ~TransferBuffer() { release(); }
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;

    // Room for at least `size` bytes, and never null afterwards, even for 0: a plug-in handed the
    // buffer for an empty read gets memory, and clearing it is defined. A negative size or a
    // failed allocation throws at `place`.
    void grow(std::int64_t size, std::string_view place);
    void release() noexcept;

    unsigned char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }

private:
    unsigned char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

} // namespace Plugin
