#pragma once
// A GPU vertex buffer with its stride, vertex count and primitive topology.
#include "platform/gl/gl_object.h"

#include <cstdint>

namespace Media {

enum class PrimitiveTopology : std::uint8_t { PointList, LineList, LineStrip, TriangleList, TriangleStrip };

struct VertexBufferCommon {
    Gl::Buffer buffer;
    std::uint32_t stride = 0;
    std::uint32_t count = 0;
    PrimitiveTopology topology = PrimitiveTopology::TriangleStrip;

    // Makes the buffer from count x stride bytes (under the GPU lock).
    void create(const void* vertices, std::uint32_t stride, std::uint32_t count, PrimitiveTopology topology);
};

} // namespace Media
