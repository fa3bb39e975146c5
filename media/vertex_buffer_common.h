#pragma once
// A GPU vertex buffer with its stride, vertex count and primitive topology.
#include "platform/gl/gl_object.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Media {

enum class PrimitiveTopology : std::uint8_t { PointList, LineList, LineStrip, TriangleList, TriangleStrip };

struct VertexBufferCommon {
    VertexBufferCommon() = default;
    // A buffer kept on the CPU too (`vertices`, count x stride bytes), whose GPU side is made by
    // the first `refresh`.
    VertexBufferCommon(std::uint32_t stride, std::uint32_t count, PrimitiveTopology topology);
    ~VertexBufferCommon();
    VertexBufferCommon(const VertexBufferCommon&) = delete;
    VertexBufferCommon& operator=(const VertexBufferCommon&) = delete;

    Gl::Buffer buffer;
    std::uint32_t stride = 0;
    std::uint32_t count = 0;
    PrimitiveTopology topology = PrimitiveTopology::TriangleStrip;
    std::vector<std::byte> vertices; // the CPU copy, only for buffers that are refreshed

    // Makes the buffer from count x stride bytes (under the GPU lock), releasing the previous one.
    void create(const void* vertices, std::uint32_t stride, std::uint32_t count, PrimitiveTopology topology);
    // Puts `vertices` into the GPU buffer: made the first time, afterwards overwritten in place.
    void refresh();
};

} // namespace Media
