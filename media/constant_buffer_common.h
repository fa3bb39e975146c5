#pragma once
// The GPU buffer of a shader's parameters (a uniform block). Create once, update before draws.
#include "platform/gl/gl_object.h"

#include <cstddef>

namespace Media {

class ConstantBufferCommon {
public:
    ~ConstantBufferCommon();
    // Replaces the buffer with one of `size` bytes, filled from `data` when given.
    void create(const void* data, std::size_t size);
    void update(const void* data);
    void bind(unsigned slot) const;
    // Leaves the slot with no buffer.
    static void unbind(unsigned slot);
    std::size_t size() const { return bytes_; }

private:
    Gl::Buffer buffer_;
    std::size_t bytes_ = 0;
};

} // namespace Media
