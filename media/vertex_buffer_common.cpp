#include "media/vertex_buffer_common.h"

#include "media/direct3d_service.h"

#include <epoxy/gl.h>

namespace Media {

void VertexBufferCommon::create(const void* vertices, std::uint32_t newStride, std::uint32_t newCount,
                                PrimitiveTopology newTopology) {
    auto lock = Direct3DService::Get().lock();
    GLuint id = 0;
    glCreateBuffers(1, &id);
    buffer.reset(id);
    glNamedBufferStorage(id, static_cast<GLsizeiptr>(newStride) * newCount, vertices, 0);
    stride = newStride;
    count = newCount;
    topology = newTopology;
}

} // namespace Media
