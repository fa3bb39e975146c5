/*
 * Holds vertex data on the GPU, with an optional CPU copy behind it. Buffers either get their data
 * straight from create, or fill vertices and call refresh, which goes through create the first
 * time. GPU work here happens under the service's lock.
 */
#include "media/vertex_buffer_common.h"

#include "media/direct3d_service.h"
#include "platform/gl/gl_calls.h"

#include <utility>

namespace Media {

VertexBufferCommon::VertexBufferCommon(std::uint32_t newStride, std::uint32_t newCount, PrimitiveTopology newTopology)
    : stride(newStride),
      count(newCount),
      topology(newTopology),
      vertices(static_cast<std::size_t>(newStride) * newCount) {}

VertexBufferCommon::~VertexBufferCommon() {
    if (buffer && Direct3DService::exists()) {
        auto lock = Direct3DService::get().lock();
        buffer.reset();
    }
}

void VertexBufferCommon::create(const void* data, std::uint32_t newStride, std::uint32_t newCount,
                                PrimitiveTopology newTopology) {
    auto lock = Direct3DService::get().lock();
    buffer.reset();
    stride = newStride;
    count = newCount;
    topology = newTopology;
    GLuint id = 0;
    glCreateBuffers(1, &id);
    // Owns the name before the check, so a throw there frees it and leaves buffer empty.
    Gl::Buffer made(id);
    // Dynamic so that buffers with a CPU copy can be refreshed in place. An empty buffer fails.
    glNamedBufferStorage(id, static_cast<GLsizeiptr>(newStride) * newCount, data, GL_DYNAMIC_STORAGE_BIT);
    Gl::checkError("Direct3DService::get().device->CreateBuffer", "Media::VertexBufferCommon::create");
    buffer = std::move(made);
}

void VertexBufferCommon::refresh() {
    auto lock = Direct3DService::get().lock();
    if (!buffer) {
        // create locks again while this lock is held, so the lock must be re-entrant.
        create(vertices.data(), stride, count, topology);
        return;
    }
    // The storage cannot grow: with stride 20 and count 4, vertices must stay within 80 bytes.
    glNamedBufferSubData(buffer.get(), 0, static_cast<GLsizeiptr>(vertices.size()), vertices.data());
}

} // namespace Media
