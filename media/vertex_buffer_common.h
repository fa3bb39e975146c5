#pragma once
// A GPU vertex buffer with its stride, vertex count and primitive topology.
#include "platform/gl/gl_object.h"

#include <cstdint>

namespace Media {

struct VertexBufferCommon {
    Gl::Buffer buffer;
    std::uint32_t stride = 0;
    std::uint32_t count = 0;
    GLenum topology = GL_TRIANGLE_STRIP;

    // Makes the buffer from count x stride bytes (under the GPU lock).
    void create(const void* vertices, std::uint32_t stride, std::uint32_t count, GLenum topology);
};

} // namespace Media
